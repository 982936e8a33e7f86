// Record files: whole records only, reads behind the end fail with 100,
// seeks are never checked, buffering inside the file object never shows
// through, and every failure names the file by both of its names.
#include "areadata/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "dos/dos_error.h"
#include "support/drive_c.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Action;
using tambriel::test::Call;
using tambriel::test::CallInfo;
using tambriel::test::FailsWith;
using tambriel::test::IsOk;

namespace {

// Bytes that differ from record to record and within a record.
std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed * 13 + 3) & 0xFF);
  return s;
}

std::vector<uint8_t> Record(size_t size, int seed) {
  std::string p = Pattern(size, seed);
  return std::vector<uint8_t>(p.begin(), p.end());
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

using RecordFiles = tambriel::test::OnDriveC;

struct SizeCase {
  size_t bytes;
  size_t record_size;
  int64_t records;
};

TEST_F(RecordFiles, SizeCountsWholeRecordsAndAPartialLastRecordIsNeverRead) {
  const SizeCase cases[] = {
      {0, kAreaRecordSize, 0},          {1, kAreaRecordSize, 0},
      {233, kAreaRecordSize, 0},        {234, kAreaRecordSize, 1},
      {235, kAreaRecordSize, 1},        {46'566, kAreaRecordSize, 199},
      {46'800, kAreaRecordSize, 200},   {46'801, kAreaRecordSize, 200},
      {46'900, kAreaRecordSize, 200},   {47'033, kAreaRecordSize, 200},
      {47'034, kAreaRecordSize, 201},   {2'083, kHostConfigSize, 0},
      {2'084, kHostConfigSize, 1},      {5'000, kHostConfigSize, 2},
      {66'000, kAreaRecordSize, 282},   {131'040, kAreaRecordSize, 560},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in records of " + std::to_string(c.record_size));
    const std::string bytes = Pattern(c.bytes);
    WriteFileBytes(Host("FILECFG.DAT"), bytes);
    RecordFile f(dos_, At("filecfg.dat"));
    ASSERT_TRUE(IsOk(f.OpenExisting(c.record_size, FileAccessMode::kReadOnlyDenyNone)));
    Result<int64_t> records = f.Size();
    ASSERT_TRUE(IsOk(records));
    EXPECT_EQ(*records, c.records);

    // Every whole record reads as it stands, in order; the next read fails.
    std::vector<uint8_t> buf(c.record_size);
    for (int64_t i = 0; i < *records; ++i) {
      ASSERT_TRUE(IsOk(f.Read(buf.data()))) << "record " << i;
      ASSERT_EQ(Text(buf), bytes.substr(static_cast<size_t>(i) * c.record_size, c.record_size))
          << "record " << i;
    }
    Status behind = f.Read(buf.data());
    EXPECT_TRUE(FailsWith(behind, doserr::kDiskRead, Op::kRead));
    EXPECT_EQ(behind.dos_path(), DosPath("filecfg.dat"));
    EXPECT_EQ(behind.host_path(), HostPath(Host("FILECFG.DAT")));
    // The same by seeking straight to the records around the end.
    for (int64_t index : {*records - 1, *records, *records + 1}) {
      if (index < 0) continue;
      ASSERT_TRUE(IsOk(f.Seek(index)));
      EXPECT_EQ(f.Read(buf.data()).error(), index < *records ? 0 : doserr::kDiskRead)
          << "index " << index;
    }
    Result<int64_t> again = f.Size();
    ASSERT_TRUE(IsOk(again));
    EXPECT_EQ(*again, c.records);

    // All whole records in one read, which leaves the position behind them
    // as reading them one by one would; the raw bytes take the partial
    // record as well.
    ASSERT_TRUE(IsOk(f.Seek(0)));
    std::vector<uint8_t> all;
    int64_t count = -1;
    ASSERT_TRUE(IsOk(f.ReadAll(&all, &count, kMostBoardFileBytes)));
    EXPECT_EQ(count, c.records);
    EXPECT_TRUE(Text(all) == bytes.substr(0, static_cast<size_t>(c.records) * c.record_size));
    EXPECT_EQ(f.Read(buf.data()).error(), doserr::kDiskRead);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(IsOk(f.ReadRaw(&raw, kMostBoardFileBytes)));
    EXPECT_TRUE(Text(raw) == bytes);

    // Straight into records of the file's record size, the same; records
    // of another size are refused, and nothing is read into them.
    ASSERT_TRUE(IsOk(f.Seek(0)));
    std::vector<AreaRecord> areas(1);
    std::vector<HostConfig> configs(1);
    Status as_areas = f.ReadAll(&areas, kMostBoardFileBytes);
    Status as_configs = f.ReadAll(&configs, kMostBoardFileBytes);
    const bool area_sized = c.record_size == kAreaRecordSize;
    const Status& fitting = area_sized ? as_areas : as_configs;
    const Status& other = area_sized ? as_configs : as_areas;
    ASSERT_TRUE(IsOk(fitting));
    EXPECT_TRUE(FailsWith(other, doserr::kDiskRead, Op::kRead));
    EXPECT_EQ(other.dos_path(), DosPath("filecfg.dat"));
    std::string read_in;
    if (area_sized) {
      for (const AreaRecord& r : areas) read_in.append(r.bytes.begin(), r.bytes.end());
      EXPECT_EQ(configs.size(), 1u);
    } else {
      for (const HostConfig& r : configs) read_in.append(r.bytes.begin(), r.bytes.end());
      EXPECT_EQ(areas.size(), 1u);
    }
    EXPECT_TRUE(read_in == bytes.substr(0, static_cast<size_t>(c.records) * c.record_size));
    EXPECT_EQ(f.Read(buf.data()).error(), doserr::kDiskRead);
    EXPECT_TRUE(IsOk(f.Close()));
  }
}

TEST_F(RecordFiles, ReadingRecord199OfA199RecordBoardFails) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(199 * kAreaRecordSize));
  RecordFile f(dos_, At("FILECFG.DAT"));
  ASSERT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
  AreaRecord r;
  ASSERT_TRUE(IsOk(f.Seek(198)));
  EXPECT_TRUE(IsOk(f.Read(r.bytes.data())));
  ASSERT_TRUE(IsOk(f.Seek(199)));
  EXPECT_TRUE(FailsWith(f.Read(r.bytes.data()), doserr::kDiskRead, Op::kRead));
}

