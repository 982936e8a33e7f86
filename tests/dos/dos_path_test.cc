// DOS-form paths on a case-sensitive host: drive mapping, case-blind
// components, upper-case names for new files, ambiguous names refused.
#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "forwarding_disk.h"
#include "support/files.h"

namespace {

std::string Replaced(std::string text, const std::string& token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
    text.replace(at, token.size(), value);
    at += value.size();
  }
  return text;
}

// Drive C: is a temporary folder laid out like a small board; the current
// directory is C:\WORK.
class DriveC : public ::testing::Test {
 protected:
  DriveC() {
    MakeDir(c_.Sub("BBS/Menus"));
    WriteFileBytes(c_.Sub("BBS/FILECFG.DAT"), "board");
    WriteFileBytes(c_.Sub("BBS/QuickCfg.Dat"), "config");
    WriteFileBytes(c_.Sub("BBS/Menus/MAIN.MNU"), "menu");
    MakeDir(c_.Sub("WORK"));
    WriteFileBytes(c_.Sub("WORK/filecfg.tmp"), "work copy");
    MakeDir(c_.Sub("DUP/Sub"));
    MakeDir(c_.Sub("DUP/SUB"));
    WriteFileBytes(c_.Sub("DUP/Sub/X"), "x");
    WriteFileBytes(c_.Sub("DUP/SUB/X"), "X");
    WriteFileBytes(c_.Sub("DUP/filecfg.dat"), "one");
    WriteFileBytes(c_.Sub("DUP/FileCfg.Dat"), "two");
    WriteFileBytes(c_.Sub("PLAIN"), "a file, not a folder");
    drives_.roots['C'] = c_.path();
  }

  HostPath Resolve(const std::string& dos_path, PathUse use) {
    return ToHostPath(disk_, drives_, c_.Sub("WORK"), Replaced(dos_path, "{C}", c_.path()), use);
  }

  TempDir c_;
  RealDisk disk_;
  DriveMap drives_;
};

struct PathCase {
  const char* dos;  // "{C}" stands for the host folder of drive C:
  PathUse use;
  int error;
  const char* host;  // relative to drive C:, when error is 0
  bool exists;
};

constexpr PathUse kExisting = PathUse::kExisting;
constexpr PathUse kCreate = PathUse::kCreate;

