// How spans reach the menu files: one write per file from its first span
// to its last, the bytes between them as the file holds them, and only
// over the other side of each span: a span already on the wanted side is
// left alone, and one on neither side (or a file too short for its spans,
// or gone) stops the work before its file is written.  Each file system
// written is flushed once, through the first file written on it, held open
// from before its write.
#include "menus/menu_spans.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/status_expect.h"
#include "menus/menu_plan.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

// The fake disk, with every file whose name begins with "FAR" on a file
// system of its own: its descriptors report another device.  A second
// real file system would need a mount.
class TwoFileSystemsDisk : public FakeDisk {
 public:
  Errno Open(const HostPath& path, int flags, int* fd) override {
    Errno err = FakeDisk::Open(path, flags, fd);
    if (err.ok()) far_[*fd] = path.BaseName().rfind("FAR", 0) == 0;
    return err;
  }
  Errno FileStat(int fd, FileInfo* info) override {
    Errno err = FakeDisk::FileStat(fd, info);
    if (err.ok() && far_[fd]) info->device = ~info->device;
    return err;
  }

 private:
  std::map<int, bool> far_;
};

class MenuWritesTest : public ::testing::Test {
 protected:
  MenuWritesTest() { MakeDir(menus_.str()); }

  HostPath Path(const std::string& name) const { return menus_.Join(name); }
  void WriteMenu(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Path(name).str(), bytes);
  }
  std::string Menu(const std::string& name) const { return ReadFileBytes(Path(name).str()); }

  // The spans of every menu file of the folder, those without any too.
  std::vector<MenuFileSpans> Planned() {
    RenumberContext context;
    context.map = &map_;
    context.count = static_cast<int>(map_.size());
    Result<MenuPlan> plan = PlanMenuRenumbering(dos_, menus_, context);
    EXPECT_TRUE(IsOk(plan));
    std::vector<MenuFileSpans> files;
    if (plan.ok()) {
      for (const MenuFilePlan& file : plan->files) files.push_back(file.Changes());
    }
    return files;
  }

  // The disk's calls from here on.
  void Record() {
    disk_.log.clear();
    disk_.recording = true;
  }

  // Calls of a kind since Record().
  int Recorded(Call call) const {
    return static_cast<int>(std::count_if(disk_.log.begin(), disk_.log.end(),
                                          [&](const CallInfo& c) { return c.call == call; }));
  }

  // Whether any write went to |name|.
  bool Written(const std::string& name) const {
    return std::any_of(disk_.log.begin(), disk_.log.end(), [&](const CallInfo& c) {
      return c.call == Call::kWriteAt && c.path == Path(name).str();
    });
  }

  TempDir dir_;
  HostPath menus_{dir_.Sub("MENUS")};
  TwoFileSystemsDisk disk_;
  Dos dos_{disk_, DriveMap{}, menus_};
  RenumberMap map_ = {{5, 12}};
};