TEST_F(RecordFiles, SeekingBehindTheEndIsAcceptedAndTheReadThereFails) {
  const std::string bytes = Pattern(200 * kAreaRecordSize);
  WriteFileBytes(Host("FILECFG.DAT"), bytes);
  RecordFile f(dos_, At("FILECFG.DAT"));
  ASSERT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
  AreaRecord r;
  for (int64_t index : {int64_t{250}, int64_t{200}, int64_t{32'767}, int64_t{2'147'483'647}}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(IsOk(f.Seek(index)));
    EXPECT_TRUE(FailsWith(f.Read(r.bytes.data()), doserr::kDiskRead, Op::kRead));
    Result<int64_t> records = f.Size();
    ASSERT_TRUE(IsOk(records));
    EXPECT_EQ(*records, 200);
  }
  // A failed read leaves nothing behind that a later read would see.
  ASSERT_TRUE(IsOk(f.Seek(10)));
  ASSERT_TRUE(IsOk(f.Read(r.bytes.data())));
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
            bytes.substr(10 * kAreaRecordSize, kAreaRecordSize));
}

TEST_F(RecordFiles, AHostConfigShorterThanItsRecordFails) {
  WriteFileBytes(Host("QUICKCFG.DAT"), Pattern(kHostConfigSize - 1));
  RecordFile f(dos_, At("\\quickcfg.dat"));
  ASSERT_TRUE(IsOk(f.OpenExisting(kHostConfigSize, FileAccessMode::kReadWrite)));
  HostConfig config;
  EXPECT_TRUE(FailsWith(f.Read(config.bytes.data()), doserr::kDiskRead, Op::kRead));
}

