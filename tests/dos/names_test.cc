// Case-blind name comparison, DOS wildcards, and the listing of a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/dos_path.h"
#include "support/files.h"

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

DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = root;
  return drives;
}

// Drive C: with a menu folder C:\BBS\Menus; the current directory is C:\WORK.
class MenuFolder : public ::testing::Test {
 protected:
  MenuFolder() : dos_(disk_, DriveCAt(dir_.path()), dir_.Sub("WORK")) {
    MakeDir(dir_.Sub("BBS/Menus"));
    MakeDir(dir_.Sub("WORK"));
    WriteFileBytes(dir_.Sub("WORK/PLAIN"), "a file, not a folder");
  }
  std::string Menus(const std::string& name) const { return dir_.Sub("BBS/Menus/" + name); }

  TempDir dir_;
  RealDisk disk_;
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

  std::vector<std::string> names;
  std::string host_dir;
  ASSERT_EQ(dos_.List("c:\\bbs\\MENUS", "*.mnu", &names, &host_dir), 0);
  EXPECT_EQ(host_dir, dir_.Sub("BBS/Menus"));
  EXPECT_EQ(names, (std::vector<std::string>{"Files.Mnu", "MAIN.MNU", "OLD.MNU", "_extra.mnu",
                                             "a.mnu", "dangling.mnu", "link.mnu", "main.mnu",
                                             "pipe.mnu", "zz.MNU", "\xE9t\xE9.mnu"}));
}

TEST_F(MenuFolder, ListsTheCurrentDirectoryWhenNoFolderIsGiven) {
  WriteFileBytes(dir_.Sub("WORK/B.MNU"), "");
  WriteFileBytes(dir_.Sub("WORK/a.mnu"), "");
  std::vector<std::string> names;
  ASSERT_EQ(dos_.List("", "*.MNU", &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"B.MNU", "a.mnu"}));
}

TEST_F(MenuFolder, AnEmptyFolderListsNothing) {
  std::vector<std::string> names = {"left over"};
  ASSERT_EQ(dos_.List("C:\\BBS\\MENUS", "*.mnu", &names), 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(MenuFolder, AMissingFolderIsAMissingPath) {
  for (const char* dir : {"C:\\BBS\\NOMENUS", "C:\\NOBBS\\MENUS", "E:\\MENUS", "C:\\WORK\\PLAIN"}) {
    SCOPED_TRACE(dir);
    std::vector<std::string> names;
    EXPECT_EQ(dos_.List(dir, "*.mnu", &names), doserr::kPathNotFound);
  }
}

}  // namespace
