// Record files: whole records only, reads behind the end fail with 100,
// seeks are never checked, and buffering inside the file object never
// shows through.
#include "areadata/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../dos/forwarding_disk.h"
#include "areadata/records.h"
#include "dos/dos_error.h"
#include "support/files.h"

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

DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = root;
  return drives;
}

// Counts the reads that reach the disk; can make the disk fill up after a
// given number of bytes.
class TestDisk : public ForwardingDisk {
 public:
  int reads = 0;
  int64_t room = -1;  // bytes that still fit, -1 without limit

  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override {
    ++reads;
    return real_.ReadAt(fd, buf, n, offset, got);
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    if (room < 0 || static_cast<int64_t>(n) <= room) {
      if (room >= 0) room -= static_cast<int64_t>(n);
      return real_.WriteAt(fd, buf, n, offset, put);
    }
    int err = real_.WriteAt(fd, buf, static_cast<size_t>(room), offset, put);
    room = 0;
    return err ? err : ENOSPC;
  }
};

// The current directory is the root of drive C:, a temporary folder.
class RecordFiles : public ::testing::Test {
 protected:
  RecordFiles() : dos_(disk_, DriveCAt(dir_.path()), dir_.path()) {}

  std::string Host(const std::string& name) const { return dir_.Sub(name); }

  TempDir dir_;
  TestDisk disk_;
  Dos dos_;
};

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
    RecordFile f(dos_);
    f.Assign("filecfg.dat");
    ASSERT_EQ(f.OpenExisting(c.record_size, FileAccessMode::kReadOnlyDenyNone), 0);
    int64_t records = -1;
    ASSERT_EQ(f.Size(&records), 0);
    EXPECT_EQ(records, c.records);

    // Every whole record reads as it stands, in order; the next read fails.
    std::vector<uint8_t> buf(c.record_size);
    for (int64_t i = 0; i < records; ++i) {
      ASSERT_EQ(f.Read(buf.data()), 0) << "record " << i;
      ASSERT_EQ(std::string(buf.begin(), buf.end()),
                bytes.substr(static_cast<size_t>(i) * c.record_size, c.record_size))
          << "record " << i;
    }
    EXPECT_EQ(f.Read(buf.data()), doserr::kDiskRead);
    // The same by seeking straight to the records around the end.
    for (int64_t index : {records - 1, records, records + 1}) {
      if (index < 0) continue;
      ASSERT_EQ(f.Seek(index), 0);
      EXPECT_EQ(f.Read(buf.data()), index < records ? 0 : doserr::kDiskRead) << "index " << index;
    }
    int64_t again = -1;
    EXPECT_EQ(f.Size(&again), 0);
    EXPECT_EQ(again, c.records);
    EXPECT_EQ(f.Close(), 0);
  }
}

TEST_F(RecordFiles, ReadingRecord199OfA199RecordBoardFails) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(199 * kAreaRecordSize));
  RecordFile f(dos_);
  f.Assign("FILECFG.DAT");
  ASSERT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite), 0);
  AreaRecord r;
  ASSERT_EQ(f.Seek(198), 0);
  EXPECT_EQ(f.Read(r.bytes.data()), 0);
  ASSERT_EQ(f.Seek(199), 0);
  EXPECT_EQ(f.Read(r.bytes.data()), doserr::kDiskRead);
}

TEST_F(RecordFiles, SeekingBehindTheEndIsAcceptedAndTheReadThereFails) {
  const std::string bytes = Pattern(200 * kAreaRecordSize);
  WriteFileBytes(Host("FILECFG.DAT"), bytes);
  RecordFile f(dos_);
  f.Assign("FILECFG.DAT");
  ASSERT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite), 0);
  AreaRecord r;
  for (int64_t index : {int64_t{250}, int64_t{200}, int64_t{32'767}, int64_t{2'147'483'647}}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(f.Seek(index), 0);
    EXPECT_EQ(f.Read(r.bytes.data()), doserr::kDiskRead);
    int64_t records = -1;
    EXPECT_EQ(f.Size(&records), 0);
    EXPECT_EQ(records, 200);
  }
  // A failed read leaves nothing behind that a later read would see.
  ASSERT_EQ(f.Seek(10), 0);
  ASSERT_EQ(f.Read(r.bytes.data()), 0);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
            bytes.substr(10 * kAreaRecordSize, kAreaRecordSize));
}