// A rewritten "/F=5" takes the length byte at 84 and "12" over the "5"
// and the byte behind it: six bytes from 84 on.  The first file written is
// held open and flushes the file system once after the last write, so the
// flush reports the write-back failures of every menu; a later file on the
// same file system is closed after its write, and a file without spans is
// not opened at all.
TEST_F(MenuWritesTest, EachFileTakesOneWriteFromFirstToLastSpan) {
  WriteMenu("A.MNU", MenuFileBytes({"x", "/F=5", "y", "z", "/F=5", "w"}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=6"}));
  WriteMenu("C.MNU", MenuFileBytes({"/F=5"}));
  const std::vector<MenuFileSpans> files = Planned();
  ASSERT_EQ(files.size(), 3u);
  ASSERT_TRUE(files[1].spans.empty());
  Record();

  ASSERT_TRUE(IsOk(ApplySpans(dos_, files, SpanSide::kAfter)));

  // A.MNU: record 1 byte 84 (251) to record 4 byte 89 (757).
  EXPECT_EQ(disk_.Described(),
            (std::vector<std::string>{
                "Open A.MNU", "FileStat A.MNU", "ReadAt A.MNU 507 at 251",
                "WriteAt A.MNU 507 at 251",
                "Open C.MNU", "FileStat C.MNU", "ReadAt C.MNU 6 at 84",
                "WriteAt C.MNU 6 at 84", "Close C.MNU",
                "SyncFileSystem A.MNU", "Close A.MNU"}));
  EXPECT_EQ(Menu("A.MNU"), MenuFileBytes({"x", "/F=12", "y", "z", "/F=12", "w"}));
  EXPECT_EQ(Menu("B.MNU"), MenuFileBytes({"/F=6"}));
  EXPECT_EQ(Menu("C.MNU"), MenuFileBytes({"/F=12"}));
}

TEST_F(MenuWritesTest, NothingToWriteOpensNothing) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=6"}));
  const std::vector<MenuFileSpans> files = Planned();
  ASSERT_EQ(files.size(), 1u);
  Record();

  EXPECT_TRUE(IsOk(ApplySpans(dos_, std::vector<MenuFileSpans>{}, SpanSide::kAfter)));
  EXPECT_TRUE(IsOk(ApplySpans(dos_, files, SpanSide::kAfter)));
  EXPECT_TRUE(IsOk(ApplySpans(dos_, files, SpanSide::kBefore)));
  EXPECT_EQ(disk_.Described(), std::vector<std::string>{});
}

// The calls of a good pass over two menus, each with one span.
const std::vector<std::string> kTwoMenus = {
    "Open A.MNU", "FileStat A.MNU", "ReadAt A.MNU 6 at 84",
    "WriteAt A.MNU 6 at 84",
    "Open B.MNU", "FileStat B.MNU", "ReadAt B.MNU 6 at 251",
    "WriteAt B.MNU 6 at 251", "Close B.MNU",
    "SyncFileSystem A.MNU", "Close A.MNU"};

struct FailureCase {
  std::string label;
  SpanSide side;
  std::function<void(FakeDisk&)> arm;
  size_t through;                   // calls of kTwoMenus made, the failing one last
  std::vector<std::string> closes;  // what is closed after it
  int error;
  Op op;
  std::string file;  // the one the failure names
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

std::vector<FailureCase> FailureCases() {
  auto nth = [](Call call, int n, int err) {
    return [=](FakeDisk& disk) { disk.FailNth(call, n, err); };
  };
  const std::vector<std::string> first = {"Close A.MNU"};
  // What was written before the failure is flushed all the same.
  const std::vector<std::string> flushed = {"SyncFileSystem A.MNU", "Close A.MNU"};
  const std::vector<std::string> both = {"Close B.MNU", "SyncFileSystem A.MNU", "Close A.MNU"};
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
      {"FirstMenuCannotBeOpened", after, nth(Call::kOpen, 1, EACCES), 1, {}, denied, Op::kOpen,
       "A.MNU"},
      {"SecondMenuCannotBeOpened", after, nth(Call::kOpen, 2, EACCES), 5, flushed, denied,
       Op::kOpen, "B.MNU"},
      {"ReadFails", after, nth(Call::kReadAt, 1, EIO), 3, first, io, Op::kRead, "A.MNU"},
      // The look at the file just opened also tells its file system.
      {"FirstMenuCannotBeLookedAt", after, nth(Call::kFileStat, 1, EIO), 2, first, io, Op::kOpen,
       "A.MNU"},
      {"WriteFails", after, nth(Call::kWriteAt, 1, ENOSPC), 4, first, full, Op::kWrite, "A.MNU"},
      {"ShortWrite", after, short_writes, 4, first, full, Op::kWrite, "A.MNU"},
      {"SecondWriteFails", after, nth(Call::kWriteAt, 2, ENOSPC), 8, both, full, Op::kWrite,
       "B.MNU"},
      {"CloseFails", after, nth(Call::kClose, 1, EIO), 9, flushed, io, Op::kClose, "B.MNU"},
      {"FlushFails", after, nth(Call::kSyncFileSystem, 1, EIO), 10, first, io, Op::kSync,
       "A.MNU"},
      {"LastCloseFails", after, nth(Call::kClose, 2, EIO), 11, {}, io, Op::kClose, "A.MNU"},
      {"BackwardWriteFails", before, nth(Call::kWriteAt, 1, ENOSPC), 4, first, full, Op::kWrite,
       "A.MNU"},
      {"BackwardFlushFails", before, nth(Call::kSyncFileSystem, 1, EIO), 10, first, io,
       Op::kSync, "A.MNU"},
  };
}

class SpanWriteFailure : public MenuWritesTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// The failure comes back naming its file, nothing is done after it but
// flushing what was written and closing what is open, and every
// descriptor is closed.  Backward, the
// menus start out rewritten, or there would be nothing to put back.
TEST_P(SpanWriteFailure, IsReturnedAndEverythingOpenIsClosed) {
  const FailureCase& c = GetParam();
  WriteMenu("A.MNU", MenuFileBytes({"/F=5"}));
  WriteMenu("B.MNU", MenuFileBytes({"x", "/F=5"}));
  const std::vector<MenuFileSpans> files = Planned();
  if (c.side == SpanSide::kBefore) {
    ASSERT_TRUE(IsOk(ApplySpans(dos_, files, SpanSide::kAfter)));
  }
  Record();
  c.arm(disk_);

  Status status = ApplySpans(dos_, files, c.side);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), c.error);
  EXPECT_EQ(status.op(), c.op);
  EXPECT_EQ(status.host_path(), Path(c.file));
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

  static size_t At(const MenuSpan& s) {
    return static_cast<size_t>(s.record) * kMenuRecordSize + s.offset;
  }

  // |bytes| with one side of a span written in, worked out apart from the
  // code under test.
  static std::string WithSide(std::string bytes, const MenuSpan& s, SpanSide side) {
    const auto& put = side == SpanSide::kAfter ? s.after : s.before;
    bytes.replace(At(s), put.size(), std::string(put.begin(), put.end()));
    return bytes;
  }
  static std::string WithSide(std::string bytes, const MenuFileSpans& file, SpanSide side) {
    for (const MenuSpan& s : file.spans) bytes = WithSide(std::move(bytes), s, side);
    return bytes;
  }
  // The first byte of a span made to match neither side.
  static std::string Spoilt(std::string bytes, const MenuSpan& s) {
    bytes[At(s)] = static_cast<char>(bytes[At(s)] ^ 0x5A);
    return bytes;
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

  // The menus on one side: as made, or with every after-byte written in.
  void PutOn(SpanSide side) {
    WriteMenu("ONE.MNU", side == SpanSide::kAfter ? WithSide(one_, one_spans_, side) : one_);
    WriteMenu("TWO.MNU", side == SpanSide::kAfter ? WithSide(two_, two_spans_, side) : two_);
  }
  std::string OneOn(SpanSide side) const {
    return side == SpanSide::kAfter ? WithSide(one_, one_spans_, side) : one_;
  }
  std::string TwoOn(SpanSide side) const {
    return side == SpanSide::kAfter ? WithSide(two_, two_spans_, side) : two_;
  }
  static SpanSide Other(SpanSide side) {
    return side == SpanSide::kAfter ? SpanSide::kBefore : SpanSide::kAfter;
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
  ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, SpanSide::kAfter)));
  EXPECT_EQ(Menu("ONE.MNU"), WithSide(one_, one_spans_, SpanSide::kAfter));
  EXPECT_EQ(Menu("TWO.MNU"), WithSide(two_, two_spans_, SpanSide::kAfter));
  EXPECT_EQ(Menu("THREE.MNU"), three_);

  ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, SpanSide::kBefore)));
  EXPECT_EQ(Menu("ONE.MNU"), one_);
  EXPECT_EQ(Menu("TWO.MNU"), two_);
  EXPECT_EQ(Menu("THREE.MNU"), three_);
}