TEST_F(RecordFiles, WrittenRecordsAreThereAtOnce) {
  RecordFile f(dos_, At("Filecfg.tmp"));
  EXPECT_EQ(f.location().host, HostPath(Host("FILECFG.TMP")));
  ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, i).data())));
  Result<int64_t> records = f.Size();
  ASSERT_TRUE(IsOk(records));
  EXPECT_EQ(*records, 3);

  std::vector<uint8_t> buf(kAreaRecordSize);
  ASSERT_TRUE(IsOk(f.Seek(1)));
  ASSERT_TRUE(IsOk(f.Read(buf.data())));
  EXPECT_EQ(buf, Record(kAreaRecordSize, 1));
  ASSERT_TRUE(IsOk(f.Read(buf.data())));
  EXPECT_EQ(buf, Record(kAreaRecordSize, 2));
  EXPECT_TRUE(FailsWith(f.Read(buf.data()), doserr::kDiskRead, Op::kRead));

  // Writing behind the end makes the file longer.
  ASSERT_TRUE(IsOk(f.Seek(5)));
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 5).data())));
  records = f.Size();
  ASSERT_TRUE(IsOk(records));
  EXPECT_EQ(*records, 6);
  ASSERT_TRUE(IsOk(f.Seek(5)));
  ASSERT_TRUE(IsOk(f.Read(buf.data())));
  EXPECT_EQ(buf, Record(kAreaRecordSize, 5));

  // A sync puts what is buffered into the host file while it stays open:
  // the new file, which has not taken the name yet.
  ASSERT_TRUE(IsOk(f.Seek(6)));
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 6).data())));
  ASSERT_TRUE(IsOk(f.Sync()));
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"TAMBRIEL.$00"});
  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.$00")).substr(6 * kAreaRecordSize),
            Pattern(kAreaRecordSize, 6));
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.TMP"});
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")).size(), 7 * kAreaRecordSize);
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")).substr(5 * kAreaRecordSize),
            Pattern(kAreaRecordSize, 5) + Pattern(kAreaRecordSize, 6));
}

TEST_F(RecordFiles, OpeningAnOpenFileClosesItFirst) {
  RecordFile f(dos_, At("FILECFG.OLD"));
  ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 1).data())));
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 2).data())));
  const int closes = disk_.Count(Call::kClose);
  ASSERT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone)));
  EXPECT_EQ(disk_.Count(Call::kClose), closes + 1);
  Result<int64_t> records = f.Size();
  ASSERT_TRUE(IsOk(records));
  EXPECT_EQ(*records, 2);
  std::vector<uint8_t> buf(kAreaRecordSize);
  ASSERT_TRUE(IsOk(f.Read(buf.data())));
  EXPECT_EQ(buf, Record(kAreaRecordSize, 1));

  // Create while open: the file starts anew at record 0, and the one that
  // was open stays as it is until the new one is closed.
  ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
  records = f.Size();
  ASSERT_TRUE(IsOk(records));
  EXPECT_EQ(*records, 0);
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 9).data())));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")),
            Pattern(kAreaRecordSize, 1) + Pattern(kAreaRecordSize, 2));
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")), Pattern(kAreaRecordSize, 9));
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.OLD"});
}

// Dropped while open, a file opened in place keeps what was written to it;
// a created one is abandoned, and the file it was to replace stays as it
// was, or absent.
TEST_F(RecordFiles, ARecordFileDroppedWhileOpenKeepsWhatItWroteInPlaceOnly) {
  struct Case {
    const char* what;
    bool create;
    bool file_before;
  };
  const Case cases[] = {
      {"opened in place", false, true},
      {"created over a file", true, true},
      {"created where there was none", true, false},
  };
  const std::string old = Pattern(2 * kAreaRecordSize, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(Host("FILECFG.TMP").c_str());
    if (c.file_before) WriteFileBytes(Host("FILECFG.TMP"), old);
    {
      RecordFile f(dos_, At("FILECFG.TMP"));
      ASSERT_TRUE(IsOk(c.create ? f.Create(kAreaRecordSize)
                                : f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
      ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 4).data())));
    }
    if (!c.create) {
      EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")),
                Pattern(kAreaRecordSize, 4) + old.substr(kAreaRecordSize));
    } else if (c.file_before) {
      EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")), old);
    }
    EXPECT_EQ(ListNames(dir_.path()),
              c.file_before ? std::vector<std::string>{"FILECFG.TMP"} : std::vector<std::string>{});
  }
}

