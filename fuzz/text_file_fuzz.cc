// The line reader on a text file of any content: lines never hold a CR or
// pass the capacity asked for, the reading stops at the first Ctrl-Z, and
// every way of walking the file comes to its end.
#include <string>

#include "areadata/text_file.h"
#include "dos/dos.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/memory_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string steps = in.Piece(64);
  const std::string content = in.Rest();

  MemoryDisk disk;
  disk.AddFile("/WORK/FILECFG.IDX", content);
  Dos dos(disk, DriveMap{}, "/WORK");
  TextFile file(dos);
  file.Assign("filecfg.idx");
  FUZZ_CHECK(file.OpenRead() == 0);

  const size_t ctrl_z = content.find('\x1A');
  const std::string logical = content.substr(0, ctrl_z);
  std::string seen;  // what the reads handed out, in order
  // Each step either consumes input or finds the end; the bound is only
  // there to catch one that does neither.
  for (size_t i = 0; !file.Eof(); ++i) {
    FUZZ_CHECK(i <= 4 * logical.size() + 4);
    const uint8_t step = steps.empty() ? 0 : static_cast<uint8_t>(steps[i % steps.size()]);
    if (step % 3 == 0) {
      const size_t capacity = 1 + step % 80;
      std::string line = file.ReadString(capacity);
      FUZZ_CHECK(line.size() <= capacity);
      FUZZ_CHECK(line.find('\r') == std::string::npos);
      FUZZ_CHECK(line.find('\x1A') == std::string::npos);
      seen += line;
      file.SkipRestOfLine();
    } else if (step % 3 == 1) {
      int32_t value = 0;
      int err = file.ReadInteger(&value);
      FUZZ_CHECK(err == 0 || err == 106);
    } else {
      file.SkipRestOfLine();
    }
  }
  // Everything handed out lies within the logical file.
  FUZZ_CHECK(seen.size() <= logical.size());
  FUZZ_CHECK(file.Close() == 0);
  return 0;
}