// The write from the first span to the last carries the bytes between them
// as the file holds them when it is written, not as they were planned: an
// edit made between the two passes survives the second.
TEST_F(SpanRoundTrip, BytesBetweenSpansAreWrittenAsTheFileHoldsThem) {
  ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, SpanSide::kAfter)));
  std::string edited = Menu("ONE.MNU");
  const size_t between = kMenuRecordSize + 20;  // record 1, which no span touches
  edited[between] = static_cast<char>(edited[between] ^ 0xFF);
  WriteMenu("ONE.MNU", edited);

  ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, SpanSide::kBefore)));
  std::string want = one_;
  want[between] = edited[between];
  EXPECT_EQ(Menu("ONE.MNU"), want);
}

// A pass over files already on the wanted side reads them and writes
// nothing, and flushes nothing; a file with some of its spans on each side
// is written once and ends with all of them on the wanted side.
TEST_F(SpanRoundTrip, SpansAlreadyOnTheWantedSideAreLeftAlone) {
  for (SpanSide side : {SpanSide::kAfter, SpanSide::kBefore}) {
    SCOPED_TRACE(side == SpanSide::kAfter ? "forward" : "backward");
    PutOn(side);
    Record();
    ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, side)));
    EXPECT_EQ(disk_.Described(),
              (std::vector<std::string>{"Open ONE.MNU", "FileStat ONE.MNU",
                                        "ReadAt ONE.MNU 668 at 0", "Close ONE.MNU",
                                        "Open TWO.MNU", "FileStat TWO.MNU",
                                        "ReadAt TWO.MNU 1 at 267", "Close TWO.MNU"}));
    EXPECT_EQ(Menu("ONE.MNU"), OneOn(side));
    EXPECT_EQ(Menu("TWO.MNU"), TwoOn(side));

    // The middle span of ONE.MNU already on the other side.
    WriteMenu("ONE.MNU", WithSide(OneOn(side), one_spans_.spans[1], Other(side)));
    Record();
    ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, Other(side))));
    EXPECT_EQ(Recorded(Call::kWriteAt), 2);
    EXPECT_TRUE(Written("ONE.MNU"));
    EXPECT_TRUE(Written("TWO.MNU"));
    EXPECT_EQ(Menu("ONE.MNU"), OneOn(Other(side)));
    EXPECT_EQ(Menu("TWO.MNU"), TwoOn(Other(side)));
  }
}

