// One run at a time on a board: a run that may change it holds the kernel's
// lock on TAMBRIEL.LCK in the board folder; another such run meanwhile is
// refused and changes nothing; a lock file that nobody holds is just used,
// whatever it says; /L takes no lock.
#include <fcntl.h>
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

// Stands for a run at work: the lock file, saying who holds it, and the
// kernel's lock on it, held by this test's process until it goes.
class HeldLock {
 public:
  HeldLock(const Board& board, const std::string& says) : HeldLock(LockPath(board), says) {}
  // Any file, held as a run holds the file it writes.
  HeldLock(const std::string& path, const std::string& says) {
    WriteFileBytes(path, says);
    fd_ = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The id of a process that has ended.
pid_t GonePid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// What a compress makes of the board when no lock is in the way.
std::string CompressedFilecfg() {
  Board board;
  MakeBoard(board);
  EXPECT_EQ(board.Run({"/C"}).exit_code, 0);
  return board.Filecfg();
}

class LockedBoard : public testing::TestWithParam<std::string> {};

TEST_P(LockedBoard, RunThatMayChangeTheBoardIsRefusedAndChangesNothing) {
  Board board;
  MakeBoard(board);
  // A compress to undo, then an export, so that /I has its work files.
  ASSERT_EQ(board.Run({"/C"}).exit_code, 0);
  ASSERT_EQ(board.Run({"/O"}).exit_code, 0);
  HeldLock other(board, "4242 sysop-pc\r\n");
  ASSERT_TRUE(other.held());
  const auto before = SnapshotTree(board.root());

  ToolResult result = board.Run({GetParam()});
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_NE(result.screen.find("Another TAMBRIEL Run (Process 4242 On sysop-pc) Is Working On "
                               "This Board"),
            std::string::npos)
      << result.screen;
  EXPECT_NE(result.screen.find("\nIts Lock File Is " + LockPath(board) + "\n"),
            std::string::npos)
      << result.screen;
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Switches, LockedBoard, testing::Values("/C", "/O", "/I", "/U"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param.substr(1);
                         });

// A lock file whose writer never said who it was: the refusal does without.
TEST(BoardLock, AHolderThatSaysNothingIsStillAHolder) {
  Board board;
  MakeBoard(board);
  HeldLock other(board, "");
  ASSERT_TRUE(other.held());
  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_NE(result.screen.find("Another TAMBRIEL Run Is Working On This Board"), std::string::npos)
      << result.screen;
}

struct StaleLock {
  std::string label;
  std::string (*content)();
};

void PrintTo(const StaleLock& c, std::ostream* os) { *os << c.label; }

class StaleLockedBoard : public testing::TestWithParam<StaleLock> {};

// A run that ended, however, left its lock file: nobody holds the lock on
// it, so the next run takes it, whatever the file says, does its work and
// gives the lock up at its end.
TEST_P(StaleLockedBoard, IsUsedAsItIs) {
  Board board;
  MakeBoard(board);
  WriteFileBytes(LockPath(board), GetParam().content());
  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(board.Filecfg(), CompressedFilecfg());
  EXPECT_FALSE(FileExists(LockPath(board)));
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, StaleLockedBoard,
    testing::Values(
        StaleLock{"HolderGone", [] { return std::to_string(GonePid()) + " here\r\n"; }},
        // After a reboot its process id may belong to a live process that is
        // no run of this program at all: this one.
        StaleLock{"ProcessIdReused", [] { return std::to_string(::getpid()) + " here\r\n"; }},
        StaleLock{"Empty", [] { return std::string(); }},
        StaleLock{"NoNumber", [] { return std::string("garbage\r\n"); }}),
    [](const testing::TestParamInfo<StaleLock>& p) { return p.param.label; });

// A run killed while it wrote a work file leaves its replacement in the
// start folder; the next run that may change the board removes it, but
// not one that a run at work there holds, nor any other file.
TEST(BoardLock, AKilledRunsReplacementInTheStartFolderIsRemoved) {
  Board board;
  MakeBoard(board);
  WriteFileBytes(board.work() + "/TAMBRIEL.$00", "half an index");
  WriteFileBytes(board.work() + "/TAMBRIEL.TXT", "the operator's");
  HeldLock writing(board.work() + "/TAMBRIEL.$01", "being written");
  ASSERT_TRUE(writing.held());
  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(board.Filecfg(), CompressedFilecfg());
  EXPECT_FALSE(FileExists(board.work() + "/TAMBRIEL.$00"));
  EXPECT_EQ(ReadFileBytes(board.work() + "/TAMBRIEL.$01"), "being written");
  EXPECT_EQ(ReadFileBytes(board.work() + "/TAMBRIEL.TXT"), "the operator's");
}

// A link in the lock's place is no lock file of this program's: it is not
// followed, so whatever it points at is never written.
TEST(BoardLock, ALinkInTheLocksPlaceIsNotWrittenThrough) {
  Board board;
  MakeBoard(board);
  const std::string target = board.root() + "/ELSEWHERE";
  WriteFileBytes(target, "not a lock");
  ASSERT_EQ(::symlink(target.c_str(), LockPath(board).c_str()), 0);
  const std::string filecfg = board.Filecfg();
  ToolResult result = board.Run({"/C"});
  EXPECT_NE(result.exit_code, 0) << result.screen;
  EXPECT_EQ(ReadFileBytes(target), "not a lock");
  EXPECT_EQ(board.Filecfg(), filecfg);
}

// A listing changes nothing, so it neither waits for the lock nor takes it.
TEST(BoardLock, ListingRunsWhileAnotherRunHoldsTheLock) {
  Board board;
  MakeBoard(board);
  HeldLock other(board, "4242 sysop-pc\r\n");
  ASSERT_TRUE(other.held());
  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(FileExists(board.work() + "/FILECFG.LST"));
  EXPECT_EQ(ReadFileBytes(LockPath(board)), "4242 sysop-pc\r\n");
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
