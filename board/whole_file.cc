/*
 * Reads a file into memory in one piece, up to a limit, and tells whether a path exists.
 */
#include "board/whole_file.h"

namespace tambriel {

Status ReadWholeFile(Dos& dos, const HostPath& path, std::vector<uint8_t>* bytes,
                     int64_t most_bytes, FileInfo* seen) {
  TRY_ASSIGN(File file, dos.OpenNoFollow(path, false));
  int64_t size = 0;
  if (seen) {
    TRY_ASSIGN(*seen, file.Info());
    size = seen->size;
  } else {
    TRY_ASSIGN(size, file.Size());
  }
  // Checked before the buffer grows, so an oversized file costs no memory.
  if (size > most_bytes) return TooLarge(path, size, most_bytes);
  bytes->resize(static_cast<size_t>(size));
  size_t got = 0;
  TRY(file.ReadAt(bytes->data(), bytes->size(), 0, &got));
  // A short read trims the buffer to what arrived.
  bytes->resize(got);
  return file.Close();
}

Result<bool> HostFileExists(Dos& dos, const HostPath& path) {
  TRY_ASSIGN(FileInfo info, dos.Stat(path));
  return info.kind != FileKind::kMissing;
}

}  // namespace tambriel