// A file whose spans are on neither side has changed since they were made:
// it is not written at all, not even its spans that come before the one
// that changed, and nor is any file after it.  A file too short for its
// spans is refused the same way.  Files before it are written, and
// flushed.
struct RefusalCase {
  std::string label;
  std::string file;  // ONE.MNU or TWO.MNU, the one refused
  // The refused file's bytes, made from what it holds on the side the pass
  // starts from.
  std::function<std::string(const std::string&)> change;
  std::string detail;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class SpanRefusal : public SpanRoundTrip,
                    public ::testing::WithParamInterface<std::tuple<RefusalCase, SpanSide>> {};

TEST_P(SpanRefusal, ChangesNothingInTheRefusedFileOrAfterIt) {
  const RefusalCase& c = std::get<0>(GetParam());
  const SpanSide side = std::get<1>(GetParam());
  PutOn(Other(side));
  const std::string changed = c.change(Menu(c.file));
  WriteMenu(c.file, changed);
  Record();

  Status status = ApplySpans(dos_, files_, side);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.kind(), StatusKind::kChanged);
  EXPECT_EQ(status.op(), Op::kRead);
  EXPECT_EQ(status.host_path(), Path(c.file));
  EXPECT_EQ(status.detail(), c.detail);
  EXPECT_EQ(Menu(c.file), changed);
  EXPECT_FALSE(Written(c.file));
  if (c.file == "ONE.MNU") {
    EXPECT_EQ(Menu("TWO.MNU"), TwoOn(Other(side)));
    EXPECT_FALSE(Written("TWO.MNU"));
    EXPECT_EQ(Recorded(Call::kSyncFileSystem), 0);
  } else {
    // Written before the refusal, and flushed all the same.
    EXPECT_EQ(Menu("ONE.MNU"), OneOn(side));
    EXPECT_EQ(Recorded(Call::kSyncFileSystem), 1);
  }
  EXPECT_EQ(Menu("THREE.MNU"), three_);
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

std::vector<RefusalCase> RefusalCases() {
  // Places in the files SetUp makes: ONE.MNU's spans are at record 0 byte
  // 0, record 2 byte 84 and record 3 bytes 160 to 166; TWO.MNU's at record
  // 1 byte 100.
  const auto spoil = [](size_t at) {
    return [at](const std::string& bytes) {
      std::string out = bytes;
      out[at] = static_cast<char>(out[at] ^ 0x5A);
      return out;
    };
  };
  const auto cut = [](size_t n) {
    return [n](const std::string& bytes) { return bytes.substr(0, n); };
  };
  const std::string shorter = "The File Is Shorter Than Its Records To Be Rewritten";
  return {
      // The first span: nothing of the file may have been written yet.
      {"FirstSpanChanged", "ONE.MNU", spoil(0), "Record #0"},
      // The last: the spans before it are on the side the pass starts from
      // and would have been written, were the file not looked at whole.
      {"LastSpanChanged", "ONE.MNU", spoil(3 * kMenuRecordSize + 166), "Record #3"},
      {"CutInsideTheLastSpan", "ONE.MNU", cut(3 * kMenuRecordSize + 163), shorter},
      {"CutBeforeTheLastRecord", "ONE.MNU", cut(3 * kMenuRecordSize), shorter},
      {"SecondFileChanged", "TWO.MNU", spoil(kMenuRecordSize + 100), "Record #1"},
      {"SecondFileEmpty", "TWO.MNU", cut(0), shorter},
  };
}

INSTANTIATE_TEST_SUITE_P(
    Menus, SpanRefusal,
    ::testing::Combine(::testing::ValuesIn(RefusalCases()),
                       ::testing::Values(SpanSide::kAfter, SpanSide::kBefore)),
    [](const auto& p) {
      return std::get<0>(p.param).label +
             (std::get<1>(p.param) == SpanSide::kAfter ? "Forward" : "Backward");
    });

// A menu file removed since its spans were made is a failure both ways:
// backward too, the board is not in the state its spans say.  Nothing is
// made in its place and nothing after it is written.
TEST_F(SpanRoundTrip, RemovedFileIsRefusedBothWays) {
  for (SpanSide side : {SpanSide::kAfter, SpanSide::kBefore}) {
    SCOPED_TRACE(side == SpanSide::kAfter ? "forward" : "backward");
    PutOn(Other(side));
    ASSERT_EQ(::unlink(Path("ONE.MNU").c_str()), 0);
    Record();

    Status status = ApplySpans(dos_, files_, side);

    EXPECT_TRUE(FailsWith(status, doserr::kFileNotFound, Op::kOpen));
    EXPECT_EQ(status.host_path(), Path("ONE.MNU"));
    EXPECT_FALSE(FileExists(Path("ONE.MNU").str()));
    EXPECT_EQ(Menu("TWO.MNU"), TwoOn(Other(side)));
    EXPECT_FALSE(Written("TWO.MNU"));
    EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  }
}

// What each span of a file holds, read without writing: the file is
// opened for reading only.
TEST_F(SpanRoundTrip, ReadSpanStatesTellsEachSpanWithoutWriting) {
  std::string bytes = WithSide(one_, one_spans_.spans[1], SpanSide::kAfter);
  bytes = Spoilt(bytes, one_spans_.spans[2]);
  WriteMenu("ONE.MNU", bytes);
  Record();

  Result<std::vector<SpanState>> states = ReadSpanStates(dos_, one_spans_);

  ASSERT_TRUE(IsOk(states));
  EXPECT_EQ(*states, (std::vector<SpanState>{SpanState::kBefore, SpanState::kAfter,
                                             SpanState::kChanged}));
  EXPECT_EQ(Menu("ONE.MNU"), bytes);
  ASSERT_FALSE(disk_.log.empty());
  EXPECT_EQ(disk_.log[0].call, Call::kOpen);
  EXPECT_EQ(disk_.log[0].flags & O_ACCMODE, O_RDONLY);
  EXPECT_FALSE(Written("ONE.MNU"));
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);

