// The lock is given up on every ending, also when the ending comes while
// the lock itself is being made.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <csignal>
#include <string>

#include "console/console.h"
#include "dos/disk.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "driver/run_program.h"
#include "driver/run_state.h"
#include "support/board.h"

namespace {

bool IsLock(const std::string& path) { return HostBaseName(path) == "TAMBRIEL.LCK"; }

// Does something to the run at the moment it makes its lock.
class LockMakingDisk : public RealDisk {
 public:
  enum class Trouble { kCtrlC, kDiskFull };
  explicit LockMakingDisk(Trouble trouble) : trouble_(trouble) {}

  int Open(const std::string& path, int flags, int* fd) override {
    int err = RealDisk::Open(path, flags, fd);
    if (err == 0 && IsLock(path) && (flags & O_CREAT)) {
      lock_fd_ = *fd;
      if (trouble_ == Trouble::kCtrlC) RaiseInterruptForTest(SIGINT);
    }
    return err;
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    if (fd == lock_fd_ && trouble_ == Trouble::kDiskFull) {
      *put = 0;
      return ENOSPC;
    }
    return RealDisk::WriteAt(fd, buf, n, offset, put);
  }

 private:
  Trouble trouble_;
  int lock_fd_ = -1;
};

struct Case {
  std::string label;
  LockMakingDisk::Trouble trouble;
  int exit_code;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class LockBeingMade : public testing::TestWithParam<Case> {
 protected:
  void TearDown() override { ResetInterruptForTest(); }
};

TEST_P(LockBeingMade, EndingThenLeavesNoLock) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg({"Games"});
  const auto before = board.Filecfg();

  Environment env{board.Env()};
  LockMakingDisk disk(GetParam().trouble);
  Dos dos(disk, DriveMap::FromEnvironment(env), board.work());
  Console console(ConsoleOptions{});
  RunState run(dos, console, env);
  EXPECT_EQ(RunProgram(run, {"/O"}), GetParam().exit_code);
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.LCK"));
  EXPECT_EQ(board.Filecfg(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LockBeingMade,
    testing::Values(Case{"CtrlC", LockMakingDisk::Trouble::kCtrlC, 255},
                    Case{"DiskFull", LockMakingDisk::Trouble::kDiskFull, 101}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.label; });

}  // namespace
