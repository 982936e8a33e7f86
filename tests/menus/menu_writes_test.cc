// How spans reach the menu files: one write per file from its first span
// to its last, the bytes between them as the file holds them, and one
// flush of the file system through the folder held open from before the
// writes.  Backward, the before-bytes go back, passing over a menu file
// that has gone since.
#include "menus/menu_spans.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "menus/menu_plan.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

class MenuWritesTest : public ::testing::Test {
 protected:
  MenuWritesTest() { MakeDir(menus_.str()); }

  HostPath Path(const std::string& name) const { return menus_.Join(name); }
  void WriteMenu(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Path(name).str(), bytes);
  }
  std::string Menu(const std::string& name) const { return ReadFileBytes(Path(name).str()); }

  // The spans of every menu file of the folder, those without any too, and
  // the disk's calls recorded from here on.
  std::vector<MenuFileSpans> Planned() {
    RenumberContext context;
    context.map = &map_;
    context.count = static_cast<int>(map_.size());
    Result<MenuPlan> plan = PlanMenuRenumbering(dos_, menus_, context);
    EXPECT_TRUE(plan.ok());
    std::vector<MenuFileSpans> files;
    if (plan.ok()) {
      for (const MenuFilePlan& file : plan->files) files.push_back(file.changes);
    }
    disk_.recording = true;
    return files;
  }

  TempDir dir_;
  HostPath menus_{dir_.Sub("MENUS")};
  FakeDisk disk_;
  Dos dos_{disk_, DriveMap{}, menus_};
  RenumberMap map_ = {{5, 12}};
};

