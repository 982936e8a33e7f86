// A menu's spans packed one after the other: what goes in comes out, in
// order, however the list grew, was emptied or copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "menus/menu_change.h"
#include "support/spans.h"

using namespace tambriel;
using tambriel::test::ListOf;
using tambriel::test::Span;
using tambriel::test::SpansOf;

namespace {

// A span of |n| bytes whose contents tell it apart from its neighbours.
Span SpanOf(int64_t record, uint8_t offset, size_t n) {
  Span s;
  s.record = record;
  s.offset = offset;
  std::vector<uint8_t> before(n), after(n);
  for (size_t i = 0; i < n; ++i) {
    before[i] = static_cast<uint8_t>(record + i);
    after[i] = static_cast<uint8_t>(0xff - record - i);
  }
  s.before = before;
  s.after = after;
  return s;
}

size_t PackedSize(const std::vector<Span>& spans, int sides = 2) {
  size_t n = 0;
  for (const Span& s : spans) n += SpanList::kHead + sides * s.before.size();
  return n;
}

void Add(SpanList& list, const Span& s) {
  list.Add(s.record, s.offset, s.before.data(), s.after.data(), s.before.size());
}

// Spans of every length a record's field can change, a record number that
// needs all eight bytes, and enough of them to make the list grow many
// times over.
std::vector<Span> ManySpans(int64_t first) {
  std::vector<Span> spans;
  for (int64_t i = 0; i < 300; ++i) {
    spans.push_back(SpanOf(first + i, static_cast<uint8_t>(i % 90), 1 + (i * 37) % 120));
  }
  spans.push_back(SpanOf(INT64_C(0x0123456789abcdef), 3, 2));
  return spans;
}

TEST(SpanListTest, GivesBackWhatWasAddedInOrder) {
  const std::vector<Span> spans = ManySpans(0);
  SpanList list;
  EXPECT_TRUE(list.empty());
  for (const Span& s : spans) Add(list, s);
  EXPECT_EQ(list.size(), spans.size());
  EXPECT_EQ(list.bytes().size(), PackedSize(spans));
  EXPECT_EQ(SpansOf(list), spans);
  // The record number is packed little-endian at the head of its span.
  const auto last = list.bytes().subspan(list.bytes().size() - (SpanList::kHead + 4));
  EXPECT_EQ(last[0], 0xef);
  EXPECT_EQ(last[7], 0x01);
  EXPECT_EQ(last[8], 3);
  EXPECT_EQ(last[9], 2);
}

// A list of before-bytes alone, as an undo record keeps them, packs each
// span's before-bytes and nothing of an after side.
TEST(SpanListTest, OneSidedListKeepsTheBeforeBytesAlone) {
  std::vector<Span> spans = ManySpans(7);
  SpanList list(SpanList::Sides::kBeforeOnly);
  for (const Span& s : spans) Add(list, s);
  EXPECT_FALSE(list.both_sides());
  EXPECT_EQ(list.bytes().size(), PackedSize(spans, 1));
  for (Span& s : spans) s.after.clear();
  EXPECT_EQ(SpansOf(list), spans);
  EXPECT_EQ(SpansOf(SpanList(list)), spans);
  EXPECT_EQ(list.front().record, spans.front().record);
  EXPECT_EQ(list.back().record, spans.back().record);
  EXPECT_EQ(ListOf(spans, SpanList::Sides::kBeforeOnly), list);
}

TEST(SpanListTest, AnEmptiedListHoldsOnlyWhatCameAfter) {
  SpanList list;
  for (const Span& s : ManySpans(0)) Add(list, s);
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.bytes().empty());
  EXPECT_TRUE(SpansOf(list).empty());
  const std::vector<Span> next = {SpanOf(5, 10, 3), SpanOf(9, 0, 70)};
  for (const Span& s : next) Add(list, s);
  EXPECT_EQ(SpansOf(list), next);
  EXPECT_EQ(list.bytes().size(), PackedSize(next));
}

TEST(SpanListTest, ACopyHoldsTheSpansAloneAndIsItsOwn) {
  SpanList scratch;
  for (const Span& s : ManySpans(0)) Add(scratch, s);
  scratch.Clear();
  const std::vector<Span> few = {SpanOf(1, 2, 4), SpanOf(3, 4, 5)};
  for (const Span& s : few) Add(scratch, s);

  SpanList assigned;
  assigned = scratch;
  const SpanList constructed(scratch);
  for (const SpanList* copy : {static_cast<const SpanList*>(&assigned), &constructed}) {
    EXPECT_EQ(copy->size(), few.size());
    EXPECT_EQ(copy->bytes().size(), PackedSize(few));
    EXPECT_EQ(SpansOf(*copy), few);
  }
  // The list they came from goes on to the next file.
  scratch.Clear();
  Add(scratch, SpanOf(8, 8, 8));
  EXPECT_EQ(SpansOf(assigned), few);
  EXPECT_EQ(SpansOf(constructed), few);

  SpanList moved = std::move(assigned);
  EXPECT_EQ(SpansOf(moved), few);
  Add(moved, SpanOf(7, 1, 1));
  EXPECT_EQ(moved.size(), 3u);
  // What a list is moved from is empty, and can be made again.
  EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(assigned.bytes().empty());
  Add(assigned, SpanOf(4, 4, 4));
  EXPECT_EQ(SpansOf(assigned), std::vector<Span>{SpanOf(4, 4, 4)});
  SpanList taken;
  taken = std::move(moved);
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(SpansOf(moved).empty());
}

}  // namespace
