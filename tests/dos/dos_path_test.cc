// DOS-form paths on a case-sensitive host: drive mapping, case-blind
// components, "." and "..", upper-case names for new files, ambiguous
// names refused, and failures that say where the lookup stopped.
#include "dos/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Action;
using tambriel::test::CallInfo;
using tambriel::test::FailsWith;
using tambriel::test::FakeDisk;
using tambriel::test::IsOk;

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
    drives_.roots['C'] = HostPath(c_.path());
  }

  Result<Located> Resolve(const std::string& dos_path, PathUse use) {
    return ResolveDosPath(disk_, drives_, Host("WORK"),
                          DosPath(Replaced(dos_path, "{C}", c_.path())), use);
  }
  // A path relative to drive C:; "" is the drive's folder itself.
  HostPath Host(const std::string& relative) const {
    return HostPath(relative.empty() ? c_.path() : c_.Sub(relative));
  }

  TempDir c_;
  FakeDisk disk_;
  DriveMap drives_;
};

struct PathCase {
  const char* dos;  // "{C}" stands for the host folder of drive C:
  PathUse use;
  int error;
  // Relative to drive C: the path found when error is 0, else the one the
  // failure names (nullptr for none).
  const char* host;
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
    {"C:\\BBS\\FILECFG.OLD", kExisting, doserr::kFileNotFound, "BBS/FILECFG.OLD", false},
    {"tambriel.num", kExisting, doserr::kFileNotFound, "WORK/tambriel.num", false},
    {"C:\\NOPE\\FILECFG.DAT", kExisting, doserr::kPathNotFound, "NOPE", false},
    {"C:\\NOPE\\FILECFG.DAT", kCreate, doserr::kPathNotFound, "NOPE", false},
    {"C:\\BBS\\NOPE\\MENUS\\MAIN.MNU", kExisting, doserr::kPathNotFound, "BBS/NOPE", false},
    {"C:\\PLAIN\\FILECFG.DAT", kExisting, doserr::kPathNotFound, "PLAIN", false},
    {"C:\\PLAIN\\FILECFG.DAT", kCreate, doserr::kPathNotFound, "PLAIN", false},
    // Several names that differ only in case are no name DOS could use:
    // no guess, not even for the one written exactly so.
    {"C:\\DUP\\filecfg.dat", kExisting, doserr::kAccessDenied, "DUP/filecfg.dat", false},
    {"C:\\DUP\\FileCfg.Dat", kExisting, doserr::kAccessDenied, "DUP/FileCfg.Dat", false},
    {"C:\\DUP\\filecfg.dat", kCreate, doserr::kAccessDenied, "DUP/filecfg.dat", false},
    {"C:\\DUP\\FILECFG.DAT", kExisting, doserr::kAccessDenied, "DUP/FILECFG.DAT", false},
    {"C:\\DUP\\FILECFG.DAT", kCreate, doserr::kAccessDenied, "DUP/FILECFG.DAT", false},
    {"C:\\DUP\\Sub\\X", kExisting, doserr::kAccessDenied, "DUP/Sub", false},
    {"C:\\DUP\\sub\\X", kExisting, doserr::kAccessDenied, "DUP/sub", false},
    // The root of the current drive, and a drive-relative name.
    {"\\bbs\\filecfg.dat", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"\\quickcfg.dat", kExisting, doserr::kFileNotFound, "quickcfg.dat", false},
    {"C:filecfg.tmp", kExisting, 0, "WORK/filecfg.tmp", true},
    // Host paths are taken from the host root; their components still fold.
    {"{C}\\bbs\\quickcfg.dat", kExisting, 0, "BBS/QuickCfg.Dat", true},
    {"{C}/BBS/Menus/MAIN.MNU", kExisting, 0, "BBS/Menus/MAIN.MNU", true},
    {"{C}/nope\\quickcfg.dat", kExisting, doserr::kPathNotFound, "nope", false},
    // A drive without a folder.
    {"D:\\QUICKCFG.DAT", kExisting, doserr::kPathNotFound, nullptr, false},
    {"d:\\FILECFG.LST", kCreate, doserr::kPathNotFound, nullptr, false},
    // "." is the folder it stands in and ".." the folder above, each taken
    // as it comes: a folder on the way must be there, and be a folder, even
    // when ".." leaves it again.
    {"C:\\BBS\\.\\FILECFG.DAT", kExisting, 0, "BBS/FILECFG.DAT", true},
    {".\\filecfg.tmp", kExisting, 0, "WORK/filecfg.tmp", true},
    {"..\\bbs\\filecfg.dat", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"C:\\BBS\\menus\\..\\QUICKCFG.DAT", kExisting, 0, "BBS/QuickCfg.Dat", true},
    {"C:\\WORK\\..\\work\\..\\BBS\\MENUS\\main.mnu", kExisting, 0, "BBS/Menus/MAIN.MNU", true},
    {"{C}/WORK/../bbs/Filecfg.dat", kExisting, 0, "BBS/FILECFG.DAT", true},
    {"C:\\BBS\\MENUS\\..", kExisting, 0, "BBS", true},
    {"C:\\BBS\\.", kExisting, 0, "BBS", true},
    {"..", kExisting, 0, "", true},
    {"..\\Filecfg.new", kCreate, 0, "FILECFG.NEW", false},
    {"C:\\BBS\\Menus\\..\\new.mnu", kCreate, 0, "BBS/NEW.MNU", false},
    {"..\\FILECFG.DAT", kExisting, doserr::kFileNotFound, "FILECFG.DAT", false},
    {"C:\\NOPE\\..\\BBS\\FILECFG.DAT", kExisting, doserr::kPathNotFound, "NOPE", false},
    {"C:\\PLAIN\\..\\BBS\\FILECFG.DAT", kExisting, doserr::kPathNotFound, "PLAIN", false},
    {"C:\\DUP\\sub\\..\\filecfg.dat", kExisting, doserr::kAccessDenied, "DUP/sub", false},
    // ".." stops at the root of the drive, wherever the path starts: above
    // it lies no folder of the drive, only the host's.
    {"C:\\..\\outside\\FILECFG.DAT", kCreate, doserr::kPathNotFound, "", false},
    {"C:\\..", kExisting, doserr::kPathNotFound, "", false},
    {"C:\\BBS\\..\\..\\BBS\\FILECFG.DAT", kExisting, doserr::kPathNotFound, "", false},
    {"C:\\BBS\\MENUS\\..\\..\\..", kExisting, doserr::kPathNotFound, "", false},
    {"..\\..\\FILECFG.DAT", kCreate, doserr::kPathNotFound, "", false},
    {"\\..\\quickcfg.dat", kExisting, doserr::kPathNotFound, "", false},
    {"C:..\\..", kExisting, doserr::kPathNotFound, "", false},
    {"C:..\\BBS", kExisting, 0, "BBS", true},
};