  // No spans: nothing to open.
  disk_.log.clear();
  Result<std::vector<SpanState>> none = ReadSpanStates(dos_, {Path("THREE.MNU"), {}});
  ASSERT_TRUE(IsOk(none));
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(disk_.log.empty());

  // A file too short for its spans, and one that is gone.
  WriteMenu("ONE.MNU", one_.substr(0, 3 * kMenuRecordSize));
  Result<std::vector<SpanState>> cut = ReadSpanStates(dos_, one_spans_);
  EXPECT_TRUE(FailsWith(cut, StatusKind::kChanged, Op::kRead));
  EXPECT_EQ(cut.status().host_path(), Path("ONE.MNU"));
  ASSERT_EQ(::unlink(Path("ONE.MNU").c_str()), 0);
  EXPECT_TRUE(FailsWith(ReadSpanStates(dos_, one_spans_), doserr::kFileNotFound, Op::kOpen));
  EXPECT_FALSE(FileExists(Path("ONE.MNU").str()));
}

// ---------------------------------------------------------------- file systems

// Menus on two file systems, the first file of one of them already
// rewritten: each file system is flushed once, through the first file
// actually written on it, held open from before that write; every other
// file is closed as soon as it is written.
class TwoFileSystems : public MenuWritesTest {
 protected:
  void SetUp() override {
    for (const char* name : {"A.MNU", "B.MNU", "C.MNU", "FAR1.MNU", "FAR2.MNU"}) {
      WriteMenu(name, MenuFileBytes({"x", "/F=5"}));
    }
    files_ = Planned();
    ASSERT_EQ(files_.size(), 5u);
    // A.MNU rewritten already: it is read and closed, never written.
    ASSERT_TRUE(IsOk(ApplySpans(dos_, {files_[0]}, SpanSide::kAfter)));
    Record();
  }