TEST_F(RecordFiles, AHostConfigShorterThanItsRecordFails) {
  WriteFileBytes(Host("QUICKCFG.DAT"), Pattern(kHostConfigSize - 1));
  RecordFile f(dos_);
  f.Assign("\\quickcfg.dat");
  ASSERT_EQ(f.OpenExisting(kHostConfigSize, FileAccessMode::kReadWrite), 0);
  HostConfig config;
  EXPECT_EQ(f.Read(config.bytes.data()), doserr::kDiskRead);
}

TEST_F(RecordFiles, WrittenRecordsAreThereAtOnce) {
  RecordFile f(dos_);
  f.Assign("Filecfg.tmp");
  ASSERT_EQ(f.Create(kAreaRecordSize), 0);
  EXPECT_EQ(f.host_path(), Host("FILECFG.TMP"));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(f.Write(Record(kAreaRecordSize, i).data()), 0);
  int64_t records = -1;
  ASSERT_EQ(f.Size(&records), 0);
  EXPECT_EQ(records, 3);

  std::vector<uint8_t> buf(kAreaRecordSize);
  ASSERT_EQ(f.Seek(1), 0);
  ASSERT_EQ(f.Read(buf.data()), 0);
  EXPECT_EQ(buf, Record(kAreaRecordSize, 1));
  ASSERT_EQ(f.Read(buf.data()), 0);
  EXPECT_EQ(buf, Record(kAreaRecordSize, 2));
  EXPECT_EQ(f.Read(buf.data()), doserr::kDiskRead);

  // Writing behind the end makes the file longer.
  ASSERT_EQ(f.Seek(5), 0);
  ASSERT_EQ(f.Write(Record(kAreaRecordSize, 5).data()), 0);
  ASSERT_EQ(f.Size(&records), 0);
  EXPECT_EQ(records, 6);
  ASSERT_EQ(f.Seek(5), 0);
  ASSERT_EQ(f.Read(buf.data()), 0);
  EXPECT_EQ(buf, Record(kAreaRecordSize, 5));
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")).size(), 6 * kAreaRecordSize);
}

TEST_F(RecordFiles, OpeningAnOpenFileClosesItFirst) {
  RecordFile f(dos_);
  f.Assign("FILECFG.OLD");
  ASSERT_EQ(f.Create(kAreaRecordSize), 0);
  ASSERT_EQ(f.Write(Record(kAreaRecordSize, 1).data()), 0);
  ASSERT_EQ(f.Write(Record(kAreaRecordSize, 2).data()), 0);
  ASSERT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone), 0);
  int64_t records = -1;
  ASSERT_EQ(f.Size(&records), 0);
  EXPECT_EQ(records, 2);
  std::vector<uint8_t> buf(kAreaRecordSize);
  ASSERT_EQ(f.Read(buf.data()), 0);
  EXPECT_EQ(buf, Record(kAreaRecordSize, 1));

  // Create while open: the file is cut to nothing and starts at record 0.
  ASSERT_EQ(f.Create(kAreaRecordSize), 0);
  ASSERT_EQ(f.Size(&records), 0);
  EXPECT_EQ(records, 0);
  ASSERT_EQ(f.Write(Record(kAreaRecordSize, 9).data()), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")), Pattern(kAreaRecordSize, 9));
}

TEST_F(RecordFiles, ARecordFileDroppedWhileOpenKeepsWhatItWrote) {
  {
    RecordFile f(dos_);
    f.Assign("FILECFG.TMP");
    ASSERT_EQ(f.Create(kAreaRecordSize), 0);
    ASSERT_EQ(f.Write(Record(kAreaRecordSize, 4).data()), 0);
  }
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.TMP")), Pattern(kAreaRecordSize, 4));
}

