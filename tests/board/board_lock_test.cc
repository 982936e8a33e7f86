// The board's lock is the kernel's lock on TAMBRIEL.LCK: held by one open
// file at a time, gone with the process that held it, whatever the file
// says.  It is given up on every ending, also when the ending comes while
// the lock itself is being made or given up; and a run removes only a lock
// file that is still the one it holds.
#include "board/board_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "support/interrupts.h"
#include "driver/run_program.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

constexpr char kLockName[] = "TAMBRIEL.LCK";

bool IsLock(const CallInfo& call) {
  const std::string suffix = std::string("/") + kLockName;
  return call.path.size() > suffix.size() &&
         call.path.compare(call.path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// What a run of this process writes in the lock it holds.
std::string OwnLockText() { return std::to_string(::getpid()) + " " + HostName() + "\r\n"; }

enum class Trouble {
  kCtrlCWhileMade,     // Ctrl-C as the lock is created
  kDiskFullWhileMade,  // no room for the process id
  kBoth,
  kCtrlCWhileGivenUp,  // Ctrl-C as the lock file is removed
};

// Does something to the run at the moment it makes, or gives up, its lock.
void MakeTrouble(FakeDisk& disk, Trouble trouble) {
  disk.hook = [trouble](const CallInfo& call) {
    if (!IsLock(call)) return Action::Pass();
    const bool creating = call.call == Call::kOpen && call.flags.create;
    if (creating && (trouble == Trouble::kCtrlCWhileMade || trouble == Trouble::kBoth)) {
      test::RaiseInterrupt(SIGINT);
    }
    if (call.call == Call::kUnlink && trouble == Trouble::kCtrlCWhileGivenUp) {
      test::RaiseInterrupt(SIGINT);
    }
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
  void TearDown() override { test::ForgetInterrupt(); }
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
  EXPECT_EQ(RunProgram(dos, console, env, {"/O"}).exit_code, GetParam().exit_code);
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
  void TearDown() override { test::ForgetInterrupt(); }

  bool LockLeft() const { return FileExists(lock_.str()); }
  std::string LockText() const { return ReadFileBytes(lock_.str()); }

  // Takes a lock that must be free.
  void MustTake(BoardLock& lock) {
    LockHolder holder;
    Result<bool> taken = lock.Take(&holder);
    ASSERT_TRUE(IsOk(taken));
    ASSERT_TRUE(*taken);
    ASSERT_TRUE(lock.held());
  }

  TempDir dir_;
  HostPath board_{dir_.Sub("BBS")};
  HostPath lock_{board_.Join(kLockName)};
  FakeDisk disk_;
  Dos dos_{disk_, DriveMap{}, board_};
};

struct EndingCase {
  std::string label;
  Trouble trouble;
  bool take_fails;    // with 101, the lock's write
  int thrown;         // the signal the run's next operation ends it with, or 0
  int pending_after;  // the signal still waiting once the lock has gone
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
    LockHolder holder;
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
      EXPECT_TRUE(FailsWith(taken, doserr::kDiskWrite, Op::kWrite));
      EXPECT_EQ(taken.status().host_path(), lock_);
    } else {
      ASSERT_TRUE(IsOk(taken));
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

// Two runs in one process are two open files of TAMBRIEL.LCK: while the
// first holds the lock the second is refused, told who holds it, and
// changes nothing; once the first gives it up the second takes it.
TEST_F(LockTest, SecondLockIsRefusedWhileTheFirstHoldsIt) {
  BoardLock first(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(first));
  const std::string text = LockText();
  EXPECT_EQ(text, OwnLockText());
  {
    BoardLock second(dos_, lock_);
    LockHolder holder;
    Result<bool> taken = second.Take(&holder);
    ASSERT_TRUE(IsOk(taken));
    EXPECT_FALSE(*taken);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(holder.pid, static_cast<long>(::getpid()));
    EXPECT_EQ(holder.host, HostName());

    LockHolder other;
    Result<bool> busy = BoardLock::HeldByAnother(dos_, lock_, &other);
    ASSERT_TRUE(IsOk(busy));
    EXPECT_TRUE(*busy);
    EXPECT_EQ(other.pid, holder.pid);
    EXPECT_EQ(other.host, holder.host);
  }
  // The refused one gave up nothing that was not its own.
  EXPECT_TRUE(first.held());
  EXPECT_EQ(LockText(), text);

  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(LockLeft());
  BoardLock second(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(second));
  EXPECT_EQ(LockText(), OwnLockText());
  second.Release();
  EXPECT_FALSE(LockLeft());
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

// Who holds a lock is read from its file for the message of the run that
// is refused; a file that does not say (its holder is between making it
// and writing it) gives no process and no host.
TEST_F(LockTest, HolderIsAsTheFileSaysIt) {
  struct Case {
    const char* says;
    long pid;
    const char* host;
  };
  const Case cases[] = {
      {"4242 sysop-pc\r\n", 4242, "sysop-pc"},
      {"4242 sysop-pc", 4242, "sysop-pc"},
      {"4242\r\n", 4242, ""},
      {"", 0, ""},
  };
  BoardLock first(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(first));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The same file, rewritten: the lock stays with the first.
    WriteFileBytes(lock_.str(), c.says);
    BoardLock second(dos_, lock_);
    LockHolder holder;
    Result<bool> taken = second.Take(&holder);
    ASSERT_TRUE(IsOk(taken));
    EXPECT_FALSE(*taken);
    EXPECT_EQ(holder.pid, c.pid);
    EXPECT_EQ(holder.host, c.host);
    EXPECT_EQ(LockText(), c.says);
  }
}

// A lock file that nobody holds is what a run that ended left: whatever it
// says, it is taken as it is and says who holds it now, to the byte.
TEST_F(LockTest, LockFileLeftBehindIsTaken) {
  const std::string cases[] = {
      "4242 sysop-pc\r\n",  // a run on another host
      OwnLockText(),        // a run of a process that had this one's id
      std::string(1000, 'x'),
      "",
  };
  for (const std::string& left : cases) {
    SCOPED_TRACE(left.substr(0, 20));
    WriteFileBytes(lock_.str(), left);
    {
      BoardLock lock(dos_, lock_);
      ASSERT_NO_FATAL_FAILURE(MustTake(lock));
      EXPECT_EQ(LockText(), OwnLockText());
    }
    EXPECT_FALSE(LockLeft());
  }
}

// A run that is killed holding the lock leaves its file, but the kernel
// gives its lock up: the next run is refused while it lives and takes the
// lock once it has gone.
TEST_F(LockTest, LockOfAKilledRunIsTakenOnceItHasGone) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    RealDisk disk;
    Dos dos(disk, DriveMap{}, board_);
    BoardLock lock(dos, lock_);
    LockHolder holder;
    Result<bool> taken = lock.Take(&holder);
    const char said = taken.ok() && *taken ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  // The child goes however the test ends.
  struct Reaper {
    pid_t pid;
    void Kill() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      pid = 0;
    }
    ~Reaper() { Kill(); }
  } reaper{child};
  ::close(ready[1]);
  char said = 0;
  const ssize_t got = ::read(ready[0], &said, 1);
  ::close(ready[0]);
  ASSERT_EQ(got, 1);
  ASSERT_EQ(said, 'y');

  {
    BoardLock lock(dos_, lock_);
    LockHolder holder;
    Result<bool> taken = lock.Take(&holder);
    EXPECT_TRUE(IsOk(taken));
    EXPECT_FALSE(taken.ok() && *taken);
    EXPECT_EQ(holder.pid, static_cast<long>(child));
    EXPECT_EQ(holder.host, HostName());
  }
  reaper.Kill();
  ASSERT_TRUE(LockLeft());

  BoardLock lock(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(lock));
  EXPECT_EQ(LockText(), OwnLockText());
}

// A link in the lock's place is not followed: the take fails, the file it
// points at is neither made nor written, and the link stays.
TEST_F(LockTest, LinkInTheLockPlaceIsRefused) {
  struct Case {
    const char* label;
    bool target_there;
  };
  const Case cases[] = {{"ToAFile", true}, {"ToNothing", false}};
  const std::string target = dir_.Sub("elsewhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.target_there) WriteFileBytes(target, "keep me\r\n");
    ASSERT_EQ(::symlink(target.c_str(), lock_.c_str()), 0);
    {
      BoardLock lock(dos_, lock_);
      LockHolder holder;
      Result<bool> taken = lock.Take(&holder);
      EXPECT_TRUE(FailsWith(taken, doserr::FromErrno(Errno(ELOOP)), Op::kCreate));
      EXPECT_EQ(taken.status().host_path(), lock_);
      EXPECT_FALSE(lock.held());

      LockHolder other;
      EXPECT_FALSE(BoardLock::HeldByAnother(dos_, lock_, &other).ok());
    }
    struct stat st;
    ASSERT_EQ(::lstat(lock_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    if (c.target_there) {
      EXPECT_EQ(ReadFileBytes(target), "keep me\r\n");
    } else {
      EXPECT_FALSE(FileExists(target));
    }
    ASSERT_EQ(::unlink(lock_.c_str()), 0);
    ::unlink(target.c_str());
  }
}

// Before the board is changed: is the file in the lock's place still the
// one this run holds the lock on?  What it says does not matter; one that
// was removed or replaced is not, is no longer held, and is not this run's
// to remove at its end.  Another run may take a file put in its place.
TEST_F(LockTest, StillOursSaysWhetherThePathStillNamesTheLockedFile) {
  enum class Change { kNone, kRewritten, kRemoved, kReplaced, kMadeAgain };
  struct Case {
    const char* label;
    Change change;
    bool ours;
  };
  const Case cases[] = {
      {"Unchanged", Change::kNone, true},
      {"RewrittenInPlace", Change::kRewritten, true},
      {"Removed", Change::kRemoved, false},
      {"Replaced", Change::kReplaced, false},
      {"RemovedAndMadeAgain", Change::kMadeAgain, false},
  };
  const std::string other = "1 another-host\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      BoardLock lock(dos_, lock_);
      ASSERT_NO_FATAL_FAILURE(MustTake(lock));
      switch (c.change) {
        case Change::kNone:
          break;
        case Change::kRewritten:
          WriteFileBytes(lock_.str(), other);
          break;
        case Change::kRemoved:
          ASSERT_EQ(::unlink(lock_.c_str()), 0);
          break;
        case Change::kReplaced:
          WriteFileBytes(board_.Join("NEW.LCK").str(), other);
          ASSERT_EQ(::rename(board_.Join("NEW.LCK").c_str(), lock_.c_str()), 0);
          break;
        case Change::kMadeAgain:
          ASSERT_EQ(::unlink(lock_.c_str()), 0);
          WriteFileBytes(lock_.str(), other);
          break;
      }

      Result<bool> ours = lock.StillOurs();
      ASSERT_TRUE(IsOk(ours));
      EXPECT_EQ(*ours, c.ours);
      EXPECT_EQ(lock.held(), c.ours);
      if (!c.ours && LockLeft()) {
        // The file in its place is nobody's: another run takes it.
        BoardLock next(dos_, lock_);
        LockHolder holder;
        Result<bool> taken = next.Take(&holder);
        ASSERT_TRUE(IsOk(taken));
        EXPECT_TRUE(*taken);
        next.Release();
        WriteFileBytes(lock_.str(), other);
      }
    }
    // The ending removes the lock only when it was still this run's.
    if (c.ours || c.change == Change::kRemoved) {
      EXPECT_FALSE(LockLeft());
    } else {
      EXPECT_EQ(LockText(), other);
      ASSERT_EQ(::unlink(lock_.c_str()), 0);
    }
  }
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

// The lock file removed, or another put in its place, between the open
// and the lock: the lock taken is on a file that no longer has the name,
// which would let a second run take the file that has it and work beside
// this one.  Take tries again, and holds the lock on the file the name
// gives.
TEST_F(LockTest, TakeHoldsTheLockOnTheFileTheNameGives) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    bool done = false;
    disk_.hook = [&](const CallInfo& call) {
      if (!done && call.call == Call::kLock && IsLock(call)) {
        done = true;
        EXPECT_EQ(::unlink(lock_.c_str()), 0);
        if (replaced) WriteFileBytes(lock_.str(), "1 another-host\r\n");
      }
      return Action::Pass();
    };
    BoardLock lock(dos_, lock_);
    ASSERT_NO_FATAL_FAILURE(MustTake(lock));
    ASSERT_TRUE(done);
    disk_.hook = nullptr;
    LockHolder holder;
    Result<bool> busy = BoardLock::HeldByAnother(dos_, lock_, &holder);
    ASSERT_TRUE(IsOk(busy));
    EXPECT_TRUE(*busy) << "the file under the lock's name is nobody's";
    EXPECT_EQ(LockText(), OwnLockText());
    lock.Release();
    EXPECT_FALSE(LockLeft());
  }
}

// Release removes the lock file only while it is the file this run holds
// the lock on: one put in its place since (another run's, which took the
// board once this one's was gone) stays.
TEST_F(LockTest, ReleaseRemovesOnlyItsOwnLockFile) {
  const std::string other = "1 another-host\r\n";
  BoardLock lock(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(lock));
  WriteFileBytes(board_.Join("NEW.LCK").str(), other);
  ASSERT_EQ(::rename(board_.Join("NEW.LCK").c_str(), lock_.c_str()), 0);

  lock.Release();

  EXPECT_FALSE(lock.held());
  ASSERT_TRUE(LockLeft());
  EXPECT_EQ(LockText(), other);
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

// Something that is no file in the lock's place (a FIFO, which a plain
// open would wait on) refuses the run, naming it, and stays.
TEST_F(LockTest, FifoInTheLockPlaceIsRefused) {
  ASSERT_EQ(::mkfifo(lock_.c_str(), 0644), 0);
  BoardLock lock(dos_, lock_);
  LockHolder holder;
  Result<bool> taken = lock.Take(&holder);
  EXPECT_TRUE(FailsWith(taken, StatusKind::kRefused, Op::kOpen));
  EXPECT_EQ(taken.status().host_path(), lock_);
  EXPECT_FALSE(lock.held());
  struct stat st;
  ASSERT_EQ(::lstat(lock_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  ::unlink(lock_.c_str());
}

// Asking whether another run holds the board makes, takes and changes
// nothing: not with no lock file, nor with one that nobody holds.
TEST_F(LockTest, HeldByAnotherChangesNothing) {
  disk_.recording = true;
  LockHolder holder;
  Result<bool> none = BoardLock::HeldByAnother(dos_, lock_, &holder);
  ASSERT_TRUE(IsOk(none));
  EXPECT_FALSE(*none);
  EXPECT_EQ(ListNames(board_.str()), std::vector<std::string>{});

  WriteFileBytes(lock_.str(), "4242 sysop-pc\r\n");
  Result<bool> left = BoardLock::HeldByAnother(dos_, lock_, &holder);
  ASSERT_TRUE(IsOk(left));
  EXPECT_FALSE(*left);
  EXPECT_EQ(LockText(), "4242 sysop-pc\r\n");

  for (const CallInfo& call : disk_.log) {
    EXPECT_FALSE(call.call == Call::kOpen && (call.flags.create || call.flags.write))
        << call.Describe();
    EXPECT_NE(call.call, Call::kWriteAt) << call.Describe();
    EXPECT_NE(call.call, Call::kTruncate) << call.Describe();
    EXPECT_NE(call.call, Call::kUnlink) << call.Describe();
  }
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);

  // Nor is the lock it looked at taken by the look.
  BoardLock lock(dos_, lock_);
  ASSERT_NO_FATAL_FAILURE(MustTake(lock));
}

}  // namespace