  // The calls of the writes, up to the flushes: A.MNU is read and closed,
  // B.MNU held for the flush of its file system, C.MNU closed, and FAR1.MNU
  // held for its own; with |far_each|, each FAR file flushed on its own
  // and closed.
  static std::vector<std::string> Writes(bool far_each) {
    std::vector<std::string> calls = {"Open A.MNU", "FileStat A.MNU", "ReadAt A.MNU 6 at 251",
                                      "Close A.MNU"};
    for (const std::string name : {"B.MNU", "C.MNU", "FAR1.MNU", "FAR2.MNU"}) {
      for (const std::string_view call : {"Open ", "FileStat ", "ReadAt ", "WriteAt "}) {
        const bool sized = call == "ReadAt " || call == "WriteAt ";
        calls.push_back(std::string(call) + name + (sized ? " 6 at 251" : ""));
      }
      const bool far = name.starts_with("FAR");
      if (far && far_each) calls.push_back("Sync " + name);
      if (name == "C.MNU" || name == "FAR2.MNU" || (far && far_each)) calls.push_back("Close " + name);
    }
    return calls;
  }

  // The descriptor each written file was written through.
  std::map<std::string, int> WrittenThrough() const {
    std::map<std::string, int> fds;
    for (const CallInfo& c : disk_.log) {
      if (c.call == Call::kWriteAt) fds[HostPath(c.path).BaseName()] = c.fd;
    }
    return fds;
  }

  std::vector<MenuFileSpans> files_;
};