// A created file takes the old one's place at its close, under the name
// the old one had, and not a moment before.
TEST_F(RecordFiles, CreateThenCloseReplacesTheFileWhole) {
  WriteFileBytes(Host("FileCfg.Dat"), Pattern(5 * kAreaRecordSize, 1));
  RecordFile f(dos_, At("FILECFG.DAT"));
  ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
  Result<int64_t> records = f.Size();
  ASSERT_TRUE(IsOk(records));
  EXPECT_EQ(*records, 0);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, i).data())));
  ASSERT_TRUE(IsOk(f.Sync()));
  EXPECT_EQ(ReadFileBytes(Host("FileCfg.Dat")), Pattern(5 * kAreaRecordSize, 1));
  ASSERT_TRUE(IsOk(f.Close()));
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += Pattern(kAreaRecordSize, i);
  EXPECT_TRUE(ReadFileBytes(Host("FileCfg.Dat")) == expected);
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FileCfg.Dat"});
  EXPECT_TRUE(FailsWith(f.Close(), doserr::kFileNotOpen, Op::kClose));
}

// A close that cannot put the new file in place fails, closes it all the
// same and leaves the old file as it was: nothing that was not made
// durable takes its place later.
TEST_F(RecordFiles, ACloseThatCannotPutTheNewFileInPlaceLeavesTheOld) {
  struct Case {
    const char* what;
    Call call;
    int err;
    int dos_error;
    Op op;
  };
  const Case cases[] = {
      {"the sync fails", Call::kSync, EIO, doserr::kGeneralFailure, Op::kSync},
      {"the move is refused", Call::kRename, EACCES, doserr::kAccessDenied, Op::kRename},
  };
  const std::string old = Pattern(3 * kAreaRecordSize, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Host("FILECFG.DAT"), old);
    {
      RecordFile f(dos_, At("filecfg.dat"));
      ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
      ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 7).data())));
      disk_.FailNth(c.call, 1, c.err);
      Status closed = f.Close();
      EXPECT_TRUE(FailsWith(closed, c.dos_error, c.op));
      EXPECT_EQ(closed.dos_path(), DosPath("filecfg.dat"));
      EXPECT_EQ(closed.host_path().str(), Host("FILECFG.DAT"));
      EXPECT_FALSE(f.is_open());
      EXPECT_TRUE(ReadFileBytes(Host("FILECFG.DAT")) == old);
      // Closing again, or opening the name anew, puts nothing in place.
      EXPECT_EQ(f.Close().error(), doserr::kFileNotOpen);
      ASSERT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone)));
      ASSERT_TRUE(IsOk(f.Close()));
      EXPECT_TRUE(ReadFileBytes(Host("FILECFG.DAT")) == old)
          << "the new file took the old one's place after its close had failed";
    }
    EXPECT_TRUE(ReadFileBytes(Host("FILECFG.DAT")) == old);
    EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.DAT"});
  }
}

