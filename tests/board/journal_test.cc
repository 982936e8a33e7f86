// The journal reads back as it was written, whatever it holds, and a
// journal that would have the recovery write outside any file is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reorg/journal.h"

namespace {

// A whole record's worth of one byte, as a record's original bytes.
JournalMenuRecord Filled(int64_t index, uint8_t byte) {
  JournalMenuRecord r;
  r.index = index;
  r.bytes.assign(kMenuRecordSize, byte);
  return r;
}

// A journal whose one menu record sits at |index|: the writer takes any
// number, so a damaged menu plan could hand it one no reader may trust.
std::vector<uint8_t> JournalWithIndex(int64_t index) {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.menus = {{"/b/MENUS/MAIN.MNU", {Filled(index, 7)}}};
  return EncodeJournal(j);
}

struct RoundTrip {
  std::string label;
  Journal journal;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

class JournalRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(JournalRoundTrip, ReadsBackAsWritten) {
  const Journal& j = GetParam().journal;
  Journal back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(j), &back));
  EXPECT_EQ(back.filecfg_name, j.filecfg_name);
  EXPECT_EQ(back.filecfg, j.filecfg);
  ASSERT_EQ(back.menus.size(), j.menus.size());
  for (size_t f = 0; f < j.menus.size(); ++f) {
    EXPECT_EQ(back.menus[f].host_path, j.menus[f].host_path);
    ASSERT_EQ(back.menus[f].records.size(), j.menus[f].records.size());
    for (size_t r = 0; r < j.menus[f].records.size(); ++r) {
      EXPECT_EQ(back.menus[f].records[r].index, j.menus[f].records[r].index);
      EXPECT_EQ(back.menus[f].records[r].offset, j.menus[f].records[r].offset);
      EXPECT_EQ(back.menus[f].records[r].bytes, j.menus[f].records[r].bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Journals, JournalRoundTrip,
    testing::Values(
        // A board file of no bytes at all: nothing to copy, and no buffer.
        RoundTrip{"EmptyBoardFileNoMenus", {"FILECFG.DAT", {}, {}}},
        RoundTrip{"MenuFileWithEmptyPath", {"filecfg.dat", {1, 2, 3}, {{"", {}}}}},
        RoundTrip{"SeveralMenus",
                  {"FILECFG.DAT",
                   std::vector<uint8_t>(468, 9),
                   {{"/b/MENUS/MAIN.MNU", {Filled(0, 1), Filled(41, 2)}},
                    {"/b/MENUS/x.mnu", {Filled(3, 3)}}}}},
        RoundTrip{"PartOfARecord",
                  {"FILECFG.DAT",
                   {},
                   {{"/b/MENUS/MAIN.MNU", {JournalMenuRecord{7, 84, {5, '/', 'F', '=', '1', '2'}},
                                           JournalMenuRecord{8, 166, {0}}}}}}}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.label; });

// Bytes that would reach past their record would be written into the next
// one when the board is put back.
TEST(JournalReader, RefusesBytesBeyondTheirRecord) {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.menus = {{"/b/MENUS/MAIN.MNU", {JournalMenuRecord{0, 160, std::vector<uint8_t>(7, 1)}}}};
  Journal back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(j), &back));
  j.menus[0].records[0].bytes.push_back(1);
  EXPECT_FALSE(DecodeJournal(EncodeJournal(j), &back));
}

TEST(JournalReader, RefusesARecordWhoseOffsetOverflows) {
  Journal j;
  const int64_t largest = INT64_MAX / static_cast<int64_t>(kMenuRecordSize);
  ASSERT_TRUE(DecodeJournal(JournalWithIndex(largest), &j));
  EXPECT_EQ(j.menus.at(0).records.at(0).index, largest);
  EXPECT_FALSE(DecodeJournal(JournalWithIndex(largest + 1), &j));
  EXPECT_FALSE(DecodeJournal(JournalWithIndex(-1), &j));
}

}  // namespace