// A rewritten "/F=5" takes the length byte at 84 and "12" over the "5"
// and the byte behind it: six bytes from 84 on.  The folder is opened first and flushed once
// after the last write, so one flush covers every menu and reports their
// write-back failures; a file without spans is not opened at all.
TEST_F(MenuWritesTest, EachFileTakesOneWriteFromFirstToLastSpan) {
  WriteMenu("A.MNU", MenuFileBytes({"x", "/F=5", "y", "z", "/F=5", "w"}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=6"}));
  WriteMenu("C.MNU", MenuFileBytes({"/F=5"}));
  const std::vector<MenuFileSpans> files = Planned();
  ASSERT_EQ(files.size(), 3u);
  ASSERT_TRUE(files[1].spans.empty());

  ASSERT_TRUE(ApplySpans(dos_, files, SpanSide::kAfter).ok());

  // A.MNU: record 1 byte 84 (251) to record 4 byte 89 (757).
  EXPECT_EQ(disk_.Described(),
            (std::vector<std::string>{"Open MENUS", "Open A.MNU", "FileStat A.MNU",
                                      "ReadAt A.MNU 507 at 251", "WriteAt A.MNU 507 at 251",
                                      "Close A.MNU", "Open C.MNU", "FileStat C.MNU",
                                      "ReadAt C.MNU 6 at 84", "WriteAt C.MNU 6 at 84",
                                      "Close C.MNU", "SyncFileSystem MENUS", "Close MENUS"}));
  EXPECT_EQ(Menu("A.MNU"), MenuFileBytes({"x", "/F=12", "y", "z", "/F=12", "w"}));
  EXPECT_EQ(Menu("B.MNU"), MenuFileBytes({"/F=6"}));
  EXPECT_EQ(Menu("C.MNU"), MenuFileBytes({"/F=12"}));
}

TEST_F(MenuWritesTest, NothingToWriteOpensNothing) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=6"}));
  const std::vector<MenuFileSpans> files = Planned();
  ASSERT_EQ(files.size(), 1u);

  EXPECT_TRUE(ApplySpans(dos_, {}, SpanSide::kAfter).ok());
  EXPECT_TRUE(ApplySpans(dos_, files, SpanSide::kAfter).ok());
  EXPECT_TRUE(ApplySpans(dos_, files, SpanSide::kBefore).ok());
  EXPECT_EQ(disk_.Described(), std::vector<std::string>{});
}

// The calls of a good pass over two menus, each with one span.
const std::vector<std::string> kTwoMenus = {
    "Open MENUS",
    "Open A.MNU", "FileStat A.MNU", "ReadAt A.MNU 6 at 84", "WriteAt A.MNU 6 at 84", "Close A.MNU",
    "Open B.MNU", "FileStat B.MNU", "ReadAt B.MNU 6 at 251", "WriteAt B.MNU 6 at 251",
    "Close B.MNU",
    "SyncFileSystem MENUS", "Close MENUS"};

struct FailureCase {
  std::string label;
  SpanSide side;
  std::function<void(FakeDisk&)> arm;
  size_t through;                   // calls of kTwoMenus made, the failing one last
  std::vector<std::string> closes;  // what is closed after it
  int error;
  Op op;
  std::string file;  // the one the failure names, relative to the menu folder ("" for it)
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

std::vector<FailureCase> FailureCases() {
  auto nth = [](Call call, int n, int err) {
    return [=](FakeDisk& disk) { disk.FailNth(call, n, err); };
  };
  const std::vector<std::string> both = {"Close A.MNU", "Close MENUS"};
  const std::vector<std::string> folder = {"Close MENUS"};
  const SpanSide after = SpanSide::kAfter;
  const SpanSide before = SpanSide::kBefore;
  const int denied = doserr::kAccessDenied;
  const int full = doserr::kDiskWrite;
  const int io = doserr::FromErrno(Errno(EIO));
  auto short_writes = [](FakeDisk& disk) {
    disk.hook = [](const CallInfo& call) {
      return call.call == Call::kWriteAt ? Action::ShortWrite() : Action::Pass();
    };
  };
  return {
      {"FolderCannotBeOpened", after, nth(Call::kOpen, 1, EACCES), 1, {}, denied, Op::kOpen, ""},
      {"MenuCannotBeOpened", after, nth(Call::kOpen, 2, EACCES), 2, folder, denied, Op::kOpen,
       "A.MNU"},
      {"ReadFails", after, nth(Call::kReadAt, 1, EIO), 4, both, io, Op::kRead, "A.MNU"},
      {"WriteFails", after, nth(Call::kWriteAt, 1, ENOSPC), 5, both, full, Op::kWrite, "A.MNU"},
      {"ShortWrite", after, short_writes, 5, both, full, Op::kWrite, "A.MNU"},
      {"SecondWriteFails", after, nth(Call::kWriteAt, 2, ENOSPC), 10,
       {"Close B.MNU", "Close MENUS"}, full, Op::kWrite, "B.MNU"},
      {"CloseFails", after, nth(Call::kClose, 1, EIO), 6, folder, io, Op::kClose, "A.MNU"},
      {"FlushFails", after, nth(Call::kSyncFileSystem, 1, EIO), 12, folder, io, Op::kSync, ""},
      {"BackwardWriteFails", before, nth(Call::kWriteAt, 1, ENOSPC), 5, both, full, Op::kWrite,
       "A.MNU"},
      {"BackwardFlushFails", before, nth(Call::kSyncFileSystem, 1, EIO), 12, folder, io,
       Op::kSync, ""},
  };
}

class SpanWriteFailure : public MenuWritesTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// The failure comes back naming its file, nothing is done after it but
// closing what is open, and every descriptor is closed.
TEST_P(SpanWriteFailure, IsReturnedAndEverythingOpenIsClosed) {
  const FailureCase& c = GetParam();
  WriteMenu("A.MNU", MenuFileBytes({"/F=5"}));
  WriteMenu("B.MNU", MenuFileBytes({"x", "/F=5"}));
  const std::vector<MenuFileSpans> files = Planned();
  c.arm(disk_);

  Status status = ApplySpans(dos_, files, c.side);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), c.error);
  EXPECT_EQ(status.op(), c.op);
  EXPECT_EQ(status.host_path(), c.file.empty() ? menus_ : Path(c.file));
  std::vector<std::string> want(kTwoMenus.begin(),
                                kTwoMenus.begin() + static_cast<long>(c.through));
  want.insert(want.end(), c.closes.begin(), c.closes.end());
  EXPECT_EQ(disk_.Described(), want);
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Menus, SpanWriteFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& p) { return p.param.label; });

