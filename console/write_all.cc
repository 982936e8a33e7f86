/*
 * Loops over write(2), dropping the accepted bytes from the front, until none are left or a real
 * error occurs.
 */
#include "console/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace tambriel {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace tambriel
