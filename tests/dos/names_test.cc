// Case-blind name comparison, DOS wildcards, and the listing of a folder.
#include "dos/names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/dos_path.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::FailsWith;
using tambriel::test::FakeDisk;
using tambriel::test::IsOk;

namespace {

struct NamePair {
  const char* a;
  const char* b;
  bool same;
};

TEST(SameNameIgnoringCase, FoldsAsciiLettersOnly) {
  const NamePair cases[] = {
      {"FILECFG.DAT", "filecfg.dat", true},
      {"TAMBRIEL.NUM", "Tambriel.Num", true},
      {"A", "A", true},
      {"", "", true},
      {"FILECFG.DAT", "FILECFG.DAT ", false},
      {"FILECFG.DAT", "FILECFG.DA", false},
      {"A B", "A  B", false},
      // Bytes 0x20 apart that are not letters stay distinct.
      {"[", "{", false},
      {"@", "`", false},
      {"^", "~", false},
      {"_", "\x7F", false},
      {"\\", "|", false},
      // Letters outside ASCII are not folded.
      {"\xC9T\xC9", "\xE9t\xE9", false},
      {"\x82", "\x90", false},
  };
  for (const NamePair& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same);
    EXPECT_EQ(SameNameIgnoringCase(c.b, c.a), c.same);
  }
}

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(WildcardMatch, MatchesDosPatternsWithoutRegardToCase) {
  const WildcardCase cases[] = {
      {"*.mnu", "MAIN.MNU", true},
      {"*.mnu", "main.mnu", true},
      {"*.mnu", "Main.Mnu", true},
      {"*.MNU", "files.mnu", true},
      {"*.mnu", "a.b.mnu", true},
      {"*.mnu", "MAIN.MNU.BAK", false},
      {"*.mnu", "MAIN.MNUX", false},
      {"*.mnu", "MAINMNU", false},
      {"*.mnu", "MAIN.MN", false},
      {"*.mnu", "MAIN.TXT", false},
      {"?.mnu", "A.MNU", true},
      {"?.mnu", "AB.MNU", false},
      {"?.mnu", ".MNU", false},
      {"*", "ANYTHING.AT.ALL", true},
      {"MAIN.MNU", "main.mnu", true},
      {"MAIN.MNU", "MAIN.MNUX", false},
      // Only '*' and '?' are special; brackets and braces are plain bytes.
      {"[a].mnu", "[A].MNU", true},
      {"[a].mnu", "A.MNU", false},
      {"{a}.mnu", "[A].MNU", false},
      {"*[.mnu", "x[.mnu", true},
      // Bytes 0x20 apart that are not letters do not match each other.
      {"@.mnu", "`.MNU", false},
      {"*~.mnu", "A^.MNU", false},
  };
  for (const WildcardCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}

TEST(UpperAscii, RaisesAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("Filecfg.tmp"), "FILECFG.TMP");
  EXPECT_EQ(UpperAscii("menus.err"), "MENUS.ERR");
  EXPECT_EQ(UpperAscii(""), "");
  // Only a to z change: not the bytes 0x20 above @ [ \ ] ^ _, nor the
  // letters beyond ASCII.
  EXPECT_EQ(UpperAscii("{}`~|\x7F"), "{}`~|\x7F");
  EXPECT_EQ(UpperAscii("\xE9t\xE9"), "\xE9T\xE9");
}

DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = HostPath(root);
  return drives;
}

// Drive C: with a menu folder C:\BBS\Menus; the current directory is C:\WORK.
class MenuFolder : public ::testing::Test {
 protected:
  MenuFolder() : dos_(disk_, DriveCAt(dir_.path()), HostPath(dir_.Sub("WORK"))) {
    MakeDir(dir_.Sub("BBS/Menus"));
    MakeDir(dir_.Sub("WORK"));
    WriteFileBytes(dir_.Sub("WORK/PLAIN"), "a file, not a folder");
  }
  std::string Menus(const std::string& name) const { return dir_.Sub("BBS/Menus/" + name); }

