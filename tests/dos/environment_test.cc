// Environment lookup the DOS way, and the drive folders named by
// TAMBRIEL_DRIVE_X.
#include "dos/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_path.h"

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
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    EXPECT_EQ(DriveMap::FromEnvironment(Environment{c.entries}).roots, c.roots);
  }
}

}  // namespace
