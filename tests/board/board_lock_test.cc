// The lock is given up on every ending, also when the ending comes while
// the lock itself is being made or given up; and a run gives up only a lock
// that is still its own.
#include "board/board_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "driver/run_program.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

constexpr char kLockName[] = "TAMBRIEL.LCK";

bool IsLock(const CallInfo& call) {
  const std::string suffix = std::string("/") + kLockName;
  return call.path.size() > suffix.size() &&
         call.path.compare(call.path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string OwnLockText() { return std::to_string(::getpid()) + "\r\n"; }

enum class Trouble {
  kCtrlCWhileMade,     // Ctrl-C as the lock is created
  kDiskFullWhileMade,  // no room for the process id
  kBoth,
  kCtrlCWhileGivenUp,  // Ctrl-C as the lock is read to be given up
};

// Does something to the run at the moment it makes, or gives up, its lock.
void MakeTrouble(FakeDisk& disk, Trouble trouble) {
  disk.hook = [trouble](const CallInfo& call) {
    if (!IsLock(call)) return Action::Pass();
    const bool creating = call.call == Call::kOpen && (call.flags & O_CREAT) != 0;
    const bool reading = call.call == Call::kOpen && (call.flags & O_CREAT) == 0;
    if (creating && (trouble == Trouble::kCtrlCWhileMade || trouble == Trouble::kBoth)) {
      RaiseInterruptForTest(SIGINT);
    }
    if (reading && trouble == Trouble::kCtrlCWhileGivenUp) RaiseInterruptForTest(SIGINT);
    if (call.call == Call::kWriteAt &&
        (trouble == Trouble::kDiskFullWhileMade || trouble == Trouble::kBoth)) {
      return Action::Fail(ENOSPC);
    }
    return Action::Pass();
  };
}

// ---------------------------------------------------------------- whole runs

struct RunCase {
  std::string label;
  Trouble trouble;
  int exit_code;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class LockBeingMade : public testing::TestWithParam<RunCase> {
 protected:
  void TearDown() override { ResetInterruptForTest(); }
};

TEST_P(LockBeingMade, EndingThenLeavesNoLock) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg({"Games"});
  const auto before = board.Filecfg();

  Environment env{board.Env()};
  FakeDisk disk;
  MakeTrouble(disk, GetParam().trouble);
  const HostPath work(board.work());
  Dos dos(disk, DriveMap::FromEnvironment(env, work), work);
  Console console(ConsoleOptions{});
  EXPECT_EQ(RunProgram(dos, console, env, {"/O"}), GetParam().exit_code);
  EXPECT_FALSE(FileExists(board.board() + "/" + kLockName));
  EXPECT_EQ(board.Filecfg(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LockBeingMade,
    testing::Values(RunCase{"CtrlC", Trouble::kCtrlCWhileMade, 255},
                    RunCase{"DiskFull", Trouble::kDiskFullWhileMade, 101}),
    [](const testing::TestParamInfo<RunCase>& p) { return p.param.label; });

// ---------------------------------------------------------------- the lock alone

class LockTest : public testing::Test {
 protected:
  LockTest() { MakeDir(board_.str()); }
  void TearDown() override { ResetInterruptForTest(); }

  bool LockLeft() const { return FileExists(lock_.str()); }
  std::string LockText() const { return ReadFileBytes(lock_.str()); }

  TempDir dir_;
  HostPath board_{dir_.Sub("BBS")};
  HostPath lock_{board_.Join(kLockName)};
  FakeDisk disk_;
  Dos dos_{disk_, DriveMap{}, board_};
};

struct EndingCase {
  std::string label;
  Trouble trouble;
  bool take_fails;        // with 101, the lock's write
  int thrown;             // the signal the run's next operation ends it with, or 0
  int pending_after;      // the signal still waiting once the lock has gone
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.label; }

class LockEnding : public LockTest, public testing::WithParamInterface<EndingCase> {};

// The run holds the lock in a scope of its own, as a run does: a failed
// take ends it at once, a good one goes on to its next file operation,
// where a Ctrl-C that waited for the lock ends it.
TEST_P(LockEnding, LeavesNoLock) {
  const EndingCase& c = GetParam();
  MakeTrouble(disk_, c.trouble);
  auto run = [&] {
    BoardLock lock(dos_, lock_);
    long holder = -1;
    std::optional<Result<bool>> took;
    try {
      took.emplace(lock.Take(&holder));
    } catch (const Interrupted&) {
      ADD_FAILURE() << "Ctrl-C broke into the making of the lock";
      throw;
    }
    Result<bool>& taken = *took;
    // Noted as held before it is written, so that the ending removes it.
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(LockLeft());
    if (c.take_fails) {
      ASSERT_FALSE(taken.ok());
      EXPECT_EQ(taken.status().error(), doserr::kDiskWrite);
      EXPECT_EQ(taken.status().op(), Op::kWrite);
      EXPECT_EQ(taken.status().host_path(), lock_);
    } else {
      ASSERT_TRUE(taken.ok());
      EXPECT_TRUE(*taken);
      EXPECT_EQ(LockText(), OwnLockText());
    }
    // The lock is made with Ctrl-C held: it waits, and is not lost.
    const bool raised_while_made =
        c.trouble == Trouble::kCtrlCWhileMade || c.trouble == Trouble::kBoth;
    EXPECT_EQ(PendingSignal(), raised_while_made ? SIGINT : 0);
    if (!taken.ok()) return;
    (void)dos_.Stat(board_);
  };
  int thrown = 0;
  try {
    run();
  } catch (const Interrupted& interrupt) {
    thrown = interrupt.signal;
  }
  EXPECT_EQ(thrown, c.thrown);
  // Giving the lock up holds Ctrl-C too: one pressed meanwhile neither
  // breaks into it (out of a destructor) nor goes missing.
  EXPECT_EQ(PendingSignal(), c.pending_after);
  EXPECT_FALSE(LockLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LockEnding,
    testing::Values(EndingCase{"CtrlCWhileMade", Trouble::kCtrlCWhileMade, false, SIGINT, 0},
                    EndingCase{"DiskFullWhileMade", Trouble::kDiskFullWhileMade, true, 0, 0},
                    EndingCase{"CtrlCAndDiskFull", Trouble::kBoth, true, 0, SIGINT},
                    EndingCase{"CtrlCWhileGivenUp", Trouble::kCtrlCWhileGivenUp, false, 0, SIGINT}),
    [](const testing::TestParamInfo<EndingCase>& p) { return p.param.label; });

// The id of a process that has ended.
long GonePid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

// A lock found on the board: a live run's is refused and left as it is; a
// gone run's is taken over.
TEST_F(LockTest, TakeRefusesALiveHolderAndTakesOverFromAGoneOne) {
  const long live = static_cast<long>(::getppid());
  WriteFileBytes(lock_.str(), std::to_string(live) + "\r\n");
  {
    BoardLock lock(dos_, lock_);
    long holder = 0;
    Result<bool> taken = lock.Take(&holder);
    ASSERT_TRUE(taken.ok());
    EXPECT_FALSE(*taken);
    EXPECT_EQ(holder, live);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_EQ(LockText(), std::to_string(live) + "\r\n");

  WriteFileBytes(lock_.str(), std::to_string(GonePid()) + "\r\n");
  {
    BoardLock lock(dos_, lock_);
    long holder = 0;
    Result<bool> taken = lock.Take(&holder);
    ASSERT_TRUE(taken.ok());
    EXPECT_TRUE(*taken);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(LockText(), OwnLockText());
  }
  EXPECT_FALSE(LockLeft());
}

// Before the board changes: is the lock this run took still its own?  One
// that another run has taken over, or that has gone, is not, and is not
// this run's to remove at its end.
TEST_F(LockTest, StillOursSaysWhoseTheLockIsNow) {
  struct Case {
    const char* label;
    std::optional<std::string> lock_becomes;  // nullopt: removed
    bool ours;
    long holder;
  };
  const Case cases[] = {
      {"Unchanged", OwnLockText(), true, static_cast<long>(::getpid())},
      {"TakenOver", "1\r\n", false, 1},
      {"Removed", std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      BoardLock lock(dos_, lock_);
      long holder = -1;
      Result<bool> taken = lock.Take(&holder);
      ASSERT_TRUE(taken.ok() && *taken);
      if (c.lock_becomes) {
        WriteFileBytes(lock_.str(), *c.lock_becomes);
      } else {
        ASSERT_EQ(::unlink(lock_.c_str()), 0);
      }

      Result<bool> ours = lock.StillOurs(&holder);
      ASSERT_TRUE(ours.ok());
      EXPECT_EQ(*ours, c.ours);
      EXPECT_EQ(holder, c.holder);
      EXPECT_EQ(lock.held(), c.ours);
    }
    // The ending removes the lock only when it was still this run's.
    if (c.ours || !c.lock_becomes) {
      EXPECT_FALSE(LockLeft());
    } else {
      EXPECT_EQ(LockText(), *c.lock_becomes);
      ASSERT_EQ(::unlink(lock_.c_str()), 0);
    }
  }
}

}  // namespace