TEST_F(RecordFiles, OperationsOnAFileThatIsNotOpenFailWith103) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(3 * kAreaRecordSize));
  RecordFile never(dos_);
  never.Assign("FILECFG.DAT");
  RecordFile closed(dos_);
  closed.Assign("FILECFG.DAT");
  ASSERT_EQ(closed.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite), 0);
  ASSERT_EQ(closed.Close(), 0);
  RecordFile missing(dos_);
  missing.Assign("FILECFG.OLD");
  ASSERT_EQ(missing.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite),
            doserr::kFileNotFound);

  std::vector<uint8_t> buf(kAreaRecordSize);
  int64_t records = 0;
  const std::vector<std::pair<const char*, std::function<int(RecordFile&)>>> ops = {
      {"read", [&](RecordFile& f) { return f.Read(buf.data()); }},
      {"write", [&](RecordFile& f) { return f.Write(buf.data()); }},
      {"seek", [](RecordFile& f) { return f.Seek(0); }},
      {"size", [&](RecordFile& f) { return f.Size(&records); }},
      {"close", [](RecordFile& f) { return f.Close(); }},
      {"sync", [](RecordFile& f) { return f.Sync(); }},
  };
  for (RecordFile* f : {&never, &closed, &missing}) {
    for (const auto& [what, op] : ops) {
      SCOPED_TRACE(what);
      EXPECT_EQ(op(*f), doserr::kFileNotOpen);
    }
  }
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.DAT")), Pattern(3 * kAreaRecordSize));
}

TEST_F(RecordFiles, TheAccessModeDecidesWhetherAReadOnlyFileOpens) {
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(2 * kAreaRecordSize));
  MakeReadOnly(Host("FILECFG.DAT"));
  RecordFile f(dos_);
  f.Assign("filecfg.dat");
  EXPECT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite), doserr::kAccessDenied);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.Create(kAreaRecordSize), doserr::kAccessDenied);
  EXPECT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.DAT")), Pattern(2 * kAreaRecordSize));
}

TEST_F(RecordFiles, DeleteAndRenameWorkByName) {
  WriteFileBytes(Host("FileCfg.Old"), Pattern(kAreaRecordSize, 1));
  WriteFileBytes(Host("FILECFG.DAT"), Pattern(kAreaRecordSize, 2));
  RecordFile dat(dos_);
  dat.Assign("\\filecfg.dat");
  RecordFile old(dos_);
  old.Assign("\\Filecfg.old");

  EXPECT_EQ(old.Rename("\\FILECFG.DAT"), doserr::kAccessDenied);
  EXPECT_EQ(old.name(), "\\Filecfg.old");
  ASSERT_EQ(dat.Delete(), 0);
  EXPECT_EQ(dat.Delete(), doserr::kFileNotFound);
  ASSERT_EQ(old.Rename("\\FILECFG.DAT"), 0);
  EXPECT_EQ(old.name(), "\\FILECFG.DAT");
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.DAT"});

  // From then on the object names the renamed file.
  ASSERT_EQ(old.OpenExisting(kAreaRecordSize, FileAccessMode::kReadWrite), 0);
  AreaRecord r;
  ASSERT_EQ(old.Read(r.bytes.data()), 0);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), Pattern(kAreaRecordSize, 1));
  EXPECT_EQ(old.Close(), 0);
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
    RecordFile f(dos_);
    f.Assign("mixed.dat");
    ASSERT_EQ(f.OpenExisting(c.record_size, FileAccessMode::kReadWrite), 0);

    std::mt19937 rng(c.seed);
    auto below = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n)); };
    std::vector<uint8_t> got(c.record_size), want;
    bool must_seek = false;  // after a failed read the position is not defined
    for (int step = 0; step < 3000; ++step) {
      const int64_t kind = must_seek ? 0 : below(10);
      const int64_t run = 1 + below(40);
      if (kind < 2) {
        const int64_t index = below(model.Size() + 4);
        ASSERT_EQ(f.Seek(index), 0) << "step " << step;
        model.position = index;
        must_seek = false;
      } else if (kind < 5) {
        for (int64_t k = 0; k < run; ++k) {
          std::vector<uint8_t> record = Record(c.record_size, step * 50 + static_cast<int>(k));
          ASSERT_EQ(f.Write(record.data()), 0) << "step " << step;
          model.Write(record);
        }
      } else if (kind < 9) {
        for (int64_t k = 0; k < run && !must_seek; ++k) {
          const int expected = model.Read(&want);
          ASSERT_EQ(f.Read(got.data()), expected) << "step " << step << " at " << model.position;
          if (expected == 0) {
            ASSERT_EQ(got, want) << "step " << step;
          } else {
            must_seek = true;
          }
        }
      } else {
        int64_t records = -1;
        ASSERT_EQ(f.Size(&records), 0) << "step " << step;
        ASSERT_EQ(records, model.Size()) << "step " << step;
      }
    }
    ASSERT_EQ(f.Close(), 0);
    EXPECT_TRUE(ReadFileBytes(Host("MIXED.DAT")) == model.bytes);
  }
}