TEST_F(RecordFiles, OperationsOnAFileThatIsNotOpenFailWith103) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(3 * kAreaRecordSize));
  RecordFile never(dos_, At("FILECFG.DAT"));
  RecordFile closed(dos_, At("filecfg.dat"));
  ASSERT_TRUE(IsOk(closed.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
  ASSERT_TRUE(IsOk(closed.Close()));
  RecordFile missing(dos_, At("FILECFG.OLD"));
  Status not_there = missing.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite);
  ASSERT_TRUE(FailsWith(not_there, doserr::kFileNotFound, Op::kOpen));
  EXPECT_EQ(not_there.dos_path(), DosPath("FILECFG.OLD"));
  EXPECT_EQ(not_there.host_path(), HostPath(Host("FILECFG.OLD")));
  EXPECT_FALSE(missing.is_open());

  std::vector<uint8_t> buf(kAreaRecordSize);
  struct Operation {
    const char* what;
    std::optional<Op> op;  // none where the operation has no failure of its own
    std::function<Status(RecordFile&)> run;
  };
  const Operation ops[] = {
      {"read", Op::kRead, [&](RecordFile& f) { return f.Read(buf.data()); }},
      {"write", Op::kWrite, [&](RecordFile& f) { return f.Write(buf.data()); }},
      {"seek", std::nullopt, [](RecordFile& f) { return f.Seek(0); }},
      {"size", Op::kSize, [](RecordFile& f) { return Status(f.Size().status()); }},
      {"close", Op::kClose, [](RecordFile& f) { return f.Close(); }},
      {"sync", Op::kSync, [](RecordFile& f) { return f.Sync(); }},
      {"read all", Op::kRead,
       [](RecordFile& f) {
         std::vector<uint8_t> bytes;
         int64_t records = 0;
         return f.ReadAll(&bytes, &records, kMostBoardFileBytes);
       }},
      {"read raw", Op::kRead,
       [](RecordFile& f) {
         std::vector<uint8_t> bytes;
         return f.ReadRaw(&bytes, kMostBoardFileBytes);
       }},
      {"read all into records", Op::kRead,
       [](RecordFile& f) {
         std::vector<AreaRecord> records;
         return f.ReadAll(&records, kMostBoardFileBytes);
       }},
  };
  for (RecordFile* f : {&never, &closed, &missing}) {
    SCOPED_TRACE(f->location().dos.str());
    for (const Operation& o : ops) {
      SCOPED_TRACE(o.what);
      Status s = o.run(*f);
      EXPECT_EQ(s.error(), doserr::kFileNotOpen) << tambriel::test::StatusText(s);
      if (o.op) {
        EXPECT_EQ(s.op(), *o.op) << tambriel::test::StatusText(s);
      }
      EXPECT_EQ(s.dos_path(), f->location().dos);
      EXPECT_EQ(s.host_path(), f->location().host);
    }
  }
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.DAT")), Pattern(3 * kAreaRecordSize));
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.DAT"});
}

// A name that led nowhere when it was looked up: every use of the file
// fails with the lookup's own failure, detail and name, under the
// operation that was tried.
TEST_F(RecordFiles, ANameThatLedNowhereFailsEveryUseWithItsLookup) {
  WriteFileBytes(Host("FileCfg.Dat"), "one");
  WriteFileBytes(Host("filecfg.dat"), "two");
  struct Case {
    const char* dos;
    int error;
    bool detail;  // whether the operator is told more
  };
  const Case cases[] = {
      {"C:\\NOWHERE\\FILECFG.DAT", doserr::kPathNotFound, false},
      {"D:\\FILECFG.DAT", doserr::kPathNotFound, true},
      {"FILECFG.DAT", doserr::kAccessDenied, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    const Location where = At(c.dos);
    ASSERT_FALSE(where.ok());
    RecordFile f(dos_, where);
    const std::pair<Op, Status> uses[] = {
        {Op::kOpen, f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone)},
        {Op::kCreate, f.Create(kAreaRecordSize)},
        {Op::kDelete, f.Delete()},
        {Op::kRename, f.Rename(At("FILECFG.NEW"))},
    };
    for (const auto& [op, s] : uses) {
      EXPECT_TRUE(FailsWith(s, c.error, op));
      EXPECT_EQ(s.dos_path(), DosPath(c.dos));
      EXPECT_EQ(s.detail(), where.lookup.detail());
      EXPECT_EQ(s.detail().empty(), !c.detail) << s.detail();
    }
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.location().dos, DosPath(c.dos));
  }
  // And a good file renamed to such a name keeps its own.
  RecordFile good(dos_, At("FILECFG.OLD"));
  ASSERT_TRUE(IsOk(good.Create(kAreaRecordSize)));
  ASSERT_TRUE(IsOk(good.Close()));
  Status s = good.Rename(At("C:\\NOWHERE\\FILECFG.DAT"));
  EXPECT_TRUE(FailsWith(s, doserr::kPathNotFound, Op::kRename));
  EXPECT_EQ(s.dos_path(), DosPath("C:\\NOWHERE\\FILECFG.DAT"));
  EXPECT_EQ(good.location().dos, DosPath("FILECFG.OLD"));
  EXPECT_EQ(ListNames(dir_.path()),
            (std::vector<std::string>{"FILECFG.OLD", "FileCfg.Dat", "filecfg.dat"}));
}

