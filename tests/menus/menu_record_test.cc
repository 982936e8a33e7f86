#include "menus/menu_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/board.h"

namespace {

MenuRecord Record(const std::string& bytes) {
  MenuRecord r;
  std::copy_n(bytes.begin(), r.size(), r.begin());
  return r;
}

RenumberContext ContextFor(const RenumberMap& map) {
  RenumberContext context;
  context.map = &map;
  context.count = static_cast<int>(map.size());
  return context;
}

TEST(MenuRecord, RewriteChangesOnlyTheLengthAndTheNewText) {
  RenumberMap map = {{123, 7}};
  MenuRecord before = Record(MenuRecordBytes(9, "/F=123 X", 4));

  MenuRecordOutcome out = RenumberMenuRecord(before, 3, ContextFor(map));

  ASSERT_TRUE(out.rewritten);
  EXPECT_FALSE(out.report);
  MenuRecord expected = before;
  expected[84] = 6;
  std::string text = "/F=7 X";
  std::copy(text.begin(), text.end(), expected.begin() + 85);
  // The old text's last two characters stay behind the new length.
  EXPECT_EQ(*out.rewritten, expected);
}

TEST(MenuRecord, ReportCarriesIndexTypeAndText) {
  RenumberMap map;
  MenuRecordOutcome out = RenumberMenuRecord(Record(MenuRecordBytes(200, "Go /F=x", 1)), 17,
                                             ContextFor(map));
  EXPECT_FALSE(out.rewritten);
  ASSERT_TRUE(out.report);
  EXPECT_EQ(out.report->record, 17);
  EXPECT_EQ(out.report->type, 200);
  EXPECT_EQ(out.report->text, "Go /F=x");
}

// A length byte above 80 reads as the field's 80 characters, and nothing
// past the field is read or written.
TEST(MenuRecord, OverlongLengthReadsAsEightyCharacters) {
  std::string eighty = "/F=5 " + std::string(75, 'q');
  RenumberMap map = {{5, 12}};
  MenuRecord before = Record(MenuRecordBytes(1, eighty, 2));
  before[84] = 250;
  before[165] = '7';  // would extend "qqq" into a longer text if it were read

  MenuRecordOutcome rewritten = RenumberMenuRecord(before, 0, ContextFor(map));
  ASSERT_TRUE(rewritten.rewritten);
  MenuRecord expected = before;
  expected[84] = 80;
  std::string text = ("/F=12 " + std::string(75, 'q')).substr(0, 80);
  std::copy(text.begin(), text.end(), expected.begin() + 85);
  EXPECT_EQ(*rewritten.rewritten, expected);

  before[89] = 'x';  // "/F=5x": now unreadable
  MenuRecordOutcome reported = RenumberMenuRecord(before, 0, ContextFor(map));
  EXPECT_FALSE(reported.rewritten);
  ASSERT_TRUE(reported.report);
  EXPECT_EQ(reported.report->text, "/F=5x" + std::string(75, 'q'));
}

}  // namespace