TEST_F(DriveC, TranslatesEachPath) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(std::string(c.dos) + (c.use == kCreate ? " (create)" : " (existing)"));
    Result<Located> p = Resolve(c.dos, c.use);
    const HostPath host = c.host ? Host(c.host) : HostPath();
    if (c.error == 0) {
      ASSERT_TRUE(IsOk(p));
      EXPECT_EQ(p->path, host);
      EXPECT_EQ(p->exists, c.exists);
      EXPECT_EQ(p->info.kind == FileKind::kMissing, !c.exists);
    } else {
      EXPECT_TRUE(FailsWith(p, c.error, Op::kFind));
      EXPECT_EQ(p.status().host_path(), host);
    }
  }
}

TEST_F(DriveC, WhatAFoundPathIs) {
  Result<Located> file = Resolve("c:\\bbs\\filecfg.dat", kExisting);
  ASSERT_TRUE(IsOk(file));
  EXPECT_EQ(file->info.kind, FileKind::kRegular);
  EXPECT_EQ(file->info.size, 5);
  Result<Located> folder = Resolve("C:\\BBS\\MENUS", kExisting);
  ASSERT_TRUE(IsOk(folder));
  EXPECT_EQ(folder->path, Host("BBS/Menus"));
  EXPECT_EQ(folder->info.kind, FileKind::kDirectory);
  Result<Located> up = Resolve("C:\\BBS\\MENUS\\..", kExisting);
  ASSERT_TRUE(IsOk(up));
  EXPECT_EQ(up->info.kind, FileKind::kDirectory);
}