TEST_F(RecordFiles, TheAccessModeDecidesWhetherAReadOnlyFileOpens) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(2 * kAreaRecordSize));
  MakeReadOnly(Host("FILECFG.DAT"));
  RecordFile f(dos_, At("filecfg.dat"));
  Status writing = f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite);
  EXPECT_TRUE(FailsWith(writing, doserr::kAccessDenied, Op::kOpen));
  EXPECT_EQ(writing.dos_path(), DosPath("filecfg.dat"));
  EXPECT_EQ(writing.host_path(), HostPath(Host("FILECFG.DAT")));
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(FailsWith(f.Create(kAreaRecordSize), doserr::kAccessDenied, Op::kCreate));
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone)));
  EXPECT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.DAT")), Pattern(2 * kAreaRecordSize));
}

TEST_F(RecordFiles, DeleteAndRenameWorkByName) {
  WriteFileBytes(Host("FileCfg.Old"), Pattern(kAreaRecordSize, 1));
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(kAreaRecordSize, 2));
  RecordFile dat(dos_, At("\\filecfg.dat"));
  RecordFile old(dos_, At("\\Filecfg.old"));
  EXPECT_EQ(old.location().host, HostPath(Host("FileCfg.Old")));

  // The file in the way is the one the failure names, by both its names.
  Status in_the_way = old.Rename(At("\\FILECFG.DAT"));
  EXPECT_TRUE(FailsWith(in_the_way, doserr::kAccessDenied, Op::kRename));
  EXPECT_EQ(in_the_way.dos_path(), DosPath("\\FILECFG.DAT"));
  EXPECT_EQ(in_the_way.host_path(), HostPath(Host("FILECFG.DAT")));
  EXPECT_EQ(old.location().dos, DosPath("\\Filecfg.old"));
  EXPECT_EQ(old.location().host, HostPath(Host("FileCfg.Old")));
  ASSERT_TRUE(IsOk(dat.Delete()));
  Status twice = dat.Delete();
  EXPECT_TRUE(FailsWith(twice, doserr::kFileNotFound, Op::kDelete));
  EXPECT_EQ(twice.dos_path(), DosPath("\\filecfg.dat"));
  EXPECT_EQ(twice.host_path(), HostPath(Host("FILECFG.DAT")));

  // The new name, looked up now that it is free, is the upper-case one.
  const Location to = At("\\filecfg.dat");
  ASSERT_TRUE(IsOk(old.Rename(to)));
  EXPECT_EQ(old.location().dos, DosPath("\\filecfg.dat"));
  EXPECT_EQ(old.location().host, HostPath(Host("FILECFG.DAT")));
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.DAT"});

  // From then on the object names the renamed file.
  ASSERT_TRUE(IsOk(old.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
  AreaRecord r;
  ASSERT_TRUE(IsOk(old.Read(r.bytes.data())));
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), Pattern(kAreaRecordSize, 1));
  EXPECT_TRUE(IsOk(old.Close()));
  ASSERT_TRUE(IsOk(old.Delete()));
  EXPECT_TRUE(ListNames(dir_.path()).empty());
}

