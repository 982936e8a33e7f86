// Environment lookup the DOS way, and the drive folders named by
// TAMBRIEL_DRIVE_X.
#include "dos/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_path.h"

using namespace tambriel;

namespace {

struct LookupCase {
  std::vector<std::string> entries;
  const char* name;
  std::optional<std::string> value;
};

TEST(DosLookup, UpperCasesTheNameThenComparesWithCase) {
  const LookupCase cases[] = {
      {{"QUICK=C:\\BBS"}, "quick", "C:\\BBS"},
      {{"QUICK=C:\\BBS"}, "QuIcK", "C:\\BBS"},
      {{"QUICK=C:\\BBS"}, "QUICK", "C:\\BBS"},
      // An entry written in lower or mixed case is never found.
      {{"quick=C:\\BBS"}, "quick", std::nullopt},
      {{"Quick=C:\\BBS"}, "QUICK", std::nullopt},
      {{"quick=lower", "QUICK=upper"}, "quick", "upper"},
      // The first entry that matches gives the value.
      {{"QUICK=first", "QUICK=second"}, "quick", "first"},
      // The name must be followed by "=" at once.
      {{"QUICKER=C:\\OTHER"}, "quick", std::nullopt},
      {{"QUICK =C:\\BBS"}, "quick", std::nullopt},
      {{"XQUICK=C:\\BBS"}, "quick", std::nullopt},
      {{"QUICK"}, "quick", std::nullopt},
      {{"QUICKER=C:\\OTHER", "QUICK=C:\\BBS"}, "quick", "C:\\BBS"},
      // The rest of the entry, as it stands.
      {{"QUICK="}, "quick", ""},
      {{"QUICK=C:\\BBS\\"}, "quick", "C:\\BBS\\"},
      {{"QUICK= C:\\BBS "}, "quick", " C:\\BBS "},
      {{"QUICK=a=b"}, "quick", "a=b"},
      {{}, "quick", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + ::testing::PrintToString(c.entries));
    EXPECT_EQ(Environment{c.entries}.DosLookup(c.name), c.value);
  }
}

TEST(EnvironmentGet, ComparesTheNameExactly) {
  const LookupCase cases[] = {
      {{"ContactLine=Call the sysop"}, "ContactLine", "Call the sysop"},
      {{"ContactLine=Call the sysop"}, "CONTACTLINE", std::nullopt},
      {{"contactline=x", "ContactLine=y"}, "ContactLine", "y"},
      {{"TERM=dumb", "TERM=vt100"}, "TERM", "dumb"},
      {{"TERMINAL=x"}, "TERM", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + ::testing::PrintToString(c.entries));
    EXPECT_EQ(Environment{c.entries}.Get(c.name), c.value);
  }
}

struct DriveCase {
  std::vector<std::string> entries;
  std::map<char, std::string> roots;
};

std::map<char, std::string> RootsOf(const DriveMap& drives) {
  std::map<char, std::string> out;
  for (const auto& [letter, root] : drives.roots) out[letter] = root.str();
  return out;
}

TEST(DriveMapFromEnvironment, TakesOneFolderPerUpperCaseDriveLetter) {
  const DriveCase cases[] = {
      {{"TAMBRIEL_DRIVE_C=/dosbox/c"}, {{'C', "/dosbox/c"}}},
      {{"TAMBRIEL_DRIVE_C=/dosbox/c", "TAMBRIEL_DRIVE_D=/dosbox/d", "QUICK=C:\\BBS"},
       {{'C', "/dosbox/c"}, {'D', "/dosbox/d"}}},
      {{"TAMBRIEL_DRIVE_A=/a", "TAMBRIEL_DRIVE_Z=/z"}, {{'A', "/a"}, {'Z', "/z"}}},
      // The letter is upper case in the variable's name.
      {{"TAMBRIEL_DRIVE_c=/dosbox/c"}, {}},
      {{"tambriel_drive_C=/dosbox/c"}, {}},
      {{"TAMBRIEL_DRIVE_1=/one"}, {}},
      {{"TAMBRIEL_DRIVE_CD=/dosbox/c"}, {}},
      {{"TAMBRIEL_DRIVE_=/dosbox"}, {}},
      {{"TAMBRIEL_DRIVE_C"}, {}},
      // An empty value maps nothing.
      {{"TAMBRIEL_DRIVE_C="}, {}},
      // As with any variable, the first entry of a name is the one that counts.
      {{"TAMBRIEL_DRIVE_C=/first", "TAMBRIEL_DRIVE_C=/second"}, {{'C', "/first"}}},
      // A folder is a host path: a trailing separator goes, the root stays.
      {{"TAMBRIEL_DRIVE_C=/dosbox/c/"}, {{'C', "/dosbox/c"}}},
      {{"TAMBRIEL_DRIVE_Z=/"}, {{'Z', "/"}}},
      // A relative folder is taken from the current directory, as the host
      // would take it.
      {{"TAMBRIEL_DRIVE_C=c"}, {{'C', "/dosbox/work/c"}}},
      {{"TAMBRIEL_DRIVE_C=dosbox/c/"}, {{'C', "/dosbox/work/dosbox/c"}}},
      {{"TAMBRIEL_DRIVE_C=dosbox", "TAMBRIEL_DRIVE_D=/dosbox/d"},
       {{'C', "/dosbox/work/dosbox"}, {'D', "/dosbox/d"}}},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    EXPECT_EQ(RootsOf(DriveMap::FromEnvironment(Environment{c.entries}, HostPath("/dosbox/work"))),
              c.roots);
  }
  // From the root as the current directory.
  EXPECT_EQ(RootsOf(DriveMap::FromEnvironment(Environment{{"TAMBRIEL_DRIVE_C=c"}},
                                              HostPath::Root())),
            (std::map<char, std::string>{{'C', "/c"}}));
}

struct DriveOfCase {
  const char* dir;
  char drive;
};

TEST(DriveMapDriveOf, TheInnermostDriveWhoseFolderHoldsTheDirectory) {
  DriveMap drives;
  drives.roots['C'] = HostPath("/dosbox/c");
  drives.roots['D'] = HostPath("/dosbox/c/d");
  drives.roots['E'] = HostPath("/dosbox/e");
  const DriveOfCase cases[] = {
      {"/dosbox/c", 'C'},
      {"/dosbox/c/WORK", 'C'},
      {"/dosbox/c/d", 'D'},
      {"/dosbox/c/d/WORK", 'D'},
      // A folder whose name only starts like a drive's folder is not on it.
      {"/dosbox/c/dx", 'C'},
      {"/dosbox/cd", 0},
      {"/dosbox/e2", 0},
      {"/dosbox", 0},
      {"/", 0},
      {"/DOSBOX/C", 0},
  };
  for (const DriveOfCase& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(drives.DriveOf(HostPath(c.dir)), c.drive);
  }
  // A drive mapped to the root holds whatever no other drive does.
  drives.roots['Z'] = HostPath::Root();
  EXPECT_EQ(drives.DriveOf(HostPath("/dosbox/cd")), 'Z');
  EXPECT_EQ(drives.DriveOf(HostPath::Root()), 'Z');
  EXPECT_EQ(drives.DriveOf(HostPath("/dosbox/c/d/WORK")), 'D');
  EXPECT_EQ(DriveMap{}.DriveOf(HostPath("/dosbox/c")), 0);
}

}  // namespace
