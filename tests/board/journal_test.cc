// The journal reads back as it was written, whatever it holds, both sides
// of every span included; a journal that would have the recovery write
// outside any file, or anywhere but an absolute menu path and a name in the
// board folder, is refused, and so is one cut short or with any byte changed.
#include "board/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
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

Journal WithMenus(std::vector<MenuFileSpans> menus) {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.filecfg = std::vector<uint8_t>(2 * kAreaRecordSize, 9);
  j.menus = std::move(menus);
  return j;
}

// A journal whose one span sits in record |index|: the writer takes any
// number, so a damaged menu plan could hand it one no reader may trust.
std::vector<uint8_t> JournalWithIndex(int64_t index) {
  return EncodeJournal(WithMenus({{HostPath("/b/MENUS/MAIN.MNU"), {WholeRecord(index, 7, 8)}}}));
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
  EXPECT_EQ(back.filecfg_name, j.filecfg_name);
  EXPECT_EQ(back.filecfg, j.filecfg);
  EXPECT_EQ(back.menus, j.menus);
  EXPECT_EQ(EncodeJournal(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, JournalRoundTrip,
    testing::Values(
        // A board file of no bytes at all: nothing to copy, and no buffer.
        RoundTrip{"EmptyBoardFileNoMenus", {"FILECFG.DAT", {}, {}}},
        RoundTrip{"MenuFileWithoutSpans",
                  {"filecfg.dat", {1, 2, 3}, {{HostPath("/b/MENUS/MAIN.MNU"), {}}}}},
        RoundTrip{"SeveralMenus",
                  WithMenus({{HostPath("/b/MENUS/MAIN.MNU"),
                              {WholeRecord(0, 1, 0xF1), WholeRecord(41, 2, 0xF2)}},
                             {HostPath("/b/MENUS/x.mnu"), {WholeRecord(3, 3, 0xF3)}}})},
        RoundTrip{"PartOfARecord",
                  {"FILECFG.DAT",
                   {},
                   {{HostPath("/b/MENUS/MAIN.MNU"),
                     {MenuSpan{7, 84, {5, '/', 'F', '=', '1', '2'}, {5, '/', 'F', '=', '4', '0'}},
                      MenuSpan{8, 166, {0}, {0xFF}}}}}}},
        // The before- and after-bytes stay apart, also where they agree.
        RoundTrip{"SidesPartlyAlike",
                  WithMenus({{HostPath("/MAIN.MNU"),
                              {MenuSpan{2, 84, {6, '/', 'F', '=', '1', '2', '3'},
                                        {4, '/', 'F', '=', '9', '2', '3'}}}}})}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.label; });

// Bytes that would reach past their record would be written into the next
// one when the board is put back.
TEST(JournalReader, RefusesASpanBeyondItsRecord) {
  Journal j = WithMenus({{HostPath("/b/MENUS/MAIN.MNU"), {Span(0, 160, 7, 1, 2)}}});
  Journal back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(j), &back));
  j.menus[0].spans[0].before.push_back(1);
  j.menus[0].spans[0].after.push_back(2);
  EXPECT_FALSE(DecodeJournal(EncodeJournal(j), &back));
}

TEST(JournalReader, RefusesARecordWhoseOffsetOverflows) {
  Journal j;
  // The last record whose end is still a file offset: a whole record
  // there ends within INT64_MAX, one more does not.
  const int64_t largest = INT64_MAX / static_cast<int64_t>(kMenuRecordSize) - 1;
  ASSERT_TRUE(DecodeJournal(JournalWithIndex(largest), &j));
  EXPECT_EQ(j.menus.at(0).spans.at(0).record, largest);
  EXPECT_FALSE(DecodeJournal(JournalWithIndex(largest + 1), &j));
  EXPECT_FALSE(DecodeJournal(JournalWithIndex(-1), &j));
}

// The recovery writes FILECFG.DAT's bytes under this name in the board
// folder: a name that leads out of it, or names no file, is refused.
TEST(JournalReader, RefusesABoardFileNameOutsideTheBoardFolder) {
  Journal j = WithMenus({{HostPath("/b/MENUS/MAIN.MNU"), {Span(1, 84, 6, 1, 2)}}});
  Journal back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(j), &back));
  for (const char* name : {"", ".", "..", "OLD/FILECFG.DAT", "/FILECFG.DAT"}) {
    j.filecfg_name = name;
    EXPECT_FALSE(DecodeJournal(EncodeJournal(j), &back)) << "\"" << name << "\"";
  }
}

// The journal's checksum made to fit its bytes again, as the writer makes
// it, so that the reader can be handed a journal that is whole but says
// what the writer never would.  Each use first checks that it leaves a
// journal of the writer's as it is.
void Reseal(std::vector<uint8_t>* bytes) {
  const size_t body = bytes->size() - 8;
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= body; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes->data() + i, sizeof word);
    h ^= word;
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  for (; i < body; ++i) {
    h ^= (*bytes)[i];
    h *= 1099511628211ull;
  }
  for (int b = 0; b < 8; ++b) (*bytes)[body + b] = static_cast<uint8_t>(h >> (8 * b));
}

// The spans are written into these paths: each must be absolute and in
// the one form a host path has, or the recovery could write elsewhere than
// the commit did.  HostPath tidies a path as it is made, so the journal is
// written with a stand-in of the same length that is then replaced.
TEST(JournalReader, RefusesAMenuPathThatIsRelativeOrUntidy) {
  struct Case {
    const char* label;
    std::string path;
  };
  const Case cases[] = {
      {"Relative", "MENUS/MAIN.MNU"},
      {"TrailingSlash", "/b/MENUS/MAIN.MNU/"},
      {"RootWithTrailingSlash", "//"},
  };
  for (const Case& c : cases) {
    const std::string stand_in = "/" + std::string(c.path.size() - 1, 'm');
    std::vector<uint8_t> bytes =
        EncodeJournal(WithMenus({{HostPath(stand_in), {Span(1, 84, 6, 1, 2)}}}));
    std::vector<uint8_t> resealed = bytes;
    Reseal(&resealed);
    ASSERT_EQ(resealed, bytes) << "the test's checksum is not the journal's";
    Journal back;
    ASSERT_TRUE(DecodeJournal(bytes, &back)) << c.label;

    auto at = std::search(bytes.begin(), bytes.end(), stand_in.begin(), stand_in.end());
    ASSERT_NE(at, bytes.end());
    std::copy(c.path.begin(), c.path.end(), at);
    Reseal(&bytes);
    EXPECT_FALSE(DecodeJournal(bytes, &back)) << c.label;
  }
  // One with no path at all needs no stand-in.
  Journal back;
  EXPECT_FALSE(DecodeJournal(EncodeJournal(WithMenus({{HostPath(), {Span(1, 84, 6, 1, 2)}}})),
                             &back));
}

// Two menus' worth of journal, for the tests that damage it.  One that is
// not whole, or not as written, means the commit had not begun.
Journal Sample() {
  return WithMenus({{HostPath("/b/MENUS/MAIN.MNU"), {Span(0, 84, 6, 1, 2), Span(3, 0, 167, 3, 4)}},
                    {HostPath("/b/MENUS/x.mnu"), {Span(9, 90, 2, 5, 6)}}});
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
  EXPECT_TRUE(back.filecfg.empty() && back.menus.empty()) << "a refused journal left data behind";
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

}  // namespace
