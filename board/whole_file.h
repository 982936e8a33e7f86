// Files read or written in one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dos/dos.h"

namespace tambriel {

// Every byte of a file of at most |most_bytes|; a larger one is not read
// and fails with kTooLarge.  With |seen|, the file as it was opened, before
// the read: a change after it shows against the bytes read.
Status ReadWholeFile(Dos& dos, const HostPath& path, std::vector<uint8_t>* bytes,
                     int64_t most_bytes, FileInfo* seen = nullptr);

// Creates |path|, which must not exist, writes |bytes| and makes them
// durable before it closes the file.  |*created| says whether the file is
// this call's own, whatever failed after.  With |mode|, the file gets those
// permission bits (those of a file it is to replace).
Status WriteDurableFile(Dos& dos, const HostPath& path, const std::vector<uint8_t>& bytes,
                        bool* created = nullptr, std::optional<uint32_t> mode = std::nullopt);

// Whether a host path names anything.
Result<bool> HostFileExists(Dos& dos, const HostPath& path);

}  // namespace tambriel