  TempDir dir_;
  FakeDisk disk_;
  Dos dos_;
};

TEST_F(MenuFolder, ListsEveryKindOfMatchingEntryInByteOrder) {
  for (const char* name : {"main.mnu", "MAIN.MNU", "Files.Mnu", "_extra.mnu", "zz.MNU", "a.mnu",
                           "notes.txt", "mnu", "x.mnu.bak"}) {
    WriteFileBytes(Menus(name), name);
  }
  WriteFileBytes(Menus("\xE9t\xE9.mnu"), "accented");
  MakeDir(Menus("OLD.MNU"));
  ASSERT_EQ(::symlink("main.mnu", Menus("link.mnu").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", Menus("dangling.mnu").c_str()), 0);
  ASSERT_EQ(::mkfifo(Menus("pipe.mnu").c_str(), 0644), 0);

  Result<Located> folder = dos_.Resolve(DosPath("c:\\bbs\\MENUS"), PathUse::kExisting);
  ASSERT_TRUE(IsOk(folder));
  EXPECT_EQ(folder->path, HostPath(dir_.Sub("BBS/Menus")));
  Result<std::vector<std::string>> names = dos_.List(folder->path, "*.mnu");
  ASSERT_TRUE(IsOk(names));
  EXPECT_EQ(*names, (std::vector<std::string>{"Files.Mnu", "MAIN.MNU", "OLD.MNU", "_extra.mnu",
                                              "a.mnu", "dangling.mnu", "link.mnu", "main.mnu",
                                              "pipe.mnu", "zz.MNU", "\xE9t\xE9.mnu"}));
}

TEST_F(MenuFolder, ListsTheCurrentDirectory) {
  WriteFileBytes(dir_.Sub("WORK/B.MNU"), "");
  WriteFileBytes(dir_.Sub("WORK/a.mnu"), "");
  Result<std::vector<std::string>> names = dos_.List(dos_.cwd(), "*.MNU");
  ASSERT_TRUE(IsOk(names));
  EXPECT_EQ(*names, (std::vector<std::string>{"B.MNU", "a.mnu"}));
}

TEST_F(MenuFolder, AnEmptyFolderListsNothing) {
  Result<std::vector<std::string>> names = dos_.List(HostPath(dir_.Sub("BBS/Menus")), "*.mnu");
  ASSERT_TRUE(IsOk(names));
  EXPECT_TRUE(names->empty());
}

TEST_F(MenuFolder, AMissingFolderIsNotListed) {
  // A folder on the way that is missing, or a drive without a folder: the
  // lookup of the menu folder fails with a missing path.
  for (const char* dir : {"C:\\NOBBS\\MENUS", "E:\\MENUS", "C:\\WORK\\PLAIN\\MENUS"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(FailsWith(dos_.Resolve(DosPath(dir), PathUse::kExisting), doserr::kPathNotFound,
                          Op::kFind));
  }
  // The menu folder itself missing is a missing name to the lookup, as any
  // last component is; listing that host path is a missing path, as a DOS
  // folder search reports it.
  const HostPath missing(dir_.Sub("BBS/NOMENUS"));
  EXPECT_TRUE(FailsWith(dos_.Resolve(DosPath("C:\\BBS\\NOMENUS"), PathUse::kExisting),
                        doserr::kFileNotFound, Op::kFind));
  Result<std::vector<std::string>> gone = dos_.List(missing, "*.mnu");
  EXPECT_TRUE(FailsWith(gone, doserr::kPathNotFound, Op::kList));
  EXPECT_EQ(gone.status().host_path(), missing);
  // A file where the folder should be is found, and is no folder to list.
  const HostPath plain(dir_.Sub("WORK/PLAIN"));
  Result<std::vector<std::string>> not_a_folder = dos_.List(plain, "*.mnu");
  EXPECT_TRUE(FailsWith(not_a_folder, doserr::kPathNotFound, Op::kList));
  EXPECT_EQ(not_a_folder.status().host_path(), plain);
}

}  // namespace
