// Files read or written in one piece.
#pragma once

#include <cstdint>
#include <vector>

#include "dos/dos.h"

namespace tambriel {

// Every byte of a file.
Status ReadWholeFile(Dos& dos, const HostPath& path, std::vector<uint8_t>* bytes);

// Creates |path|, which must not exist, writes |bytes| and makes them
// durable before it closes the file.
Status WriteDurableFile(Dos& dos, const HostPath& path, const std::vector<uint8_t>& bytes);

// Whether a host path names anything.
Result<bool> HostFileExists(Dos& dos, const HostPath& path);

}  // namespace tambriel
