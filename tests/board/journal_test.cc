// The journal reads back as it was written, whatever it holds, both sides
// of every span and both versions of FILECFG.DAT included.  One that would
// have the recovery write outside its folders (a name that is not one
// plain name), outside a record, into a record no menu can have, or in any
// order but the file's, is refused, and so is one cut short or with any
// byte changed.
#include "board/journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "areadata/records.h"

using namespace tambriel;

namespace {

// A span of |length| bytes at |offset| in record |index|: before-bytes
// |before|, after-bytes |after|.
MenuSpan Span(int64_t index, uint8_t offset, size_t length, uint8_t before, uint8_t after) {
  MenuSpan s;
  s.record = index;
  s.offset = offset;
  s.before.assign(length, before);
  s.after.assign(length, after);
  return s;
}

MenuSpan WholeRecord(int64_t index, uint8_t before, uint8_t after) {
  return Span(index, 0, kMenuRecordSize, before, after);
}

Journal WithMenus(std::vector<JournalMenu> menus) {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.original = std::vector<uint8_t>(2 * kAreaRecordSize, 9);
  j.rebuilt = std::vector<uint8_t>(3 * kAreaRecordSize, 10);
  j.menu_path = "C:\\BBS\\MENUS";
  j.menus = std::move(menus);
  return j;
}

Journal OneSpan(MenuSpan span) { return WithMenus({{"MAIN.MNU", {std::move(span)}}}); }

// |n| bytes that differ from place to place, so that a piece put in the
// wrong place or twice does not read back as written.
std::vector<uint8_t> Varied(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// A journal of a large board, made in many pieces: FILECFG.DAT's two
// versions and the menus' spans each run over where one piece ends.
Journal SeveralPieces() {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.original = Varied(300 * kAreaRecordSize + 5, 1);
  j.rebuilt = Varied(301 * kAreaRecordSize, 2);
  j.menu_path = "C:\\BBS\\MENUS";
  j.map = {{3, 1}, {1, 2}};
  for (int m = 0; m < 3; ++m) {
    JournalMenu menu{"MENU" + std::to_string(m) + ".MNU", {}};
    for (int64_t r = 0; r < 150; ++r) {
      MenuSpan span;
      span.record = r;
      span.offset = static_cast<uint8_t>(r % 7);
      span.before = Varied(kMenuRecordSize - span.offset, static_cast<uint32_t>(100 * m + r));
      span.after = Varied(kMenuRecordSize - span.offset, static_cast<uint32_t>(100 * m + r + 7));
      menu.spans.push_back(std::move(span));
    }
    j.menus.push_back(std::move(menu));
  }
  return j;
}

struct RoundTrip {
  std::string label;
  Journal journal;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

class JournalRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(JournalRoundTrip, ReadsBackAsWritten) {
  const Journal& j = GetParam().journal;
  const std::vector<uint8_t> bytes = EncodeJournal(j);
  Journal back;
  ASSERT_TRUE(DecodeJournal(bytes, &back));
  EXPECT_EQ(back, j);
  EXPECT_EQ(EncodeJournal(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, JournalRoundTrip,
    testing::Values(
        // Board files of no bytes at all: nothing to copy, and no buffer.
        RoundTrip{"EmptyBoardFilesNoMenus", {"FILECFG.DAT", {}, {}, "", {}, {}}},
        // The two versions stay apart, also where one is empty.
        RoundTrip{"OnlyTheRebuiltFile", {"filecfg.dat", {}, {1, 2, 3}, "C:\\", {}, {}}},
        // The map of every area that moved, the first and the last place.
        RoundTrip{"AMap", {"FILECFG.DAT", {1}, {2}, "", {{2, 1}, {32767, 2}, {7, 200}}, {}}},
        RoundTrip{"MenuFileWithoutSpans",
                  {"filecfg.dat", {1, 2, 3}, {3, 2, 1}, "\\MENUS\\", {}, {{"MAIN.MNU", {}}}}},
        RoundTrip{"SeveralMenus",
                  WithMenus({{"MAIN.MNU", {WholeRecord(0, 1, 0xF1), WholeRecord(41, 2, 0xF2)}},
                             {"x.mnu", {WholeRecord(3, 3, 0xF3)}}})},
        // Spans that meet, within a record and across a record's end, and
        // the last record a menu can have.
        RoundTrip{"SpansThatMeet",
                  WithMenus({{"MAIN.MNU",
                              {MenuSpan{7, 84, {5, '/', 'F', '=', '1', '2'},
                                        {5, '/', 'F', '=', '4', '0'}},
                               Span(7, 90, 77, 1, 2), Span(8, 0, 1, 3, 4),
                               MenuSpan{8, 166, {0}, {0xFF}},
                               Span(kMostMenuRecords - 1, 0, 167, 5, 6)}}})},
        // The before- and after-bytes stay apart, also where they agree.
        RoundTrip{"SidesPartlyAlike",
                  WithMenus({{"MAIN.MNU",
                              {MenuSpan{2, 84, {6, '/', 'F', '=', '1', '2', '3'},
                                        {4, '/', 'F', '=', '9', '2', '3'}}}}})},
        // Names are bytes: any byte but a separator and NUL.
        RoundTrip{"NamesOfAnyBytes",
                  {"FILE CFG.\xE9\\", {7}, {8}, "C:\\BBS\\M\xC9NUS", {},
                   {{"\x81 MAIN\\.MNU", {Span(0, 0, 1, 1, 2)}}, {"...", {}}}}},
        RoundTrip{"SeveralPieces", SeveralPieces()}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.label; });

struct Refusal {
  std::string label;
  Journal journal;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

// Whole, undamaged journals the writer would never make: each is refused.
class JournalRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(JournalRefusal, IsNotDecoded) {
  Journal back;
  EXPECT_FALSE(DecodeJournal(EncodeJournal(GetParam().journal), &back));
}

Journal BoardFileNamed(std::string name) {
  Journal j = OneSpan(Span(1, 84, 6, 1, 2));
  j.filecfg_name = std::move(name);
  return j;
}

Journal MenuNamed(std::string name) {
  return WithMenus({{"A.MNU", {Span(1, 84, 6, 1, 2)}}, {std::move(name), {Span(1, 84, 6, 1, 2)}}});
}

std::vector<Refusal> Refusals() {
  std::vector<Refusal> out = {
      // Bytes that would reach past their record would be written into the
      // next one when the board is put back (160 + 7 is the record's end).
      {"SpanPastItsRecord", OneSpan(Span(0, 160, 8, 1, 2))},
      {"SpanOfNoBytes", OneSpan(Span(0, 84, 0, 1, 2))},
      // No menu holds more records than a 16-bit number counts.
      {"RecordBeyondAnyMenu", OneSpan(Span(kMostMenuRecords, 0, 1, 1, 2))},
      {"RecordWhoseOffsetOverflows",
       OneSpan(Span(INT64_MAX / static_cast<int64_t>(kMenuRecordSize), 0, 1, 1, 2))},
      {"NegativeRecord", OneSpan(Span(-1, 0, 1, 1, 2))},
      // In the file's order, each span after the one before it.
      {"SpansOutOfOrder",
       WithMenus({{"MAIN.MNU", {Span(3, 84, 6, 1, 2), Span(1, 84, 6, 1, 2)}}})},
      {"SpansOverlapping",
       WithMenus({{"MAIN.MNU", {Span(1, 84, 6, 1, 2), Span(1, 89, 2, 1, 2)}}})},
      {"SpanTwice", WithMenus({{"MAIN.MNU", {Span(1, 84, 6, 1, 2), Span(1, 84, 6, 1, 2)}}})},
      // Each menu once: two entries of one file would be proved one
      // against the other's bytes.
      {"MenuTwice", MenuNamed("A.MNU")},
  };
  // Every name is one plain name in its folder: one that leads out of it,
  // or names no file, is refused.
  const std::string not_plain[] = {"", ".", "..", "OLD/FILE", "/FILE", "FILE/",
                                   std::string("FILE\0CFG", 8)};
  for (size_t i = 0; i < std::size(not_plain); ++i) {
    out.push_back({"BoardFileName" + std::to_string(i), BoardFileNamed(not_plain[i])});
    out.push_back({"MenuName" + std::to_string(i), MenuNamed(not_plain[i])});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalRefusal, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& p) { return p.param.label; });

// Two menus' worth of journal, for the tests that damage it.  One that is
// not whole, or not as written, proves nothing.
Journal Sample() {
  return WithMenus({{"MAIN.MNU", {Span(0, 84, 6, 1, 2), Span(3, 0, 167, 3, 4)}},
                    {"x.mnu", {Span(9, 90, 2, 5, 6)}}});
}

TEST(JournalReader, RefusesBytesCutShortOrAddedTo) {
  const std::vector<uint8_t> whole = EncodeJournal(Sample());
  Journal back;
  ASSERT_TRUE(DecodeJournal(whole, &back));
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_FALSE(DecodeJournal(cut, &back)) << "cut to " << n << " of " << whole.size() << " bytes";
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(DecodeJournal(longer, &back));
  EXPECT_EQ(back, Journal{}) << "a refused journal left data behind";
}

TEST(JournalReader, RefusesAnyOneChangedByte) {
  const std::vector<uint8_t> whole = EncodeJournal(Sample());
  Journal back;
  for (size_t i = 0; i < whole.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> changed = whole;
      changed[i] ^= flip;
      EXPECT_FALSE(DecodeJournal(changed, &back)) << "byte " << i << " changed by " << int{flip};
    }
  }
}

// The recovery reads no more of a journal than the largest one the commit
// could have written on the board as it is: the largest journal a board can
// give, with names as long as a host name may be and a span over every
// whole record, must fit, or recovery would refuse a journal of its own.
TEST(JournalBound, TheLargestJournalOfABoardFitsItsBound) {
  constexpr size_t kLongestName = 255;  // NAME_MAX
  Journal j;
  j.filecfg_name = std::string(kLongestName, 'F');
  j.original.assign(static_cast<size_t>(kMostBoardFileBytes), 1);
  j.rebuilt.assign(kBoardAreas * kAreaRecordSize, 2);
  j.menu_path = std::string(kMenuPathCapacity, 'M');
  const int64_t records_each[] = {3, 1, 40};
  int64_t records = 0;
  for (size_t f = 0; f < std::size(records_each); ++f) {
    JournalMenu menu;
    menu.name = std::string(kLongestName - 1, 'a') + static_cast<char>('0' + f);
    for (int64_t r = 0; r < records_each[f]; ++r) menu.spans.push_back(WholeRecord(r, 3, 4));
    records += records_each[f];
    j.menus.push_back(std::move(menu));
  }
  const int64_t most = MostJournalBytes(static_cast<int64_t>(j.menus.size()), records);

  const int64_t size = static_cast<int64_t>(EncodeJournal(j).size());

  EXPECT_LE(size, most);
}

}  // namespace
