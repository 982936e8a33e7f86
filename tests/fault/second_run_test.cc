// A second run while a first is in the middle of its commit: strace holds
// the first back just before it replaces FILECFG.DAT, with its journal and
// rebuilt file already in the board folder, and the second run starts then.
// The first holds the kernel's lock on TAMBRIEL.LCK throughout, however its
// process is seen from the second: in the same process namespace or not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fault/fault_board.h"
#include "support/traced_run.h"
#include "support/process.h"

namespace {

constexpr auto kFirstRunPause = std::chrono::milliseconds(2000);

// Waits for the first run to have made its journal, so it is at the
// exchange that puts the new FILECFG.DAT in place.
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
  Prepare(board, s);
  const int commit = OrdinalOfCall(board, s.args, "renameat2", "TAMBRIEL.NEW");
  ASSERT_GT(commit, 0);
  const std::string pause = "inject=renameat2:delay_enter=" +
                            std::to_string(std::chrono::microseconds(kFirstRunPause).count()) +
                            ":when=" + std::to_string(commit);
  auto first = std::async(std::launch::async,
                          [&] { return RunTraced(board, {"-e", "trace=renameat2", "-e", pause},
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
                                         SecondRun{"/I", 100}, SecondRun{"/U", 100},
                                         SecondRun{"/L", 0}),
                         [](const testing::TestParamInfo<SecondRun>& p) {
                           return p.param.args.substr(1);
                         });

// A run in another process namespace (a container sharing the board) is a
// run all the same: its lock is the kernel's, whatever its process id means
// there.  The first run works here while the second starts in a namespace
// of its own, where the first's process id names no process at all.
TEST(LockAcrossNamespaces, ARunInAnotherPidNamespaceIsRefused) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  if (::geteuid() != 0) GTEST_SKIP() << "a process namespace of its own needs root";
  ProcessOptions probe;
  probe.argv = {"unshare", "--pid", "--fork", "true"};
  if (RunProcess(probe).exit_code != 0) GTEST_SKIP() << "unshare --pid cannot run here";
  const Scenario& s = CompressScenario();
  Board board;
  Prepare(board, s);
  const int commit = OrdinalOfCall(board, s.args, "renameat2", "TAMBRIEL.NEW");
  ASSERT_GT(commit, 0);
  const std::string pause = "inject=renameat2:delay_enter=" +
                            std::to_string(std::chrono::microseconds(kFirstRunPause).count()) +
                            ":when=" + std::to_string(commit);
  auto first = std::async(std::launch::async, [&] {
    return RunTraced(board, {"-e", "trace=renameat2", "-e", pause}, s.args);
  });
  ASSERT_TRUE(ReachesCommit(board)) << "the first run never reached its commit";
  const BoardState mid_commit = StateOf(board);

  for (const char* args : {"/C", "/O"}) {
    ProcessOptions o;
    o.argv = {"unshare", "--pid", "--fork", LinuxToolBinary(), args};
    o.cwd = board.work();
    o.env = board.Env();
    const ProcessResult second = RunProcess(o);
    EXPECT_EQ(second.exit_code, 100) << second.out;
    EXPECT_NE(second.out.find("Another TAMBRIEL Run"), std::string::npos) << second.out;
    EXPECT_EQ(StateOf(board), mid_commit);
  }
  EXPECT_EQ(first.get().exit_code, 0);
  EXPECT_EQ(Classify(s, StateOf(board)), Outcome::kComplete);
  EXPECT_TRUE(LeftoverFiles(board).empty());
}

// The lock file is removed while a run works, and another process makes a
// new one and takes its lock (strace holds the run at a write of its
// export meanwhile): the run's lock speaks for the board no more, so it
// must notice before its commit, change nothing, and leave the new lock
// where it is.
TEST(LockFileReplaced, RunThatLostItsLockChangesNothing) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  const Scenario& s = CompressScenario();
  Board board;
  Prepare(board, s);
  const std::string lock = board.board() + "/TAMBRIEL.LCK";
  const std::string pause =
      "inject=pwrite64:delay_enter=" +
      std::to_string(std::chrono::microseconds(kFirstRunPause).count()) + ":when=2";
  auto run = std::async(std::launch::async, [&] {
    return RunTraced(board, {"-e", "trace=pwrite64", "-e", pause}, s.args);
  });
  // The run has made its lock, and the backup it writes is there.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FileExists(board.board() + "/TAMBRIEL.$00") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  const std::string other = "4242 elsewhere\r\n";
  WriteFileBytes(lock, other);
  const int fd = ::open(lock.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &held), 0);

  const ToolResult lost = run.get();
  ::close(fd);
  EXPECT_EQ(lost.exit_code, 100) << lost.screen;
  EXPECT_NE(lost.screen.find("The Lock File Of This Run Has Been Removed Or Replaced"),
            std::string::npos)
      << lost.screen;
  EXPECT_EQ(Classify(s, StateOf(board)), Outcome::kOriginal);
  EXPECT_EQ(ReadFileBytes(lock), other);
  EXPECT_EQ(LeftoverFiles(board), std::vector<std::string>{"TAMBRIEL.LCK"});
}

}  // namespace
