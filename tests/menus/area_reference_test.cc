/*
 * Checks how RenumberReference treats the area number after a /F= marker in one menu text. Cases()
 * is the single table behind both tests: each row holds a text, a renumbering map and the outcome
 * wanted. ContextOf turns a row into the RenumberContext the call takes, and that context points
 * back into the row. The parameterised test runs each row by itself against its expected outcome,
 * while the plain test runs the whole table through one reused ReferenceOutcome and compares it
 * with fresh ones.
 */
#include "menus/area_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tambriel;

namespace {

// The outcomes exclude one another: kLeftAlone means neither flag of the ReferenceOutcome is set,
// the other two that exactly one is.
enum class Expect { kLeftAlone, kRewritten, kReported };

// The constructor's defaults let a row stop after the expected text. For kLeftAlone that text is
// never compared, so those rows pass an empty one.
struct ReferenceCase {
  ReferenceCase(std::string name_, std::string text_, RenumberMap map_, Expect result_,
                std::string expected_, int count_ = -1, std::vector<int> untaken_blanks_ = {},
                std::vector<int> named_past_map_ = {})
      : name(std::move(name_)),
        text(std::move(text_)),
        map(std::move(map_)),
        result(result_),
        expected(std::move(expected_)),
        count(count_),
        untaken_blanks(std::move(untaken_blanks_)),
        named_past_map(std::move(named_past_map_)) {}

