// One run at a time on a board: a run that may change it holds TAMBRIEL.LCK
// in the board folder; another such run meanwhile is refused and changes
// nothing; a lock whose run is gone is taken over; /L takes none.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/board.h"

namespace {

void MakeBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}}));
  board.WriteMenu("MAIN.MNU", {"/F=2", "/F=5", "/F=9"});
}

std::string LockPath(const Board& board) { return board.board() + "/TAMBRIEL.LCK"; }

void WriteLock(const Board& board, const std::string& content) {
  WriteFileBytes(LockPath(board), content);
}

std::string PidText(pid_t pid) { return std::to_string(static_cast<long>(pid)) + "\r\n"; }

// The id of a process that has ended.
pid_t GonePid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// The screen's text with the row breaks (and the blanks the transcript
// drops at them) taken out, so a long host path reads whole.
std::string Unwrapped(std::string text) {
  std::erase(text, '\n');
  std::erase(text, ' ');
  return text;
}

// What a compress makes of the board when no lock is in the way.
std::string CompressedFilecfg() {
  Board board;
  MakeBoard(board);
  EXPECT_EQ(board.Run({"/C"}).exit_code, 0);
  return board.Filecfg();
}

class LockedBoard : public testing::TestWithParam<std::string> {};

// The test's own process stands for a run that is still working.
TEST_P(LockedBoard, RunThatMayChangeTheBoardIsRefusedAndChangesNothing) {
  Board board;
  MakeBoard(board);
  ASSERT_EQ(board.Run({"/O"}).exit_code, 0);  // so /I has its work files
  WriteLock(board, PidText(::getpid()));
  const auto before = SnapshotTree(board.root());

  ToolResult result = board.Run({GetParam()});
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_NE(result.screen.find("Another TAMBRIEL Run (Process " + std::to_string(::getpid()) +
                               ") Is Working On This Board"),
            std::string::npos)
      << result.screen;
  EXPECT_NE(Unwrapped(result.screen).find(Unwrapped("Its Lock File Is " + LockPath(board))),
            std::string::npos)
      << result.screen;
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Switches, LockedBoard, testing::Values("/C", "/O", "/I"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param.substr(1);
                         });

struct StaleLock {
  std::string label;
  std::string (*content)();
};

void PrintTo(const StaleLock& c, std::ostream* os) { *os << c.label; }

class StaleLockedBoard : public testing::TestWithParam<StaleLock> {};

// A run that died left its lock: the next run takes it over, does its work
// and gives the lock up at its end.
TEST_P(StaleLockedBoard, IsTakenOver) {
  Board board;
  MakeBoard(board);
  WriteLock(board, GetParam().content());
  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(board.Filecfg(), CompressedFilecfg());
  EXPECT_FALSE(FileExists(LockPath(board)));
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, StaleLockedBoard,
    testing::Values(StaleLock{"HolderGone", [] { return PidText(GonePid()); }},
                    // Its run died between making the lock and writing it.
                    StaleLock{"Empty", [] { return std::string(); }},
                    StaleLock{"NoNumber", [] { return std::string("garbage\r\n"); }}),
    [](const testing::TestParamInfo<StaleLock>& p) { return p.param.label; });

// A listing changes nothing, so it neither waits for the lock nor takes it.
TEST(BoardLock, ListingRunsWhileAnotherRunHoldsTheLock) {
  Board board;
  MakeBoard(board);
  const std::string lock = PidText(::getpid());
  WriteLock(board, lock);
  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(FileExists(board.work() + "/FILECFG.LST"));
  EXPECT_EQ(ReadFileBytes(LockPath(board)), lock);
}

TEST(BoardLock, EveryEndingGivesTheLockUp) {
  Board board;
  MakeBoard(board);
  EXPECT_EQ(board.Run({"/O"}).exit_code, 0);
  EXPECT_FALSE(FileExists(LockPath(board)));
  // An import whose index names an area the board lacks restores and ends
  // with 100.
  WriteFileBytes(board.work() + "/FILECFG.IDX", "No such area\r\n");
  EXPECT_EQ(board.Run({"/I"}).exit_code, 100);
  EXPECT_FALSE(FileExists(LockPath(board)));
}

}  // namespace
