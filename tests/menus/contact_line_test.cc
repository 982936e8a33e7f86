/*
 * Checks that the contact line comes from TAMBRIEL_CONTACT, and from a built-in text when that is
 * unset or empty.
 */
#include "menus/menu_error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/environment.h"

using namespace tambriel;

namespace {

TEST(ContactLine, SettingOrDefault) {
  // Taken from an empty environment, so the rows below need not repeat the default's wording.
  const std::string fallback = ContactLineSetting(Environment{});
  EXPECT_FALSE(fallback.empty());

  struct Case {
    std::vector<std::string> entries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"TAMBRIEL_CONTACT=Node 2, Voice Line Evenings"}, "Node 2, Voice Line Evenings"},
      {{"TAMBRIEL_CONTACT="}, fallback},
      {{"tambriel_contact=lower case is another variable"}, fallback},
      {{"QUICK=C:\\QB"}, fallback},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContactLineSetting(Environment{c.entries}), c.expected) << c.entries[0];
  }
}

}  // namespace
