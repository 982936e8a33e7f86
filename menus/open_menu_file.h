// A menu file held open for reading and writing by its descriptor.  When a
// failure ends the run while the file is open, the descriptor is still
// given back.
#pragma once

#include <string>

#include "dos/dos.h"

class OpenMenuFile {
 public:
  explicit OpenMenuFile(Dos& dos) : dos_(dos) {}
  ~OpenMenuFile() {
    if (fd_ >= 0) dos_.Close(fd_);
  }
  OpenMenuFile(const OpenMenuFile&) = delete;
  OpenMenuFile& operator=(const OpenMenuFile&) = delete;

  // Write access is asked for even to read: a file that cannot be written
  // must stop the run before anything has changed, not halfway through.
  int Open(const std::string& host_path) { return dos_.OpenExisting(host_path, true, &fd_); }
  int fd() const { return fd_; }
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return dos_.Close(fd);
  }

 private:
  Dos& dos_;
  int fd_ = -1;
};