TEST_F(DriveC, AmbiguousFileNamesBothCandidates) {
  // Written as one of them is, or as neither is, by path or in the folder.
  for (const char* name : {"FILECFG.DAT", "filecfg.dat", "FileCfg.Dat"}) {
    for (PathUse use : {kExisting, kCreate}) {
      SCOPED_TRACE(std::string(name) + (use == kCreate ? " (create)" : " (existing)"));
      const std::string detail =
          "Ambiguous Name " + std::string(name) + " In " + c_.Sub("DUP") + ": FileCfg.Dat, filecfg.dat";
      Result<Located> p = Resolve(std::string("C:\\DUP\\") + name, use);
      ASSERT_TRUE(FailsWith(p, doserr::kAccessDenied, Op::kFind));
      EXPECT_EQ(p.status().detail(), detail);
      Result<Located> f = FindInFolder(disk_, Host("DUP"), name, use);
      ASSERT_TRUE(FailsWith(f, doserr::kAccessDenied, Op::kFind));
      EXPECT_EQ(f.status().host_path(), Host(std::string("DUP/") + name));
      EXPECT_EQ(f.status().detail(), detail);
    }
  }
  EXPECT_EQ(ListNames(c_.Sub("DUP")), (std::vector<std::string>{"FileCfg.Dat", "SUB", "Sub",
                                                                "filecfg.dat"}));
}

TEST_F(DriveC, AmbiguousFolderNamesBothCandidates) {
  Result<Located> p = Resolve("C:\\dup\\SuB\\x", kExisting);
  ASSERT_TRUE(FailsWith(p, doserr::kAccessDenied, Op::kFind));
  EXPECT_EQ(p.status().host_path(), Host("DUP/SuB"));
  EXPECT_EQ(p.status().detail(), "Ambiguous Name SuB In " + c_.Sub("DUP") + ": SUB, Sub");
}

TEST_F(DriveC, TheDetailOfAnAmbiguousLookupReachesTheOperatorWithItsName) {
  Dos dos(disk_, drives_, Host("WORK"));
  Result<Located> ambiguous = dos.Resolve(DosPath("C:\\DUP\\FILECFG.DAT"), kExisting);
  ASSERT_TRUE(FailsWith(ambiguous, doserr::kAccessDenied, Op::kFind));
  EXPECT_EQ(ambiguous.status().dos_path(), DosPath("C:\\DUP\\FILECFG.DAT"));
  EXPECT_EQ(ambiguous.status().host_path(), Host("DUP/FILECFG.DAT"));
  const std::string& detail = ambiguous.status().detail();
  EXPECT_NE(detail.find("filecfg.dat"), std::string::npos) << detail;
  EXPECT_NE(detail.find("FileCfg.Dat"), std::string::npos) << detail;
  // The detail belongs to that failure alone.
  Result<Located> missing = dos.Resolve(DosPath("C:\\DUP\\FILECFG.OLD"), kExisting);
  ASSERT_TRUE(FailsWith(missing, doserr::kFileNotFound, Op::kFind));
  EXPECT_EQ(missing.status().dos_path(), DosPath("C:\\DUP\\FILECFG.OLD"));
  EXPECT_EQ(missing.status().detail(), "");
}

TEST_F(DriveC, UnmappedDriveNamesItsVariable) {
  for (const char* path : {"D:\\QUICKCFG.DAT", "d:\\quickcfg.dat", "d:quickcfg.dat"}) {
    SCOPED_TRACE(path);
    Result<Located> p = Resolve(path, kExisting);
    EXPECT_TRUE(FailsWith(p, doserr::kPathNotFound, Op::kFind));
    EXPECT_NE(p.status().detail().find("TAMBRIEL_DRIVE_D"), std::string::npos)
        << p.status().detail();
  }
}