const PathCase kPathCases[] = {
    // The drive and every component, matched without regard to case.
    {"C:\\BBS\\FILECFG.DAT", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"C:\\bbs\\filecfg.dat", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"c:\\Bbs\\QUICKCFG.DAT", kExisting, 0, "BBS/QuickCfg.Dat", true},
    {"C:\\BBS\\MENUS\\main.mnu", kExisting, 0, "BBS/Menus/MAIN.MNU", true},
    {"C:/bbs/menus/Main.Mnu", kExisting, 0, "BBS/Menus/MAIN.MNU", true},
    // QUICK written with a trailing backslash: two separators in a row.
    {"C:\\BBS\\\\quickcfg.dat", kExisting, 0, "BBS/QuickCfg.Dat", true},
    {"C:\\BBS\\", kExisting, 0, "BBS", true},
    {"C:\\", kExisting, 0, "", true},
    // A file that does not exist yet gets its name in upper case; one that
    // exists in another case is the file meant.
    {"C:\\BBS\\FILECFG.OLD", kCreate, 0, "BBS/FILECFG.OLD", false},
    {"C:\\bbs\\Filecfg.old", kCreate, 0, "BBS/FILECFG.OLD", false},
    {"C:\\Bbs\\menus\\new.mnu", kCreate, 0, "BBS/Menus/NEW.MNU", false},
    {"C:\\bbs\\filecfg.dat", kCreate, 0, "BBS/FILECFG.DAT", true},
    {"Filecfg.tmp", kExisting, 0, "WORK/filecfg.tmp", true},
    {"FILECFG.TMP", kCreate, 0, "WORK/filecfg.tmp", true},
    {"Filecfg.idx", kCreate, 0, "WORK/FILECFG.IDX", false},
    // Missing files and folders.
    {"C:\\BBS\\FILECFG.OLD", kExisting, doserr::kFileNotFound, nullptr, false},
    {"tambriel.num", kExisting, doserr::kFileNotFound, nullptr, false},
    {"C:\\NOPE\\FILECFG.DAT", kExisting, doserr::kPathNotFound, nullptr, false},
    {"C:\\NOPE\\FILECFG.DAT", kCreate, doserr::kPathNotFound, nullptr, false},
    {"C:\\BBS\\NOPE\\MENUS\\MAIN.MNU", kExisting, doserr::kPathNotFound, nullptr, false},
    {"C:\\PLAIN\\FILECFG.DAT", kExisting, doserr::kPathNotFound, nullptr, false},
    {"C:\\PLAIN\\FILECFG.DAT", kCreate, doserr::kPathNotFound, nullptr, false},
    // Several names that differ only in case: the exact one if asked for,
    // otherwise no guess.
    {"C:\\DUP\\filecfg.dat", kExisting, 0, "DUP/filecfg.dat", true},
    {"C:\\DUP\\FileCfg.Dat", kExisting, 0, "DUP/FileCfg.Dat", true},
    {"C:\\DUP\\FILECFG.DAT", kExisting, doserr::kAccessDenied, nullptr, false},
    {"C:\\DUP\\FILECFG.DAT", kCreate, doserr::kAccessDenied, nullptr, false},
    {"C:\\DUP\\Sub\\X", kExisting, 0, "DUP/Sub/X", true},
    {"C:\\DUP\\sub\\X", kExisting, doserr::kAccessDenied, nullptr, false},
    // The root of the current drive, and a drive-relative name.
    {"\\bbs\\filecfg.dat", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"\\quickcfg.dat", kExisting, doserr::kFileNotFound, nullptr, false},
    {"C:filecfg.tmp", kExisting, 0, "WORK/filecfg.tmp", true},
    // Host paths are taken from the host root; their components still fold.
    {"{C}\\bbs\\quickcfg.dat", kExisting, 0, "BBS/QuickCfg.Dat", true},
    {"{C}/BBS/Menus/MAIN.MNU", kExisting, 0, "BBS/Menus/MAIN.MNU", true},
    {"{C}/nope\\quickcfg.dat", kExisting, doserr::kPathNotFound, nullptr, false},
    // A drive without a folder.
    {"D:\\QUICKCFG.DAT", kExisting, doserr::kPathNotFound, nullptr, false},
    {"d:\\FILECFG.LST", kCreate, doserr::kPathNotFound, nullptr, false},
};

TEST_F(DriveC, TranslatesEachPath) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(std::string(c.dos) + (c.use == kCreate ? " (create)" : " (existing)"));
    HostPath p = Resolve(c.dos, c.use);
    EXPECT_EQ(p.error, c.error);
    if (c.error == 0) {
      std::string rel = c.host;
      EXPECT_EQ(p.path, rel.empty() ? c_.path() : c_.Sub(rel));
      EXPECT_EQ(p.exists, c.exists);
    }
  }
}

TEST_F(DriveC, AmbiguousFileNamesBothCandidates) {
  for (PathUse use : {kExisting, kCreate}) {
    HostPath p = Resolve("C:\\DUP\\FILECFG.DAT", use);
    ASSERT_EQ(p.error, doserr::kAccessDenied);
    EXPECT_NE(p.note.find("filecfg.dat"), std::string::npos) << p.note;
    EXPECT_NE(p.note.find("FileCfg.Dat"), std::string::npos) << p.note;
  }
  EXPECT_EQ(ListNames(c_.Sub("DUP")), (std::vector<std::string>{"FileCfg.Dat", "SUB", "Sub",
                                                                "filecfg.dat"}));
}

TEST_F(DriveC, AmbiguousFolderNamesBothCandidates) {
  HostPath p = Resolve("C:\\dup\\SuB\\x", kExisting);
  ASSERT_EQ(p.error, doserr::kAccessDenied);
  EXPECT_NE(p.note.find("Sub"), std::string::npos) << p.note;
  EXPECT_NE(p.note.find("SUB"), std::string::npos) << p.note;
}