TEST_F(TwoFileSystems, EachIsFlushedOnceThroughItsFirstWrittenFile) {
  ASSERT_TRUE(IsOk(ApplySpans(dos_, files_, SpanSide::kAfter)));

  std::vector<std::string> calls = disk_.Described();
  ASSERT_EQ(calls.size(), 26u);
  const std::vector<std::string> writes(calls.begin(), calls.end() - 4);
  EXPECT_EQ(writes, Writes(false));
  // The flushes, in whichever order the file systems come: each followed
  // by the close of its file.
  std::vector<std::pair<std::string, std::string>> flushes = {{calls[22], calls[23]},
                                                              {calls[24], calls[25]}};
  std::sort(flushes.begin(), flushes.end());
  EXPECT_EQ(flushes, (std::vector<std::pair<std::string, std::string>>{
                         {"SyncFileSystem B.MNU", "Close B.MNU"},
                         {"SyncFileSystem FAR1.MNU", "Close FAR1.MNU"}}));
  // Through the very descriptors the writes went through.
  const std::map<std::string, int> through = WrittenThrough();
  for (size_t i : {22u, 24u}) {
    const CallInfo& flush = disk_.log[i];
    EXPECT_EQ(flush.fd, through.at(HostPath(flush.path).BaseName())) << calls[i];
  }
  for (const char* name : {"A.MNU", "B.MNU", "C.MNU", "FAR1.MNU", "FAR2.MNU"}) {
    EXPECT_EQ(Menu(name), MenuFileBytes({"x", "/F=12"})) << name;
  }
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

// Whichever of the two flushes fails comes back, naming the file it went
// through, and neither file held for a flush is left open.
TEST_F(TwoFileSystems, EitherFlushFailingIsReturned) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    for (size_t i = 1; i < files_.size(); ++i) {
      WriteMenu(files_[i].path.BaseName(), MenuFileBytes({"x", "/F=5"}));
    }
    Record();
    disk_.FailNth(Call::kSyncFileSystem, nth, EIO);

    Status status = ApplySpans(dos_, files_, SpanSide::kAfter);

    EXPECT_TRUE(FailsWith(status, doserr::FromErrno(Errno(EIO)), Op::kSync));
    std::string failed;
    int seen = 0;
    for (const CallInfo& c : disk_.log) {
      if (c.call == Call::kSyncFileSystem && ++seen == nth) failed = c.path;
    }
    EXPECT_EQ(status.host_path().str(), failed);
    EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  }
}

// Where a flush of the whole file system would not keep everything (FAT,
// FUSE), every file written there is flushed on its own, after its write
// and before its close, and that file system counts as flushed by nobody;
// the other is flushed once as ever.  A failing flush of a file is
// returned, naming it, with nothing left open.
TEST_F(TwoFileSystems, WhereAWholeFlushKeepsNotAllEachFileIsFlushed) {
  std::vector<std::string> asked;
  disk_.whole_flush = [&asked](const std::string& path) {
    asked.push_back(HostPath(path).BaseName());
    return HostPath(path).BaseName().rfind("FAR", 0) != 0;
  };
  SpanWriter writer(dos_, SpanSide::kAfter);
  for (const MenuFileSpans& file : files_) ASSERT_TRUE(IsOk(writer.Write(file)));
  ASSERT_TRUE(IsOk(writer.Finish()));

  std::vector<std::string> want = Writes(true);
  want.push_back("SyncFileSystem B.MNU");
  want.push_back("Close B.MNU");
  EXPECT_EQ(disk_.Described(), want);
  // Asked once a file system, of its first written file.
  EXPECT_EQ(asked, (std::vector<std::string>{"B.MNU", "FAR1.MNU"}));
  Result<FileInfo> near = dos_.Stat(Path("B.MNU"));
  ASSERT_TRUE(IsOk(near));
  EXPECT_TRUE(writer.Flushed(near->device));
  EXPECT_FALSE(writer.Flushed(~near->device));
  for (const char* name : {"A.MNU", "B.MNU", "C.MNU", "FAR1.MNU", "FAR2.MNU"}) {
    EXPECT_EQ(Menu(name), MenuFileBytes({"x", "/F=12"})) << name;
  }

  for (size_t i = 1; i < files_.size(); ++i) {
    WriteMenu(files_[i].path.BaseName(), MenuFileBytes({"x", "/F=5"}));
  }
  Record();
  disk_.FailNth(Call::kSync, 1, EIO);
  Status status = ApplySpans(dos_, files_, SpanSide::kAfter);
  EXPECT_TRUE(FailsWith(status, doserr::FromErrno(Errno(EIO)), Op::kSync));
  EXPECT_EQ(status.host_path(), Path("FAR1.MNU"));
  EXPECT_EQ(Recorded(Call::kSyncFileSystem), 1) << "what was written is flushed all the same";
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

}  // namespace