// Hand-made spans over bytes that are no menu text at all: at a record's
// first byte, in the middle of one, at a record's last byte, in several
// records and files.  Forward writes exactly the after-bytes; backward
// gives the original files back to the byte.
class SpanRoundTrip : public MenuWritesTest {
 protected:
  static std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((seed * 37 + i * 11 + 5) & 0xFF);
    return s;
  }

  // A span over |length| bytes of |original| at record |record|, offset
  // |offset|; its after-bytes differ from the before-bytes everywhere.
  static MenuSpan SpanOver(const std::string& original, int64_t record, uint8_t offset,
                           size_t length) {
    MenuSpan span;
    span.record = record;
    span.offset = offset;
    const size_t at = static_cast<size_t>(record) * kMenuRecordSize + offset;
    for (size_t i = 0; i < length; ++i) {
      const uint8_t b = static_cast<uint8_t>(original.at(at + i));
      span.before.push_back(b);
      span.after.push_back(static_cast<uint8_t>(b ^ 0xA5));
    }
    return span;
  }

  // |original| with every span's after-bytes written in, worked out apart
  // from the code under test.
  static std::string WithAfter(std::string original, const MenuFileSpans& file) {
    for (const MenuSpan& s : file.spans) {
      const size_t at = static_cast<size_t>(s.record) * kMenuRecordSize + s.offset;
      original.replace(at, s.after.size(), std::string(s.after.begin(), s.after.end()));
    }
    return original;
  }

  void SetUp() override {
    WriteMenu("ONE.MNU", one_);
    WriteMenu("TWO.MNU", two_);
    WriteMenu("THREE.MNU", three_);
    one_spans_ = {Path("ONE.MNU"),
                  {SpanOver(one_, 0, 0, 3), SpanOver(one_, 2, 84, 6), SpanOver(one_, 3, 160, 7)}};
    two_spans_ = {Path("TWO.MNU"), {SpanOver(two_, 1, 100, 1)}};
    files_ = {one_spans_, two_spans_, {Path("THREE.MNU"), {}}};
  }

  // Four whole records and a partial fifth one behind the last span.
  const std::string one_ = Pattern(4 * kMenuRecordSize + 50, 1);
  const std::string two_ = Pattern(2 * kMenuRecordSize, 2);
  const std::string three_ = Pattern(kMenuRecordSize, 3);
  MenuFileSpans one_spans_;
  MenuFileSpans two_spans_;
  std::vector<MenuFileSpans> files_;
};

TEST_F(SpanRoundTrip, ForwardThenBackwardGivesTheOriginalBytesBack) {
  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kAfter).ok());
  EXPECT_EQ(Menu("ONE.MNU"), WithAfter(one_, one_spans_));
  EXPECT_EQ(Menu("TWO.MNU"), WithAfter(two_, two_spans_));
  EXPECT_EQ(Menu("THREE.MNU"), three_);

  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kBefore).ok());
  EXPECT_EQ(Menu("ONE.MNU"), one_);
  EXPECT_EQ(Menu("TWO.MNU"), two_);
  EXPECT_EQ(Menu("THREE.MNU"), three_);
}

// The write from the first span to the last carries the bytes between them
// as the file holds them when it is written, not as they were planned: an
// edit made between the two passes survives the second.
TEST_F(SpanRoundTrip, BytesBetweenSpansAreWrittenAsTheFileHoldsThem) {
  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kAfter).ok());
  std::string edited = Menu("ONE.MNU");
  const size_t between = kMenuRecordSize + 20;  // record 1, which no span touches
  edited[between] = static_cast<char>(edited[between] ^ 0xFF);
  WriteMenu("ONE.MNU", edited);

  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kBefore).ok());
  std::string want = one_;
  want[between] = edited[between];
  EXPECT_EQ(Menu("ONE.MNU"), want);
}

// A menu file the operator has removed since has nothing to put back: the
// pass goes on with the others and makes no file in its place.  Forward,
// a removed file is a failure, and nothing after it is written.
TEST_F(SpanRoundTrip, BackwardPassesOverARemovedFile) {
  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kAfter).ok());
  ASSERT_EQ(::unlink(Path("ONE.MNU").c_str()), 0);

  ASSERT_TRUE(ApplySpans(dos_, files_, SpanSide::kBefore).ok());
  EXPECT_FALSE(FileExists(Path("ONE.MNU").str()));
  EXPECT_EQ(Menu("TWO.MNU"), two_);

  Status forward = ApplySpans(dos_, files_, SpanSide::kAfter);
  ASSERT_FALSE(forward.ok());
  EXPECT_EQ(forward.error(), doserr::kFileNotFound);
  EXPECT_EQ(forward.op(), Op::kOpen);
  EXPECT_EQ(forward.host_path(), Path("ONE.MNU"));
  EXPECT_FALSE(FileExists(Path("ONE.MNU").str()));
  EXPECT_EQ(Menu("TWO.MNU"), two_);
}

// A file cut short since its spans were planned: the bytes up to the last
// span are not all there, and nothing is written into it.
TEST_F(SpanRoundTrip, FileCutShortBeforeItsLastSpanIsAFailedRead) {
  const std::string cut = one_.substr(0, 3 * kMenuRecordSize + 100);
  WriteMenu("ONE.MNU", cut);

  Status status = ApplySpans(dos_, files_, SpanSide::kBefore);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), doserr::kDiskRead);
  EXPECT_EQ(status.op(), Op::kRead);
  EXPECT_EQ(status.host_path(), Path("ONE.MNU"));
  EXPECT_EQ(Menu("ONE.MNU"), cut);
  EXPECT_EQ(Menu("TWO.MNU"), two_);
}

}  // namespace
