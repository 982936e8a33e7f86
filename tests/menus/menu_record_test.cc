// One menu record at a time: the span a rewrite makes (from the first byte
// it changes to the last, every other byte of the record as it was) and the
// report of a reference that cannot be read.
#include "support/menu_record_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/board.h"
#include "support/spans.h"

using namespace tambriel;
using tambriel::test::Span;
using tambriel::test::SpansOf;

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

// The one span of an outcome.
Span OnlySpan(const MenuRecordOutcome& out) {
  const std::vector<Span> spans = SpansOf(out.span);
  EXPECT_EQ(spans.size(), 1u);
  return spans.empty() ? Span{} : spans.front();
}

// |record| with the span's after-bytes written in.  The span must lie in
// the record and its before-bytes must be what the record holds there.
MenuRecord Applied(const MenuRecord& record, const Span& span) {
  EXPECT_EQ(span.after.size(), span.before.size());
  EXPECT_LE(span.offset + span.before.size(), kMenuRecordSize);
  EXPECT_TRUE(std::equal(span.before.begin(), span.before.end(), record.begin() + span.offset));
  MenuRecord out = record;
  std::copy(span.after.begin(), span.after.end(), out.begin() + span.offset);
  return out;
}

// The record with the text field rewritten: the new length, then the new
// characters over the old ones.
MenuRecord WithText(MenuRecord record, const std::string& text) {
  record[kEntryDataOffset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + kEntryDataOffset + 1);
  return record;
}

TEST(MenuRecord, RewriteSpansTheChangedBytesOnly) {
  RenumberMap map = {{123, 7}};
  MenuRecord before = Record(MenuRecordBytes(9, "/F=123 X", 4));

  MenuRecordOutcome out = RenumberMenuRecord(before.data(), 3, ContextFor(map));

  ASSERT_EQ(out.span.size(), 1u);
  EXPECT_FALSE(out.reported);
  // "/F=123 X" becomes "/F=7 X": from the length byte to the "X" that now
  // stands where "3" was.  The old text's last two characters stay behind
  // the new length and are not part of the span.
  Span want;
  want.record = 3;
  want.offset = kEntryDataOffset;
  want.before = {8, '/', 'F', '=', '1', '2', '3'};
  want.after = {6, '/', 'F', '=', '7', ' ', 'X'};
  EXPECT_EQ(OnlySpan(out), want);
  EXPECT_EQ(Applied(before, OnlySpan(out)), WithText(before, "/F=7 X"));
}

TEST(MenuRecord, ReportCarriesTheTextAsTheLogShowsIt) {
  RenumberMap map;
  MenuRecord record = Record(MenuRecordBytes(200, "Go /F=x", 1));
  MenuRecordOutcome out = RenumberMenuRecord(record.data(), 17, ContextFor(map));
  EXPECT_TRUE(out.span.empty());
  ASSERT_TRUE(out.reported);
  EXPECT_EQ(out.logged_text, "Go /F=x");
}

// A length byte above 80 reads as the field's 80 characters, and nothing
// past the field is read or written.
TEST(MenuRecord, OverlongLengthReadsAsEightyCharacters) {
  std::string eighty = "/F=5 " + std::string(75, 'q');
  RenumberMap map = {{5, 12}};
  MenuRecord before = Record(MenuRecordBytes(1, eighty, 2));
  before[kEntryDataOffset] = 250;
  before[165] = '7';  // would extend "qqq" into a longer text if it were read

  MenuRecordOutcome rewritten = RenumberMenuRecord(before.data(), 0, ContextFor(map));
  ASSERT_EQ(rewritten.span.size(), 1u);
  EXPECT_FALSE(rewritten.reported);
  const Span span = OnlySpan(rewritten);
  EXPECT_LE(span.offset + span.before.size(), kEntryDataOffset + 1 + kEntryDataCapacity);
  MenuRecord expected = WithText(before, ("/F=12 " + std::string(75, 'q')).substr(0, 80));
  EXPECT_EQ(Applied(before, span), expected);

  before[89] = 'x';  // "/F=5x": now unreadable
  MenuRecordOutcome reported = RenumberMenuRecord(before.data(), 0, ContextFor(map));
  EXPECT_TRUE(reported.span.empty());
  ASSERT_TRUE(reported.reported);
  EXPECT_EQ(reported.logged_text, "/F=5x" + std::string(75, 'q'));
}

// The planner looks no further at a record this turns down, so it must see
// every "/F=" or "/f=" the text holds, and none outside the text.
TEST(MenuRecord, MayHoldReferenceLooksAtTheTextAlone) {
  struct Case {
    const char* label;
    std::string text;
    int length;        // the length byte to store, -1 for the text's own
    std::string past;  // bytes stored right behind the field
    bool expected;
  };
  const Case cases[] = {
      {"UpperCase", "Files /F=5", -1, "", true},
      {"LowerCase", "/f=", -1, "", true},
      {"MeansNoArea", "/F=*", -1, "", true},
      {"NoMarker", "Read Messages /F5 /F:5", -1, "", false},
      {"MarkerBehindTheLength", "ab/F=5", 2, "", false},
      {"MarkerEndsTheField", std::string(77, 'a') + "/F=", 250, "", true},
      {"MarkerRunsPastTheField", std::string(78, 'a') + "/F", 250, "=5", false},
  };
  for (const Case& c : cases) {
    MenuRecord record = Record(MenuRecordBytes(1, c.text, 1));
    if (c.length >= 0) record[kEntryDataOffset] = static_cast<uint8_t>(c.length);
    std::copy(c.past.begin(), c.past.end(),
              record.begin() + kEntryDataOffset + 1 + kEntryDataCapacity);
    EXPECT_EQ(MayHoldReference(record.data()), c.expected) << c.label;
  }
}

}  // namespace