// Whatever a phase does with one file object, the results are those of a
// file written and read one record at a time.
struct ModelFile {
  std::string bytes;
  int64_t position = 0;
  size_t record_size;

  int Read(std::vector<uint8_t>* out) {
    const size_t at = static_cast<size_t>(position) * record_size;
    if (at + record_size > bytes.size()) return doserr::kDiskRead;
    out->assign(bytes.begin() + static_cast<long>(at),
                bytes.begin() + static_cast<long>(at + record_size));
    ++position;
    return 0;
  }
  void Write(const std::vector<uint8_t>& record) {
    const size_t at = static_cast<size_t>(position) * record_size;
    if (bytes.size() < at + record_size) bytes.resize(at + record_size, '\0');
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<long>(at));
    ++position;
  }
  int64_t Size() const { return static_cast<int64_t>(bytes.size() / record_size); }
};

struct MixCase {
  size_t record_size;
  size_t initial_records;
  size_t partial_tail;
  unsigned seed;
};

TEST_F(RecordFiles, InterleavedSeekWriteReadAndSizeActAsUnbufferedIo) {
  const MixCase cases[] = {
      {kAreaRecordSize, 400, 0, 1},  {kAreaRecordSize, 200, 100, 2}, {kAreaRecordSize, 0, 0, 3},
      {kHostConfigSize, 40, 7, 4},   {167, 1000, 166, 5},            {kAreaRecordSize, 600, 1, 6},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE("record size " + std::to_string(c.record_size) + ", seed " +
                 std::to_string(c.seed));
    ModelFile model{Pattern(c.initial_records * c.record_size + c.partial_tail, 77), 0,
                    c.record_size};
    WriteFileBytes(Host("MIXED.DAT"), model.bytes);
    RecordFile f(dos_, At("mixed.dat"));
    ASSERT_TRUE(IsOk(f.OpenExisting(c.record_size, FileAccessMode::kReadWrite)));

    std::mt19937 rng(c.seed);
    auto below = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n)); };
    std::vector<uint8_t> got(c.record_size), want;
    bool must_seek = false;  // after a failed read the position is not defined
    for (int step = 0; step < 3000; ++step) {
      const int64_t kind = must_seek ? 0 : below(10);
      const int64_t run = 1 + below(40);
      if (kind < 2) {
        const int64_t index = below(model.Size() + 4);
        ASSERT_TRUE(IsOk(f.Seek(index))) << "step " << step;
        model.position = index;
        must_seek = false;
      } else if (kind < 5) {
        for (int64_t k = 0; k < run; ++k) {
          std::vector<uint8_t> record = Record(c.record_size, step * 50 + static_cast<int>(k));
          ASSERT_TRUE(IsOk(f.Write(record.data()))) << "step " << step;
          model.Write(record);
        }
      } else if (kind < 9) {
        for (int64_t k = 0; k < run && !must_seek; ++k) {
          const int expected = model.Read(&want);
          ASSERT_EQ(f.Read(got.data()).error(), expected)
              << "step " << step << " at " << model.position;
          if (expected == 0) {
            ASSERT_EQ(got, want) << "step " << step;
          } else {
            must_seek = true;
          }
        }
      } else {
        Result<int64_t> records = f.Size();
        ASSERT_TRUE(IsOk(records)) << "step " << step;
        ASSERT_EQ(*records, model.Size()) << "step " << step;
      }
    }
    ASSERT_TRUE(IsOk(f.Close()));
    EXPECT_TRUE(ReadFileBytes(Host("MIXED.DAT")) == model.bytes);
  }
}

