// The record file on files of any size and any record size, checked
// against a plain copy of the file: a record is read only when it lies
// whole in the file, and it reads as the bytes there; a read behind the end
// fails with 100, one on a closed file with 103, both naming the file;
// writes land where the position says, also past the end; and the
// buffering never shows through: whenever the file has been read, sized,
// synced or closed, the disk holds just what the copy holds.  A file read
// whole that is larger than it may be is refused, by one byte too.  A
// created file replaces the old one when it is closed, and not before.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/location.h"
#include "fuzz_input.h"
#include "memory_disk.h"

using namespace tambriel;

namespace {

constexpr char kPath[] = "/BBS/FILECFG.DAT";

Location Locate(Dos& dos, const char* name) {
  Location where;
  where.dos = DosPath(name);
  Result<Located> found = dos.Resolve(where.dos, PathUse::kExisting);
  FUZZ_CHECK(found.ok());
  where.host = found->path;
  where.existed = found->exists;
  return where;
}

std::vector<std::string> Names(Disk& disk, const char* folder) {
  std::vector<DirEntry> entries;
  FUZZ_CHECK(disk.ListDir(HostPath(folder), &entries).ok());
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

void CheckFailure(const Status& s, StatusKind kind, Op op, const RecordFile& file) {
  FUZZ_CHECK(!s.ok());
  FUZZ_CHECK(s.kind() == kind);
  FUZZ_CHECK(s.op() == op);
  FUZZ_CHECK(s.dos_path() == file.location().dos);
  FUZZ_CHECK(s.host_path() == file.location().host);
}

void CheckFailure(const Status& s, int error, Op op, const RecordFile& file) {
  FUZZ_CHECK(!s.ok());
  FUZZ_CHECK(s.kind() == StatusKind::kDosError);
  FUZZ_CHECK(s.error() == error);
  FUZZ_CHECK(s.op() == op);
  FUZZ_CHECK(s.dos_path() == file.location().dos);
  FUZZ_CHECK(s.host_path() == file.location().host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const size_t record_size = 1 + in.Byte() % 255;
  const std::string steps = in.Piece(48);
  std::string model = in.Rest();

  MemoryDisk disk;
  disk.AddFile(kPath, model);
  Dos dos(disk, DriveMap{}, HostPath("/BBS"));
  RecordFile file(dos, Locate(dos, "filecfg.dat"));
  FUZZ_CHECK(file.location().host == HostPath(kPath));
  FUZZ_CHECK(file.OpenExisting(record_size, FileAccessMode::kReadWrite).ok());
  auto on_disk = [&] { return *disk.File(kPath) == model; };

  int64_t position = 0;
  std::vector<uint8_t> record(record_size);
  for (size_t i = 0; i + 1 < steps.size(); i += 2) {
    const uint8_t op = static_cast<uint8_t>(steps[i]) % 8;
    const uint8_t arg = static_cast<uint8_t>(steps[i + 1]);
    const int64_t whole = static_cast<int64_t>(model.size() / record_size);
    switch (op) {
      case 0: {  // read
        const Status s = file.Read(record.data());
        if (position < whole) {
          FUZZ_CHECK(s.ok());
          FUZZ_CHECK(std::memcmp(record.data(), model.data() + position * record_size,
                                 record_size) == 0);
          ++position;
        } else {
          CheckFailure(s, 100, Op::kRead, file);
        }
        FUZZ_CHECK(on_disk());
        break;
      }
      case 1:  // seek, also past the end
        position = arg % (whole + 3);
        FUZZ_CHECK(file.Seek(position).ok());
        break;
      case 2: {  // write
        std::memset(record.data(), arg, record_size);
        FUZZ_CHECK(file.Write(record.data()).ok());
        const size_t at = static_cast<size_t>(position) * record_size;
        if (model.size() < at + record_size) model.resize(at + record_size);
        std::memset(model.data() + at, arg, record_size);
        ++position;
        break;
      }
      case 3: {
        const Result<int64_t> records = file.Size();
        FUZZ_CHECK(records.ok());
        FUZZ_CHECK(*records == whole);
        FUZZ_CHECK(on_disk());
        break;
      }
      case 4: {
        std::vector<uint8_t> bytes;
        int64_t records = -1;
        if (arg & 1 && !model.empty()) {  // a file one byte larger than it may be
          CheckFailure(file.ReadAll(&bytes, &records, static_cast<int64_t>(model.size()) - 1),
                       StatusKind::kTooLarge, Op::kRead, file);
          FUZZ_CHECK(on_disk());
          break;
        }
        FUZZ_CHECK(file.ReadAll(&bytes, &records, static_cast<int64_t>(model.size())).ok());
        FUZZ_CHECK(records == whole);
        FUZZ_CHECK(bytes.size() == static_cast<size_t>(whole) * record_size);
        FUZZ_CHECK(std::string(bytes.begin(), bytes.end()) == model.substr(0, bytes.size()));
        FUZZ_CHECK(on_disk());
        position = whole;
        break;
      }
      case 5: {
        std::vector<uint8_t> bytes;
        if (arg & 1 && !model.empty()) {
          CheckFailure(file.ReadRaw(&bytes, static_cast<int64_t>(model.size()) - 1),
                       StatusKind::kTooLarge, Op::kRead, file);
          FUZZ_CHECK(on_disk());
          break;
        }
        FUZZ_CHECK(file.ReadRaw(&bytes, static_cast<int64_t>(model.size())).ok());
        FUZZ_CHECK(std::string(bytes.begin(), bytes.end()) == model);
        FUZZ_CHECK(on_disk());
        break;
      }
      case 6:
        FUZZ_CHECK(file.Sync().ok());
        FUZZ_CHECK(on_disk());
        break;
      case 7: {  // close, and open again at the first record
        FUZZ_CHECK(file.Close().ok());
        FUZZ_CHECK(!file.is_open());
        FUZZ_CHECK(on_disk());
        FUZZ_CHECK(disk.open_descriptors() == 0);
        CheckFailure(file.Read(record.data()), 103, Op::kRead, file);
        CheckFailure(file.Write(record.data()), 103, Op::kWrite, file);
        CheckFailure(file.Size().status(), 103, Op::kSize, file);
        FUZZ_CHECK(on_disk());
        FUZZ_CHECK(file.OpenExisting(record_size, FileAccessMode::kReadWrite).ok());
        position = 0;
        break;
      }
    }
  }
  FUZZ_CHECK(file.Close().ok());
  FUZZ_CHECK(on_disk());
  FUZZ_CHECK(disk.open_descriptors() == 0);

  // A created file takes the old one's place when it is closed, and only
  // then: dropped before, it leaves the old file as it was.  Either way
  // nothing else is left in the folder.
  const std::string before = model;
  {
    RecordFile created(dos, Locate(dos, "FILECFG.DAT"));
    FUZZ_CHECK(created.Create(record_size).ok());
    std::memset(record.data(), 0xA5, record_size);
    FUZZ_CHECK(created.Write(record.data()).ok());
    FUZZ_CHECK(*disk.File(kPath) == before);
  }
  FUZZ_CHECK(*disk.File(kPath) == before);
  FUZZ_CHECK(Names(disk, "/BBS") == std::vector<std::string>{"FILECFG.DAT"});
  RecordFile created(dos, Locate(dos, "FILECFG.DAT"));
  FUZZ_CHECK(created.Create(record_size).ok());
  std::string reversed;
  for (size_t r = model.size() / record_size; r-- > 0;) {
    FUZZ_CHECK(created.Write(model.data() + r * record_size).ok());
    reversed += model.substr(r * record_size, record_size);
  }
  FUZZ_CHECK(*disk.File(kPath) == before);
  FUZZ_CHECK(created.Close().ok());
  FUZZ_CHECK(*disk.File(kPath) == reversed);
  FUZZ_CHECK(Names(disk, "/BBS") == std::vector<std::string>{"FILECFG.DAT"});
  FUZZ_CHECK(disk.open_descriptors() == 0);
  return 0;
}
