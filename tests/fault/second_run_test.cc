// A second run while a first is in the middle of its commit: strace holds
// the first back just before it replaces FILECFG.DAT, with its journal and
// rebuilt file already in the board folder, and the second run starts then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fault/fault_board.h"
#include "fault/traced_run.h"
#include "support/process.h"

namespace {

constexpr auto kFirstRunPause = std::chrono::milliseconds(2000);

// Waits for the first run to have made its journal, so it is at the rename.
bool ReachesCommit(const Board& board) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    if (FileExists(board.board() + "/TAMBRIEL.JNL")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct SecondRun {
  std::string args;
  int exit_code;
};

void PrintTo(const SecondRun& c, std::ostream* os) { *os << c.args; }

class DuringACommit : public testing::TestWithParam<SecondRun> {};

TEST_P(DuringACommit, SecondRunLeavesTheFirstToFinish) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  const Scenario& s = CompressScenario();
  Board board;
  LayOut(board, s.before);
  const std::string pause =
      "inject=rename:delay_enter=" +
      std::to_string(std::chrono::microseconds(kFirstRunPause).count()) + ":when=1";
  auto first = std::async(std::launch::async,
                          [&] { return RunTraced(board, {"-e", "trace=rename", "-e", pause},
                                                 s.args); });
  ASSERT_TRUE(ReachesCommit(board)) << "the first run never reached its commit";
  const BoardState mid_commit = StateOf(board);

  const ToolResult second = board.Run({GetParam().args});
  EXPECT_EQ(second.exit_code, GetParam().exit_code) << second.screen;
  if (second.exit_code == 100) {
    EXPECT_NE(second.screen.find("Another TAMBRIEL Run"), std::string::npos) << second.screen;
  }
  // Neither put back nor removed what the first run is working on.
  EXPECT_EQ(StateOf(board), mid_commit);
  EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.JNL"));
  EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.NEW"));

  const ToolResult done = first.get();
  EXPECT_EQ(done.exit_code, 0) << done.screen;
  EXPECT_EQ(Classify(s, StateOf(board)), Outcome::kComplete);
  EXPECT_TRUE(LeftoverFiles(board).empty());
}

INSTANTIATE_TEST_SUITE_P(Switches, DuringACommit,
                         testing::Values(SecondRun{"/C", 100}, SecondRun{"/O", 100},
                                         SecondRun{"/I", 100}, SecondRun{"/L", 0}),
                         [](const testing::TestParamInfo<SecondRun>& p) {
                           return p.param.args.substr(1);
                         });

// Two runs that found the same dead lock may both take it over, and the
// later one wins.  Here the other run's takeover comes while this one
// exports (strace holds it at its first write after the lock's own):
// this run must notice before its commit, change nothing, and leave the
// other run's lock where it is.
TEST(LockTakenOver, RunThatLostItsLockChangesNothing) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  const Scenario& s = CompressScenario();
  Board board;
  LayOut(board, s.before);
  const std::string lock = board.board() + "/TAMBRIEL.LCK";
  const std::string pause =
      "inject=pwrite64:delay_enter=" +
      std::to_string(std::chrono::microseconds(kFirstRunPause).count()) + ":when=2";
  auto run = std::async(std::launch::async, [&] {
    return RunTraced(board, {"-e", "trace=pwrite64", "-e", pause}, s.args);
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FileExists(board.board() + "/FILECFG.OLD") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string other = std::to_string(::getpid()) + "\r\n";
  WriteFileBytes(lock, other);

  const ToolResult lost = run.get();
  EXPECT_EQ(lost.exit_code, 100) << lost.screen;
  EXPECT_NE(lost.screen.find("Has Taken Over The Lock File"), std::string::npos) << lost.screen;
  EXPECT_EQ(Classify(s, StateOf(board)), Outcome::kOriginal);
  EXPECT_EQ(ReadFileBytes(lock), other);
  EXPECT_EQ(LeftoverFiles(board), std::vector<std::string>{"TAMBRIEL.LCK"});
}

}  // namespace
