// The record reader on files of any size and any record size, checked
// against a plain copy of the file: a record is read only when it lies
// whole in the file, and it reads as the bytes there; writes land where
// the position says.
#include <cstring>
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "dos/dos.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/memory_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const size_t record_size = 1 + in.Byte() % 255;
  const std::string steps = in.Piece(48);
  std::string model = in.Rest();

  MemoryDisk disk;
  disk.AddFile("/BBS/FILECFG.DAT", model);
  Dos dos(disk, DriveMap{}, "/BBS");
  RecordFile file(dos);
  file.Assign("FILECFG.DAT");
  FUZZ_CHECK(file.OpenExisting(record_size, FileAccessMode::kReadWrite) == 0);

  int64_t position = 0;
  std::vector<uint8_t> record(record_size);
  for (size_t i = 0; i + 1 < steps.size(); i += 2) {
    const uint8_t op = static_cast<uint8_t>(steps[i]) % 6;
    const uint8_t arg = static_cast<uint8_t>(steps[i + 1]);
    const int64_t whole = static_cast<int64_t>(model.size() / record_size);
    switch (op) {
      case 0: {  // read
        int err = file.Read(record.data());
        if (position < whole) {
          FUZZ_CHECK(err == 0);
          FUZZ_CHECK(std::memcmp(record.data(), model.data() + position * record_size,
                                 record_size) == 0);
          ++position;
        } else {
          FUZZ_CHECK(err == 100);
        }
        break;
      }
      case 1:  // seek, also past the end
        position = arg % (whole + 3);
        FUZZ_CHECK(file.Seek(position) == 0);
        break;
      case 2: {  // write
        std::memset(record.data(), arg, record_size);
        FUZZ_CHECK(file.Write(record.data()) == 0);
        const size_t at = static_cast<size_t>(position) * record_size;
        if (model.size() < at + record_size) model.resize(at + record_size);
        std::memset(model.data() + at, arg, record_size);
        ++position;
        break;
      }
      case 3: {
        int64_t records = -1;
        FUZZ_CHECK(file.Size(&records) == 0);
        FUZZ_CHECK(records == whole);
        break;
      }
      case 4: {
        std::vector<uint8_t> bytes;
        int64_t records = -1;
        FUZZ_CHECK(file.ReadAll(&bytes, &records) == 0);
        FUZZ_CHECK(records == whole);
        FUZZ_CHECK(bytes.size() == static_cast<size_t>(whole) * record_size);
        FUZZ_CHECK(std::string(bytes.begin(), bytes.end()) == model.substr(0, bytes.size()));
        position = whole;
        break;
      }
      case 5: {
        std::vector<uint8_t> bytes;
        FUZZ_CHECK(file.ReadRaw(&bytes) == 0);
        FUZZ_CHECK(std::string(bytes.begin(), bytes.end()) == model);
        break;
      }
    }
  }
  FUZZ_CHECK(file.Close() == 0);
  FUZZ_CHECK(*disk.File("/BBS/FILECFG.DAT") == model);
  return 0;
}