TEST_F(DriveC, DriveMappedToAMissingFolderIsAMissingPath) {
  drives_.roots['C'] = Host("GONE");
  for (PathUse use : {kExisting, kCreate}) {
    SCOPED_TRACE(use == kCreate ? "create" : "existing");
    Result<Located> p = Resolve("C:\\QUICKCFG.DAT", use);
    EXPECT_TRUE(FailsWith(p, doserr::kPathNotFound, Op::kFind));
    EXPECT_EQ(p.status().host_path(), Host("GONE"));
  }
  Dos dos(disk_, drives_, Host("WORK"));
  Result<Located> p = dos.Resolve(DosPath("C:\\FILECFG.OLD"), kCreate);
  EXPECT_TRUE(FailsWith(p, doserr::kPathNotFound, Op::kFind));
  EXPECT_EQ(p.status().dos_path(), DosPath("C:\\FILECFG.OLD"));
  EXPECT_FALSE(FileExists(c_.Sub("GONE")));
}

// A folder that cannot be listed does not pass for one without the name:
// a file created then would stand beside one that differs only in case.
TEST_F(DriveC, AFolderThatCannotBeListedFailsTheLookup) {
  disk_.hook = [](const CallInfo& call) {
    return call.call == tambriel::test::Call::kListDir ? Action::Fail(EACCES) : Action::Pass();
  };
  for (PathUse use : {kExisting, kCreate}) {
    SCOPED_TRACE(use == kCreate ? "create" : "existing");
    Result<Located> p = Resolve("C:\\BBS\\filecfg.old", use);
    EXPECT_TRUE(FailsWith(p, doserr::kAccessDenied, Op::kList));
    EXPECT_EQ(p.status().host_path(), Host("BBS"));
  }
  // A name written exactly as it stands is found all the same, a folder on
  // the way as well; written otherwise, the folder stops the lookup.
  Result<Located> exact = Resolve("C:\\BBS\\FILECFG.DAT", kExisting);
  ASSERT_TRUE(IsOk(exact));
  EXPECT_EQ(exact->path, Host("BBS/FILECFG.DAT"));
  Result<Located> through = Resolve("C:\\BBS\\Menus\\MAIN.MNU", kExisting);
  ASSERT_TRUE(IsOk(through));
  EXPECT_EQ(through->path, Host("BBS/Menus/MAIN.MNU"));
  Result<Located> folded = Resolve("C:\\BBS\\MENUS\\MAIN.MNU", kExisting);
  EXPECT_TRUE(FailsWith(folded, doserr::kAccessDenied, Op::kList));
  EXPECT_EQ(folded.status().host_path(), Host("BBS"));
}

// A run of look-ups that shares its listings reads each folder once, and
// finds what look-ups of their own would find.
TEST_F(DriveC, SharedListingsReadEachFolderOnceAndChangeNoAnswer) {
  const std::pair<const char*, PathUse> lookups[] = {
      {"C:\\BBS\\FILECFG.DAT", kExisting},    {"C:\\bbs\\quickcfg.dat", kExisting},
      {"C:\\BBS\\MENUS\\main.mnu", kExisting}, {"C:\\BBS\\Menus\\new.mnu", kCreate},
      {"C:\\BBS\\FILECFG.OLD", kExisting},    {"C:\\DUP\\filecfg.dat", kExisting},
      {"C:\\DUP\\SUB\\X", kExisting},          {"C:\\BBS\\MENUS\\..\\filecfg.dat", kCreate},
      {"filecfg.tmp", kExisting},               {"C:\\BBS\\FILECFG.DAT", kExisting},
  };
  FolderListings listings;
  std::vector<std::string> listed;  // by the shared look-ups
  disk_.recording = true;
  for (const auto& [dos, use] : lookups) {
    SCOPED_TRACE(dos);
    Result<Located> alone = Resolve(dos, use);
    const size_t before = disk_.log.size();
    Result<Located> shared = ResolveDosPath(disk_, drives_, Host("WORK"), DosPath(dos), use,
                                            &listings);
    EXPECT_EQ(shared.status().error(), alone.status().error());
    EXPECT_EQ(shared.status().host_path(), alone.status().host_path());
    EXPECT_EQ(shared.status().detail(), alone.status().detail());
    if (alone.ok() && shared.ok()) {
      EXPECT_EQ(shared->path, alone->path);
      EXPECT_EQ(shared->exists, alone->exists);
    }
    for (size_t i = before; i < disk_.log.size(); ++i) {
      if (disk_.log[i].call == tambriel::test::Call::kListDir) listed.push_back(disk_.log[i].path);
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{c_.path(), c_.Sub("BBS"), c_.Sub("BBS/Menus"),
                                              c_.Sub("DUP"), c_.Sub("WORK")}));
}