  // Also the gtest test name, so it must be unique in the table and hold only letters, digits or
  // underscores.
  std::string name;
  std::string text;
  RenumberMap map;
  Expect result;
  std::string expected;  // the new text, or the text as the log shows it
  int count;             // map entries read; -1 for all of them
  std::vector<int> untaken_blanks;  // old areas that were blank and untaken
  std::vector<int> named_past_map;  // old named areas beyond 255
};

// Text without blanks, slashes or digits, to push a reference to a column.
std::string Filler(size_t n) {
  std::string s;
  // The letters wrap after z. Filler(75) fills columns 1 to 75, so a marker appended to it starts
  // at column 76.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// The rows near the end of the text turn on a width of 80 characters. Filler(75) plus "/F=12" is
// exactly 80 and is rewritten; with "/F=123" it would be 81, so the number would be cut and the
// row expects a report. When only text after the number overflows, it is dropped: "/F=123 " takes
// 7 characters and leaves room for 73 of the 75 filler letters.
std::vector<ReferenceCase> Cases() {
  return {
      // Rewriting.
      {"Decimal", "/F=5", {{5, 12}}, Expect::kRewritten, "/F=12"},
      {"ThreeDigitsThenText", "/F=123 X", {{123, 7}}, Expect::kRewritten, "/F=7 X"},
      {"LeadingZeros", "Menu /F=007", {{7, 9}}, Expect::kRewritten, "Menu /F=9"},
      {"Hex", "/F=$1F", {{31, 4}}, Expect::kRewritten, "/F=4"},
      {"HexLowerCase", "/F=$1f", {{31, 4}}, Expect::kRewritten, "/F=4"},
      {"LowerCaseMarkerKept", "Files /f=5", {{5, 12}}, Expect::kRewritten, "Files /f=12"},
      {"UpperCaseMarkerWinsOverEarlierLower", "/f=3 /F=5", {{3, 8}, {5, 12}},
       Expect::kRewritten, "/f=3 /F=12"},
      {"OnlyFirstReference", "/F=3 /F=5", {{3, 8}, {5, 12}}, Expect::kRewritten, "/F=8 /F=5"},
      {"NumberEndsAtBlank", "/F=12 34", {{12, 5}}, Expect::kRewritten, "/F=5 34"},
      {"UnmovedEntryPassedOver", "/F=5", {{5, 5}, {5, 9}}, Expect::kRewritten, "/F=9"},
      {"FirstMovingEntryWins", "/F=5", {{5, 9}, {5, 11}}, Expect::kRewritten, "/F=9"},
      {"GrowthLosesTheLastCharacters", "/F=5 " + Filler(75), {{5, 123}}, Expect::kRewritten,
       "/F=123 " + Filler(73)},
      {"ReferenceAt76", Filler(75) + "/F=5", {{5, 12}}, Expect::kRewritten,
       Filler(75) + "/F=12"},

      // Left alone and not reported.
      {"NoReference", "Read Messages", {{5, 12}}, Expect::kLeftAlone, ""},
      {"SlashFWithoutEquals", "/F5 /F:5", {{5, 12}}, Expect::kLeftAlone, ""},
      {"Star", "/F=*", {{5, 12}}, Expect::kLeftAlone, ""},
      {"Minus", "/F=-1", {{1, 12}}, Expect::kLeftAlone, ""},
      {"Plus", "/F=+", {{5, 12}}, Expect::kLeftAlone, ""},
      {"StarThenReference", "/F=* /F=5", {{5, 12}}, Expect::kLeftAlone, ""},
      {"MinusThenReference", "/F=-1 /F=5", {{5, 12}}, Expect::kLeftAlone, ""},
      {"PlusThenReference", "/F=+ /F=5", {{5, 12}}, Expect::kLeftAlone, ""},
      {"LowerCaseStar", "/f=*", {{5, 12}}, Expect::kLeftAlone, ""},
      {"StarAt77", Filler(76) + "/F=*", {{5, 12}}, Expect::kLeftAlone, ""},
      {"Zero", "/F=0", {{1, 12}}, Expect::kLeftAlone, ""},
      {"AboveAnyArea", "/F=300", {{300 % 256, 9}}, Expect::kLeftAlone, ""},
      {"AboveOneByteEvenWithAWholeOldNumber", "/F=300", {{300, 9}}, Expect::kLeftAlone, ""},
      {"WrappedOldNumberDoesNotMatch", "/F=44", {{300, 9}}, Expect::kLeftAlone, ""},
      {"NotInMap", "/F=6", {{5, 12}}, Expect::kLeftAlone, ""},
      {"CountZero", "/F=5", {{5, 12}}, Expect::kLeftAlone, "", 0},
      {"EntriesBeyondCount", "/F=5", {{3, 4}, {5, 12}}, Expect::kLeftAlone, "", 1},
      {"ZeroThoughMarkedBlank", "/F=0", {}, Expect::kLeftAlone, "", -1, {0}},
      {"BeyondTheOldAreas", "/F=250", {}, Expect::kLeftAlone, "", -1, {200}},

      // Reported and left as they are.
      {"EndsAfterEquals", "Go /F=", {{5, 12}}, Expect::kReported, "Go /F="},
      {"BlankAfterEquals", "/F= 12", {{12, 3}}, Expect::kReported, "/F= 12"},
      {"LetterAfterDigits", "/F=12x", {{12, 3}}, Expect::kReported, "/F=12x"},
      {"DollarAlone", "/F=$", {}, Expect::kReported, "/F=$"},
      {"DollarThenNonHex", "/F=$G1", {}, Expect::kReported, "/F=$G1"},
      {"DollarAfterDigit", "/F=1$", {}, Expect::kReported, "/F=1$"},
      {"ReferenceAt77", Filler(76) + "/F=1", {{1, 12}}, Expect::kReported, " "},
      {"ReferenceAt78", Filler(77) + "/F=", {}, Expect::kReported, " "},
      {"FourDigits", "/F=1234", {{123, 7}}, Expect::kReported, "/F=1234"},
      {"LongHex", "/F=$1FF end", {{31, 4}}, Expect::kReported, "/F=$1FF end"},
      {"NewNumberWouldBeCut", Filler(75) + "/F=5", {{5, 123}}, Expect::kReported,
       Filler(75) + "/F=5"},
      {"UpperCaseMarkerWinsOverLowerStar", "/f=* /F=", {}, Expect::kReported, "/f=* /F="},
      {"UntakenBlankArea", "/F=7", {{8, 7}}, Expect::kReported, "/F=7", -1, {7}},
      // A hex digit in a decimal number is no digit: read as hex, "1a"
      // would be area 26.
      {"HexLetterInADecimalNumber", "/F=1a", {{1, 5}, {26, 7}}, Expect::kReported, "/F=1a"},
      {"UpperHexLetterInADecimalNumber", "/F=1A /L", {{1, 5}, {26, 7}}, Expect::kReported,
       "/F=1A /L"},
      // A named area beyond 255 moves, and the map cannot speak for it.
      {"NamedAreaPastTheMap", "/F=300", {{300, 9}}, Expect::kReported, "/F=300", -1, {},
       {300}},
      {"BlankAreaPastTheMap", "/F=301", {{300, 9}}, Expect::kLeftAlone, "", -1, {}, {300}},
  };
}

class ReferenceRules : public ::testing::TestWithParam<ReferenceCase> {};

// The context keeps a pointer to the map inside c, so c must outlive it; a temporary case would
// leave the pointer dangling.
RenumberContext ContextOf(const ReferenceCase& c) {
  RenumberContext context;
  context.map = &c.map;
  // Only a negative count means the whole map. Zero is passed on as it is, which is how CountZero
  // gets a map whose entries are not read.
  context.count = c.count < 0 ? static_cast<int>(c.map.size()) : c.count;
  // Indexes run from 0 to 200, so a row may mark no blank area above 200. BeyondTheOldAreas refers
  // to 250, past the end of this vector.
  context.untaken_blank.assign(201, false);
  for (int area : c.untaken_blanks) context.untaken_blank[static_cast<size_t>(area)] = true;
  // Stays empty unless the row names an area, so rows without one also cover the empty vector.
  // With 300 marked, 301 is inside the vector but false, and BlankAreaPastTheMap expects no
  // report.
  if (!c.named_past_map.empty()) context.named_past_map.assign(400, false);
  for (int area : c.named_past_map) context.named_past_map[static_cast<size_t>(area)] = true;
  return context;
}

TEST_P(ReferenceRules, Outcome) {
  const ReferenceCase& c = GetParam();
  const RenumberContext context = ContextOf(c);

  ReferenceOutcome out = RenumberReference(c.text, context);

  // Both flags are checked for every row, so a rewritten reference that is also reported fails.
  EXPECT_EQ(out.rewritten, c.result == Expect::kRewritten);
  EXPECT_EQ(out.reported, c.result == Expect::kReported);
  if (c.result == Expect::kRewritten) {
    EXPECT_EQ(out.new_text, c.expected);
  }
  if (c.result == Expect::kReported) {
    EXPECT_EQ(out.logged_text, c.expected);
  }
}

// One outcome taken from entry to entry, as a menu's records are, must
// hold what that entry alone gives: nothing of the entry before it.
TEST(ReferenceRules, AnOutcomeUsedAgainHoldsOnlyTheLastEntry) {
  // Held in a variable for the whole test because each context points into its case.
  const std::vector<ReferenceCase> cases = Cases();
  // Going both ways puts each pair of neighbouring rows in both orders, so text left over from
  // either one would show in the other.
  for (bool backwards : {false, true}) {
    // Declared outside the inner loop so that it carries the previous row's result into the next
    // call.
    ReferenceOutcome reused;
    for (size_t k = 0; k < cases.size(); ++k) {
      const ReferenceCase& c = cases[backwards ? cases.size() - 1 - k : k];
      SCOPED_TRACE(c.name + (backwards ? ", backwards" : ""));
      const RenumberContext context = ContextOf(c);
      const ReferenceOutcome alone = RenumberReference(c.text, context);
      RenumberReference(c.text, context, reused);
      EXPECT_EQ(reused.rewritten, alone.rewritten);
      EXPECT_EQ(reused.reported, alone.reported);
      EXPECT_EQ(reused.new_text, alone.new_text);
      EXPECT_EQ(reused.logged_text, alone.logged_text);
      // An outcome that did not happen must leave its text empty. As reused was just found equal
      // to alone, this also proves that the old text was cleared.
      if (!alone.rewritten) {
        EXPECT_EQ(alone.new_text, "");
      }
      if (!alone.reported) {
        EXPECT_EQ(alone.logged_text, "");
      }
    }
  }
}

// The prefix makes the suite Menus/ReferenceRules, which keeps it apart from the plain TEST under
// the name ReferenceRules.
INSTANTIATE_TEST_SUITE_P(Menus, ReferenceRules, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
