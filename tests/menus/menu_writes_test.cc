// How the changes reach the disk: one write per file over the changed
// span, made durable before the file is closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "driver/endings.h"
#include "menus/renumber_menus.h"
#include "support/board.h"
#include "support/files.h"

namespace {

// A real disk that notes what happens to the files once |recording| is set.
class RecordingDisk : public RealDisk {
 public:
  int Open(const std::string& path, int flags, int* fd) override {
    if (recording) events.push_back("open " + HostBaseName(path));
    return RealDisk::Open(path, flags, fd);
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    if (recording) events.push_back("write " + std::to_string(n) + " at " + std::to_string(offset));
    if (fail_writes) {
      *put = 0;
      return ENOSPC;
    }
    return RealDisk::WriteAt(fd, buf, n, offset, put);
  }
  int Sync(int fd) override {
    if (recording) events.push_back("sync");
    return RealDisk::Sync(fd);
  }
  int SyncFileSystemOf(int fd) override {
    if (recording) events.push_back("syncfs");
    return RealDisk::SyncFileSystemOf(fd);
  }
  int Close(int fd) override {
    if (recording) events.push_back("close");
    return RealDisk::Close(fd);
  }

  bool recording = false;
  bool fail_writes = false;
  std::vector<std::string> events;
};

class MenuWritesTest : public ::testing::Test {
 protected:
  MenuWritesTest() { MakeDir(menus_); }

  MenuPlan Plan() {
    RenumberContext context;
    context.map = &map_;
    context.count = static_cast<int>(map_.size());
    MenuPlan plan = PlanMenuRenumbering(dos_, menus_, context);
    disk_.recording = true;
    return plan;
  }

  TempDir dir_;
  std::string menus_ = dir_.Sub("MENUS");
  RecordingDisk disk_;
  Dos dos_{disk_, DriveMap{}, menus_};
  RenumberMap map_ = {{5, 12}};
};

// The folder is opened first and flushed once after the last write, so one
// flush covers every menu and reports their write-back failures.
TEST_F(MenuWritesTest, EachFileTakesOneWriteFromFirstToLastChange) {
  WriteFileBytes(menus_ + "/A.MNU", MenuFileBytes({"x", "/F=5", "y", "z", "/F=5", "w"}));
  WriteFileBytes(menus_ + "/B.MNU", MenuFileBytes({"/F=6"}));
  WriteFileBytes(menus_ + "/C.MNU", MenuFileBytes({"/F=5"}));

  WriteMenuChanges(dos_, Plan());

  EXPECT_EQ(disk_.events,
            (std::vector<std::string>{"open MENUS", "open A.MNU", "write 668 at 167", "close",
                                      "open C.MNU", "write 167 at 0", "close", "syncfs",
                                      "close"}));
  EXPECT_EQ(ReadFileBytes(menus_ + "/A.MNU"),
            MenuFileBytes({"x", "/F=12", "y", "z", "/F=12", "w"}));
  EXPECT_EQ(ReadFileBytes(menus_ + "/B.MNU"), MenuFileBytes({"/F=6"}));
  EXPECT_EQ(ReadFileBytes(menus_ + "/C.MNU"), MenuFileBytes({"/F=12"}));
}

TEST_F(MenuWritesTest, FailedWriteEndsTheRunAndClosesTheFile) {
  WriteFileBytes(menus_ + "/A.MNU", MenuFileBytes({"/F=5"}));
  MenuPlan plan = Plan();
  disk_.fail_writes = true;

  try {
    WriteMenuChanges(dos_, plan);
    ADD_FAILURE() << "the failed write went unnoticed";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.error, 101);
  }
  EXPECT_EQ(disk_.events, (std::vector<std::string>{"open MENUS", "open A.MNU",
                                                    "write 167 at 0", "close", "close"}));
}

}  // namespace