// With one drive's folder inside another's, ".." stops at the root of the
// drive the path is on: D: cannot be left upwards, C: can be walked
// through D:'s folder and out of it again.
TEST_F(DriveC, DotDotStopsAtTheRootOfTheDriveThePathIsOn) {
  drives_.roots['D'] = Host("BBS");
  struct Case {
    const char* cwd;
    const char* dos;
    int error;
    const char* host;  // relative to drive C:
  };
  const Case cases[] = {
      {"WORK", "D:\\..\\WORK\\filecfg.tmp", doserr::kPathNotFound, "BBS"},
      {"WORK", "D:\\MENUS\\..\\..", doserr::kPathNotFound, "BBS"},
      {"WORK", "D:\\MENUS\\..\\QUICKCFG.DAT", 0, "BBS/QuickCfg.Dat"},
      {"WORK", "C:\\BBS\\..\\WORK\\filecfg.tmp", 0, "WORK/filecfg.tmp"},
      {"BBS/Menus", "\\..\\WORK\\filecfg.tmp", doserr::kPathNotFound, "BBS"},
      {"BBS/Menus", "..\\..\\WORK\\filecfg.tmp", doserr::kPathNotFound, "BBS"},
      {"BBS/Menus", "..\\filecfg.dat", 0, "BBS/FILECFG.DAT"},
      {"BBS/Menus", "C:\\BBS\\MENUS\\..\\..\\WORK\\filecfg.tmp", 0, "WORK/filecfg.tmp"},
      {"BBS/Menus", "C:..\\..\\WORK\\filecfg.tmp", 0, "WORK/filecfg.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dos) + " from " + c.cwd);
    Result<Located> p =
        ResolveDosPath(disk_, drives_, Host(c.cwd), DosPath(c.dos), kExisting);
    if (c.error == 0) {
      ASSERT_TRUE(IsOk(p));
      EXPECT_EQ(p->path, Host(c.host));
    } else {
      EXPECT_TRUE(FailsWith(p, c.error, Op::kFind));
      EXPECT_EQ(p.status().host_path(), Host(c.host));
    }
  }
}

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
    // A drive mapped to the host root holds every folder.
    {{{'Z', "/"}}, "/DRIVEC/WORK", "\\new.txt", "/NEW.TXT"},
    {{{'Z', "/"}}, "/DRIVEC/WORK", "z:new.txt", "/DRIVEC/WORK/NEW.TXT"},
    {{{'Z', "/"}, {'C', "/DRIVEC"}}, "/DRIVEC/WORK", "\\new.txt", "/DRIVEC/NEW.TXT"},
};

// The host file system seen through a temporary folder that stands for its
// root, so that paths on "/" itself can be tried without touching it.
class RootedHost : public ::testing::Test {
 protected:
  RootedHost() {
    disk_.RootAt(host_.path());
    // Whatever the lookup asks the disk about is an absolute host path.
    disk_.hook = [](const CallInfo& call) {
      EXPECT_EQ(call.path.substr(0, 1), "/") << "not an absolute host path: " << call.path;
      return Action::Pass();
    };
  }

  TempDir host_;
  FakeDisk disk_;
};

