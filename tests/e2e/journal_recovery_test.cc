// A journal left in the board folder by a rebuild that did not finish:
// the next run, whatever its switch, puts FILECFG.DAT and the journalled
// menu records back from it and says so after its banner; a journal cut
// short or damaged (the commit never began) is removed, the board left be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "areadata/records.h"
#include "board/journal.h"
#include "support/board.h"
#include "support/screens.h"

using namespace tambriel;

namespace {

constexpr char kUndone[] =
    "An Unfinished Rebuild Was Undone: FILECFG.DAT And The Menus Are As They Were";
constexpr char kRemoved[] =
    "An Unfinished Rebuild Left A Partial Journal: Removed, The Board Is Unchanged";

const std::vector<std::string> kMain = {"/F=2", "plain", "/F=5", "/F=9"};
const std::vector<std::string> kFiles = {"/F=9", "/F=*"};
// The same menus once the compress has renumbered them.
const std::vector<std::string> kMainAfter = {"/F=1", "plain", "/F=2", "/F=3"};
const std::vector<std::string> kFilesAfter = {"/F=3", "/F=*"};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Record |index| of a menu, whole, as it was and as the commit writes it.
MenuSpan Span(int64_t index, const std::string& before, const std::string& after) {
  MenuSpan span;
  span.record = index;
  span.before = Bytes(before);
  span.after = Bytes(after);
  return span;
}

void MakeBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}}));
  board.WriteMenu("MAIN.MNU", kMain);
  board.WriteMenu("FILES.MNU", kFiles);
}

// The journal of a compress that moves areas 2, 5 and 9 to 1, 2 and 3:
// the board as MakeBoard() lays it out, and the menu records it changes.
Journal CompressJournal(const Board& board) {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.filecfg = Bytes(board.Filecfg());
  const auto main = SplitRecords(MenuFileBytes(kMain), kMenuRecordSize);
  const auto files = SplitRecords(MenuFileBytes(kFiles), kMenuRecordSize);
  const auto main_after = SplitRecords(MenuFileBytes(kMainAfter), kMenuRecordSize);
  const auto files_after = SplitRecords(MenuFileBytes(kFilesAfter), kMenuRecordSize);
  j.menus = {{HostPath(board.menus() + "/MAIN.MNU"),
              {Span(0, main[0], main_after[0]), Span(2, main[2], main_after[2]),
               Span(3, main[3], main_after[3])}},
             {HostPath(board.menus() + "/FILES.MNU"), {Span(0, files[0], files_after[0])}}};
  return j;
}

// The board halfway through that commit: FILECFG.DAT replaced, the first
// menu file rewritten, the second not yet; the rebuilt file's name left.
void BreakOffCommit(Board& board) {
  board.WriteFilecfg(BoardNames({{1, "Games"}, {2, "Files"}, {3, "Uploads"}}));
  board.WriteMenu("MAIN.MNU", kMainAfter);
  WriteFileBytes(board.board() + "/TAMBRIEL.NEW", "half");
}

void WriteJournal(const Board& board, const std::vector<uint8_t>& bytes) {
  WriteFileBytes(board.board() + "/TAMBRIEL.JNL", std::string(bytes.begin(), bytes.end()));
}

class UnfinishedCommit : public testing::TestWithParam<std::string> {};

TEST_P(UnfinishedCommit, NextRunPutsTheBoardBackAndSaysSo) {
  Board board;
  MakeBoard(board);
  const auto before = SnapshotTree(board.board());
  const Journal journal = CompressJournal(board);
  BreakOffCommit(board);
  WriteJournal(board, EncodeJournal(journal));

  ToolResult result = board.Run({GetParam()});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kUndone + "\n")) << result.screen;
  // Everything else the switch does happens in the work folder.
  auto after = SnapshotTree(board.board());
  std::erase_if(after, [](const auto& f) { return f.first == "FILECFG.OLD"; });
  EXPECT_EQ(after, before);
}

// Recovery comes before the switch is looked at, so even the usage screen
// puts the board back.
INSTANTIATE_TEST_SUITE_P(Switches, UnfinishedCommit, testing::Values("/L", "/O", "/X"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param.substr(1);
                         });

TEST(UnfinishedCommit, MenuFileRemovedSinceIsPassedOver) {
  Board board;
  MakeBoard(board);
  const Journal journal = CompressJournal(board);
  const std::string filecfg = board.Filecfg();
  BreakOffCommit(board);
  WriteJournal(board, EncodeJournal(journal));
  ::unlink((board.menus() + "/FILES.MNU").c_str());

  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), MenuFileBytes(kMain));
  EXPECT_EQ(ListNames(board.board()), (std::vector<std::string>{"FILECFG.DAT", "MENUS",
                                                                "QUICKCFG.DAT"}));
}

// Another run holds the board: its commit may be in progress, so its
// journal is its own business.
TEST(UnfinishedCommit, LeftAloneWhileAnotherRunHoldsTheLock) {
  Board board;
  MakeBoard(board);
  const Journal journal = CompressJournal(board);
  BreakOffCommit(board);
  WriteJournal(board, EncodeJournal(journal));
  WriteFileBytes(board.board() + "/TAMBRIEL.LCK", std::to_string(::getpid()) + "\r\n");
  const auto before = SnapshotTree(board.board());

  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(result.screen.find(kUndone), std::string::npos);
  EXPECT_EQ(SnapshotTree(board.board()), before);
}

struct Damage {
  std::string label;
  void (*apply)(std::vector<uint8_t>&);
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.label; }

class DamagedJournal : public testing::TestWithParam<Damage> {};

// The journal would put back another board than this one, were it read.
TEST_P(DamagedJournal, IsRemovedAndTheBoardLeftAsItIs) {
  Board board;
  MakeBoard(board);
  Journal other = CompressJournal(board);
  other.filecfg = Bytes(FilecfgBytes({"Not", "This", "Board"}));
  std::vector<uint8_t> bytes = EncodeJournal(other);
  GetParam().apply(bytes);
  WriteJournal(board, bytes);
  auto before = SnapshotTree(board.board());
  std::erase_if(before, [](const auto& f) { return f.first == "TAMBRIEL.JNL"; });

  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kRemoved + "\n")) << result.screen;
  EXPECT_EQ(SnapshotTree(board.board()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, DamagedJournal,
    testing::Values(Damage{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }},
                    Damage{"CutInHalf", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
                    Damage{"LastByteMissing", [](std::vector<uint8_t>& b) { b.pop_back(); }},
                    Damage{"ByteChanged", [](std::vector<uint8_t>& b) { b[b.size() / 3] ^= 1; }},
                    Damage{"ByteAdded", [](std::vector<uint8_t>& b) { b.push_back(0); }},
                    Damage{"NotAJournal",
                           [](std::vector<uint8_t>& b) { b.assign(300, 'x'); }}),
    [](const testing::TestParamInfo<Damage>& p) { return p.param.label; });

}  // namespace
