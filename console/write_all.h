// Writing console output to a file descriptor.
#pragma once

#include <string_view>

namespace tambriel {

// Writes all of `bytes`, resuming after partial writes and signals.  Errors
// are dropped: the console has no failure of its own, and a closed pipe or
// a hung-up terminal must not end the run.
void WriteAll(int fd, std::string_view bytes);

}  // namespace tambriel