TEST_F(RootedHost, TheRootOfTheCurrentDriveFollowsTheDriveThatHoldsTheCurrentDirectory) {
  for (const char* dir : {"WORK", "BBS", "DRIVEC/WORK", "DRIVEC/D/WORK", "DRIVEC/DX"}) {
    MakeDir(host_.Sub(dir));
  }
  for (const RootCase& c : kRootCases) {
    SCOPED_TRACE(std::string(c.dos) + " from " + c.cwd);
    DriveMap drives;
    for (const auto& [letter, root] : c.drives) drives.roots[letter] = HostPath(root);
    Result<Located> p =
        ResolveDosPath(disk_, drives, HostPath(c.cwd), DosPath(c.dos), PathUse::kCreate);
    ASSERT_TRUE(IsOk(p));
    EXPECT_EQ(p->path, HostPath(c.host));
    EXPECT_FALSE(p->exists);
  }
}

TEST_F(RootedHost, WithoutAnyMappingTheRootIsTheHostRoot) {
  // QUICK unset: "\quickcfg.dat" is the file in "/".
  MakeDir(host_.Sub("WORK"));
  WriteFileBytes(host_.Sub("QuickCfg.Dat"), "root config");
  Dos dos(disk_, DriveMap{}, HostPath("/WORK"));
  Result<Located> where = dos.Resolve(DosPath("\\quickcfg.dat"), kExisting);
  ASSERT_TRUE(IsOk(where));
  EXPECT_EQ(where->path, HostPath("/QuickCfg.Dat"));
  Result<File> file = dos.OpenExisting(where->path, false);
  ASSERT_TRUE(IsOk(file));
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(IsOk(file->ReadAt(buf, sizeof buf, 0, &got)));
  EXPECT_EQ(std::string(buf, got), "root config");
  EXPECT_TRUE(IsOk(file->Close()));

  // The root itself, and ".." from a folder just below it.
  for (const char* root : {"\\", "/", "..", "\\WORK\\.."}) {
    SCOPED_TRACE(root);
    Result<Located> p = dos.Resolve(DosPath(root), kExisting);
    ASSERT_TRUE(IsOk(p));
    EXPECT_EQ(p->path, HostPath::Root());
    EXPECT_EQ(p->info.kind, FileKind::kDirectory);
  }
}

// DOSBox is often given a drive through a link; the host reports the
// current directory with every link followed.  Canonical drive folders are
// what tell which drive holds it.
TEST_F(RootedHost, ADriveReachedThroughALinkHoldsTheCurrentDirectoryOnceCanonical) {
  char canonical[PATH_MAX];
  ASSERT_NE(::realpath(host_.path().c_str(), canonical), nullptr);
  disk_.RootAt(canonical);
  MakeDir(host_.Sub("DOSBOX/c/WORK"));
  MakeDir(host_.Sub("DOSBOX/d"));
  ASSERT_EQ(::symlink("DOSBOX/c", host_.Sub("C").c_str()), 0);
  ASSERT_EQ(::symlink("C", host_.Sub("CC").c_str()), 0);
  DriveMap drives;
  drives.roots['C'] = HostPath("/CC");                 // a link to a link
  drives.roots['D'] = HostPath("/DOSBOX/./d/../d");  // no link, but not canonical
  drives.roots['E'] = HostPath("/GONE");             // not there: stays as given
  const HostPath cwd("/DOSBOX/c/WORK");
  EXPECT_EQ(drives.DriveOf(cwd), 0);

  drives.Canonicalize(disk_);
  EXPECT_EQ(drives.roots.at('C'), HostPath("/DOSBOX/c"));
  EXPECT_EQ(drives.roots.at('D'), HostPath("/DOSBOX/d"));
  EXPECT_EQ(drives.roots.at('E'), HostPath("/GONE"));
  EXPECT_EQ(drives.DriveOf(cwd), 'C');
  Result<Located> p = ResolveDosPath(disk_, drives, cwd, DosPath("\\new.txt"), kCreate);
  ASSERT_TRUE(IsOk(p));
  EXPECT_EQ(p->path, HostPath("/DOSBOX/c/NEW.TXT"));
  Result<Located> up = ResolveDosPath(disk_, drives, cwd, DosPath("..\\..\\d"), kExisting);
  EXPECT_TRUE(FailsWith(up, doserr::kPathNotFound, Op::kFind));
}

}  // namespace