TEST_F(RecordFiles, ReadingAWholeFileInOrderTakesFewDiskReads) {
  constexpr int64_t kRecords = 32'767;
  const std::string bytes = Pattern(static_cast<size_t>(kRecords) * kAreaRecordSize);
  WriteFileBytes(Host("FILECFG.DAT"), bytes);
  RecordFile f(dos_, At("FILECFG.DAT"));
  ASSERT_TRUE(IsOk(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone)));
  const int before = disk_.Count(Call::kReadAt);
  AreaRecord r;
  for (int64_t i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(IsOk(f.Read(r.bytes.data()))) << "record " << i;
    if (i % 4096 == 0 || i == kRecords - 1) {
      ASSERT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
                bytes.substr(static_cast<size_t>(i) * kAreaRecordSize, kAreaRecordSize));
    }
  }
  EXPECT_TRUE(FailsWith(f.Read(r.bytes.data()), doserr::kDiskRead, Op::kRead));
  const int reads = disk_.Count(Call::kReadAt) - before;
  EXPECT_LT(reads * 100, kRecords) << reads << " reads for " << kRecords << " records";
}

struct FullDiskCase {
  int64_t room;  // bytes the disk still takes
  int writes_that_fit;
};

// In place or created, the failure surfaces; in place, what fitted is
// there, and created, the file that was there before is left as it was.
TEST_F(RecordFiles, AFullDiskFailsWith101ByTheCloseAtTheLatest) {
  const FullDiskCase cases[] = {
      {0, 0},
      {100, 0},
      {2 * static_cast<int64_t>(kAreaRecordSize), 2},
      {2 * static_cast<int64_t>(kAreaRecordSize) + 233, 2},
      {1000 * static_cast<int64_t>(kAreaRecordSize), 1000},
  };
  const std::string old = "the backup as it was";
  for (bool create : {false, true}) {
    for (const FullDiskCase& c : cases) {
      SCOPED_TRACE(std::string(create ? "created" : "in place") + ", room for " +
                   std::to_string(c.room) + " bytes");
      WriteFileBytes(Host("FILECFG.OLD"), old);
      RecordFile f(dos_, At("Filecfg.old"));
      ASSERT_TRUE(IsOk(create ? f.Create(kAreaRecordSize)
                              : f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite)));
      disk_.room = c.room;
      // Writes are batched, so the failure may surface at any later write
      // or at the close; it must surface, and as 101.
      Status first;
      for (int i = 0; i <= c.writes_that_fit; ++i) {
        Status s = f.Write(Record(kAreaRecordSize, i).data());
        if (first.ok()) first = s;
      }
      Status closed = f.Close();
      if (first.ok()) first = closed;
      EXPECT_TRUE(FailsWith(first, doserr::kDiskWrite, Op::kWrite));
      EXPECT_EQ(first.dos_path(), DosPath("Filecfg.old"));
      EXPECT_EQ(first.host_path().str(), Host("FILECFG.OLD"));
      EXPECT_FALSE(f.is_open());
      disk_.room.reset();
      EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.OLD"});
      if (create) {
        EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")), old);
      } else {
        // The records written before the disk filled up are all there.
        std::string written;
        for (int i = 0; i < c.writes_that_fit; ++i) written += Pattern(kAreaRecordSize, i);
        EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")).substr(0, written.size()), written);
      }
    }
  }
}

// A write that puts only part of its bytes without an error is a full disk
// all the same.
TEST_F(RecordFiles, AShortWriteFailsWith101) {
  RecordFile f(dos_, At("FILECFG.TMP"));
  ASSERT_TRUE(IsOk(f.Create(kAreaRecordSize)));
  ASSERT_TRUE(IsOk(f.Write(Record(kAreaRecordSize, 1).data())));
  disk_.hook = [](const CallInfo& call) {
    return call.call == Call::kWriteAt ? Action::ShortWrite() : Action::Pass();
  };
  Status synced = f.Sync();
  EXPECT_TRUE(FailsWith(synced, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(synced.dos_path(), DosPath("FILECFG.TMP"));
  disk_.hook = nullptr;
  // A created file that missed a write never takes the old one's place,
  // even when the close has nothing left to write.
  EXPECT_TRUE(FailsWith(f.Close(), doserr::kDiskWrite, Op::kWrite));
  EXPECT_FALSE(FileExists(Host("FILECFG.TMP")));
  EXPECT_TRUE(ListNames(dir_.path()).empty());
}

}  // namespace
