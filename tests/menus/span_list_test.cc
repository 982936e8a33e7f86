// A menu's spans packed one after the other: what goes in comes out, in
// order, however the list grew, was emptied or copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "menus/menu_change.h"

using namespace tambriel;

namespace {

// A span of |n| bytes whose contents tell it apart from its neighbours.
MenuSpan SpanOf(int64_t record, uint8_t offset, size_t n) {
  MenuSpan s;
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

size_t PackedSize(const std::vector<MenuSpan>& spans) {
  size_t n = 0;
  for (const MenuSpan& s : spans) n += SpanList::kHead + 2 * s.before.size();
  return n;
}

// Spans of every length a record's field can change, a record number that
// needs all eight bytes, and enough of them to make the list grow many
// times over.
std::vector<MenuSpan> ManySpans(int64_t first) {
  std::vector<MenuSpan> spans;
  for (int64_t i = 0; i < 300; ++i) {
    spans.push_back(SpanOf(first + i, static_cast<uint8_t>(i % 90), 1 + (i * 37) % 120));
  }
  spans.push_back(SpanOf(INT64_C(0x0123456789abcdef), 3, 2));
  return spans;
}

TEST(SpanListTest, GivesBackWhatWasAddedInOrder) {
  const std::vector<MenuSpan> spans = ManySpans(0);
  SpanList list;
  EXPECT_TRUE(list.empty());
  for (const MenuSpan& s : spans) list.Add(s);
  EXPECT_EQ(list.size(), spans.size());
  EXPECT_EQ(list.bytes().size(), PackedSize(spans));
  EXPECT_EQ(list.Spans(), spans);
  // The record number is packed little-endian at the head of its span.
  const auto last = list.bytes().subspan(list.bytes().size() - (SpanList::kHead + 4));
  EXPECT_EQ(last[0], 0xef);
  EXPECT_EQ(last[7], 0x01);
  EXPECT_EQ(last[8], 3);
  EXPECT_EQ(last[9], 2);
}

TEST(SpanListTest, AnEmptiedListHoldsOnlyWhatCameAfter) {
  SpanList list;
  for (const MenuSpan& s : ManySpans(0)) list.Add(s);
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.bytes().empty());
  EXPECT_TRUE(list.Spans().empty());
  const std::vector<MenuSpan> next = {SpanOf(5, 10, 3), SpanOf(9, 0, 70)};
  for (const MenuSpan& s : next) list.Add(s);
  EXPECT_EQ(list.Spans(), next);
  EXPECT_EQ(list.bytes().size(), PackedSize(next));
}

TEST(SpanListTest, ACopyHoldsTheSpansAloneAndIsItsOwn) {
  SpanList scratch;
  for (const MenuSpan& s : ManySpans(0)) scratch.Add(s);
  scratch.Clear();
  const std::vector<MenuSpan> few = {SpanOf(1, 2, 4), SpanOf(3, 4, 5)};
  for (const MenuSpan& s : few) scratch.Add(s);

  SpanList assigned;
  assigned = scratch;
  const SpanList constructed(scratch);
  for (const SpanList* copy : {static_cast<const SpanList*>(&assigned), &constructed}) {
    EXPECT_EQ(copy->size(), few.size());
    EXPECT_EQ(copy->bytes().size(), PackedSize(few));
    EXPECT_EQ(copy->Spans(), few);
  }
  // The list they came from goes on to the next file.
  scratch.Clear();
  scratch.Add(SpanOf(8, 8, 8));
  EXPECT_EQ(assigned.Spans(), few);
  EXPECT_EQ(constructed.Spans(), few);

  SpanList moved = std::move(assigned);
  EXPECT_EQ(moved.Spans(), few);
  moved.Add(SpanOf(7, 1, 1));
  EXPECT_EQ(moved.size(), 3u);
  // What a list is moved from is empty, and can be made again.
  EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(assigned.bytes().empty());
  assigned.Add(SpanOf(4, 4, 4));
  EXPECT_EQ(assigned.Spans(), std::vector<MenuSpan>{SpanOf(4, 4, 4)});
  SpanList taken;
  taken = std::move(moved);
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved.Spans().empty());
}

}  // namespace