TEST_F(DriveC, TheNoteOfAnAmbiguousOpenReachesTheOperator) {
  Dos dos(disk_, drives_, c_.Sub("WORK"));
  int fd = -1;
  EXPECT_EQ(dos.OpenExisting("C:\\DUP\\FILECFG.DAT", false, &fd), doserr::kAccessDenied);
  std::string note = dos.TakeNote();
  EXPECT_NE(note.find("filecfg.dat"), std::string::npos) << note;
  EXPECT_NE(note.find("FileCfg.Dat"), std::string::npos) << note;
  EXPECT_EQ(dos.TakeNote(), "");
}

TEST_F(DriveC, UnmappedDriveNamesItsVariable) {
  for (const char* path : {"D:\\QUICKCFG.DAT", "d:\\quickcfg.dat", "d:quickcfg.dat"}) {
    SCOPED_TRACE(path);
    HostPath p = Resolve(path, kExisting);
    EXPECT_EQ(p.error, doserr::kPathNotFound);
    EXPECT_NE(p.note.find("TAMBRIEL_DRIVE_D"), std::string::npos) << p.note;
  }
}

TEST_F(DriveC, DriveMappedToAMissingFolderIsAMissingPath) {
  drives_.roots['C'] = c_.Sub("GONE");
  for (PathUse use : {kExisting, kCreate}) {
    SCOPED_TRACE(use == kCreate ? "create" : "existing");
    EXPECT_EQ(Resolve("C:\\QUICKCFG.DAT", use).error, doserr::kPathNotFound);
  }
  Dos dos(disk_, drives_, c_.Sub("WORK"));
  int fd = -1;
  EXPECT_EQ(dos.Create("C:\\FILECFG.OLD", &fd), doserr::kPathNotFound);
  EXPECT_FALSE(FileExists(c_.Sub("GONE")));
}

// The host file system seen through a temporary folder that stands for its
// root, so that paths on "/" itself can be tried without touching it.
class RootedDisk : public ForwardingDisk {
 public:
  explicit RootedDisk(std::string root) : root_(std::move(root)) {}

  int Open(const std::string& path, int flags, int* fd) override {
    return real_.Open(In(path), flags, fd);
  }
  int Stat(const std::string& path, FileInfo* info) override {
    return real_.Stat(In(path), info);
  }
  int ListDir(const std::string& path, std::vector<std::string>* names) override {
    return real_.ListDir(In(path), names);
  }
  int Unlink(const std::string& path) override { return real_.Unlink(In(path)); }
  int Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(In(from), In(to));
  }
  int SyncDir(const std::string& path) override { return real_.SyncDir(In(path)); }
  int SyncFileSystem(const std::string& dir) override { return real_.SyncFileSystem(In(dir)); }
  int ChDir(const std::string& path) override { return real_.ChDir(In(path)); }

 private:
  std::string In(const std::string& path) const {
    EXPECT_EQ(path.substr(0, 1), "/") << "not an absolute host path: " << path;
    return root_ + path;
  }
  std::string root_;
};

struct RootCase {
  std::vector<std::pair<char, std::string>> drives;
  const char* cwd;
  const char* dos;
  const char* host;
};

