// Files read or written in one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dos/dos.h"

namespace tambriel {

// Every byte of the regular file at |path| itself (a link or a FIFO there
// is refused, kRefused) of at most |most_bytes|; a larger one is not read
// and fails with kTooLarge.  With |seen|, the file as it was opened, before
// the read: a change after it shows against the bytes read.
Status ReadWholeFile(Dos& dos, const HostPath& path, std::vector<uint8_t>* bytes,
                     int64_t most_bytes, FileInfo* seen = nullptr);

// Whether a host path names anything.
Result<bool> HostFileExists(Dos& dos, const HostPath& path);

}  // namespace tambriel