TEST_F(RecordFiles, ReadingAWholeFileInOrderTakesFewDiskReads) {
  constexpr int64_t kRecords = 32'767;
  const std::string bytes = Pattern(static_cast<size_t>(kRecords) * kAreaRecordSize);
  WriteFileBytes(Host("FILECFG.DAT"), bytes);
  RecordFile f(dos_);
  f.Assign("FILECFG.DAT");
  ASSERT_EQ(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone), 0);
  disk_.reads = 0;
  AreaRecord r;
  for (int64_t i = 0; i < kRecords; ++i) {
    ASSERT_EQ(f.Read(r.bytes.data()), 0) << "record " << i;
    if (i % 4096 == 0 || i == kRecords - 1) {
      ASSERT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
                bytes.substr(static_cast<size_t>(i) * kAreaRecordSize, kAreaRecordSize));
    }
  }
  EXPECT_EQ(f.Read(r.bytes.data()), doserr::kDiskRead);
  EXPECT_LT(disk_.reads * 100, kRecords) << disk_.reads << " reads for " << kRecords << " records";
}

struct FullDiskCase {
  int64_t room;  // bytes the disk still takes
  int writes_that_fit;
};

TEST_F(RecordFiles, AFullDiskFailsWith101ByTheCloseAtTheLatest) {
  const FullDiskCase cases[] = {
      {0, 0},
      {100, 0},
      {2 * static_cast<int64_t>(kAreaRecordSize), 2},
      {2 * static_cast<int64_t>(kAreaRecordSize) + 233, 2},
      {1000 * static_cast<int64_t>(kAreaRecordSize), 1000},
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("room for " + std::to_string(c.room) + " bytes");
    RecordFile f(dos_);
    f.Assign("FILECFG.OLD");
    ASSERT_EQ(f.Create(kAreaRecordSize), 0);
    disk_.room = c.room;
    // Writes are batched, so the failure may surface at any later write or
    // at the close; it must surface, and as 101.
    int first = 0;
    for (int i = 0; i <= c.writes_that_fit; ++i) {
      int err = f.Write(Record(kAreaRecordSize, i).data());
      if (first == 0) first = err;
    }
    int closed = f.Close();
    if (first == 0) first = closed;
    EXPECT_EQ(first, doserr::kDiskWrite);
    disk_.room = -1;
    // The records written before the disk filled up are all there.
    std::string written;
    for (int i = 0; i < c.writes_that_fit; ++i) written += Pattern(kAreaRecordSize, i);
    EXPECT_EQ(ReadFileBytes(Host("FILECFG.OLD")).substr(0, written.size()), written);
  }
}

}  // namespace