const RootCase kRootCases[] = {
    // No mapping holds the current directory: the host root.
    {{}, "/WORK", "\\new.txt", "/NEW.TXT"},
    {{}, "/WORK", "\\bbs\\new.txt", "/BBS/NEW.TXT"},
    {{{'C', "/DRIVEC"}}, "/WORK", "\\new.txt", "/NEW.TXT"},
    {{}, "/WORK", "/bbs/new.txt", "/BBS/NEW.TXT"},
    // The mapped root of the drive whose folder holds the current directory.
    {{{'C', "/DRIVEC"}}, "/DRIVEC/WORK", "\\new.txt", "/DRIVEC/NEW.TXT"},
    {{{'C', "/DRIVEC"}}, "/DRIVEC", "\\new.txt", "/DRIVEC/NEW.TXT"},
    {{{'C', "/DRIVEC/"}}, "/DRIVEC/WORK", "\\new.txt", "/DRIVEC/NEW.TXT"},
    {{{'C', "/DRIVEC/"}}, "/DRIVEC/WORK", "C:\\new.txt", "/DRIVEC/NEW.TXT"},
    // Nested mappings: the innermost one holds the directory.
    {{{'C', "/DRIVEC"}, {'D', "/DRIVEC/D"}}, "/DRIVEC/D/WORK", "\\new.txt", "/DRIVEC/D/NEW.TXT"},
    {{{'C', "/DRIVEC/D"}, {'D', "/DRIVEC"}}, "/DRIVEC/D/WORK", "\\new.txt", "/DRIVEC/D/NEW.TXT"},
    // A folder whose name only starts like a drive's folder is not in it.
    {{{'C', "/DRIVEC"}, {'D', "/DRIVEC/D"}}, "/DRIVEC/DX", "\\new.txt", "/DRIVEC/NEW.TXT"},
    {{{'D', "/DRIVEC/D"}}, "/DRIVEC/DX", "\\new.txt", "/NEW.TXT"},
    // A drive-relative name is relative to the current directory only when
    // that directory lies on the drive.
    {{{'C', "/DRIVEC"}}, "/DRIVEC/WORK", "c:new.txt", "/DRIVEC/WORK/NEW.TXT"},
    {{{'C', "/DRIVEC"}, {'D', "/DRIVEC/D"}}, "/DRIVEC/WORK", "D:new.txt", "/DRIVEC/D/NEW.TXT"},
};

TEST(RootOfTheCurrentDrive, FollowsTheDriveThatHoldsTheCurrentDirectory) {
  TempDir host;
  for (const char* dir : {"WORK", "BBS", "DRIVEC/WORK", "DRIVEC/D/WORK", "DRIVEC/DX"}) {
    MakeDir(host.Sub(dir));
  }
  RootedDisk disk(host.path());
  for (const RootCase& c : kRootCases) {
    SCOPED_TRACE(std::string(c.dos) + " from " + c.cwd);
    DriveMap drives;
    for (const auto& [letter, root] : c.drives) drives.roots[letter] = root;
    HostPath p = ToHostPath(disk, drives, c.cwd, c.dos, PathUse::kCreate);
    EXPECT_EQ(p.error, 0) << p.note;
    EXPECT_EQ(p.path, c.host);
  }
}

TEST(RootOfTheCurrentDrive, WithoutAnyMappingOpensTheHostRootsFile) {
  // QUICK unset: "\quickcfg.dat" is the file in "/".
  TempDir host;
  MakeDir(host.Sub("WORK"));
  WriteFileBytes(host.Sub("QuickCfg.Dat"), "root config");
  RootedDisk disk(host.path());
  Dos dos(disk, DriveMap{}, "/WORK");
  int fd = -1;
  std::string where;
  ASSERT_EQ(dos.OpenExisting("\\quickcfg.dat", false, &fd, &where), 0);
  EXPECT_EQ(where, "/QuickCfg.Dat");
  char buf[16] = {};
  size_t got = 0;
  ASSERT_EQ(dos.ReadAt(fd, buf, sizeof buf, 0, &got), 0);
  EXPECT_EQ(std::string(buf, got), "root config");
  EXPECT_EQ(dos.Close(fd), 0);
}

struct JoinCase {
  const char* dir;
  const char* name;
  const char* joined;
};

TEST(JoinDosPath, PutsExactlyOneSeparatorBetween) {
  const JoinCase cases[] = {
      {"C:\\BBS", "FILECFG.DAT", "C:\\BBS\\FILECFG.DAT"},
      {"C:\\BBS\\", "FILECFG.DAT", "C:\\BBS\\FILECFG.DAT"},
      {"C:\\BBS", "\\FILECFG.DAT", "C:\\BBS\\FILECFG.DAT"},
      {"C:\\BBS\\", "\\FILECFG.DAT", "C:\\BBS\\FILECFG.DAT"},
      {"C:\\", "Menus.err", "C:\\Menus.err"},
      {"C:\\", "\\Menus.err", "C:\\Menus.err"},
      {"/srv/bbs/", "quickcfg.dat", "/srv/bbs/quickcfg.dat"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
    EXPECT_EQ(JoinDosPath(c.dir, c.name), c.joined);
  }
}

}  // namespace
