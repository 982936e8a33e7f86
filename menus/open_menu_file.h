// A menu file (or their folder) held open by its descriptor.  When a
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
  // The folder of the menu files, held open to flush them.
  int OpenFolder(const std::string& host_dir) { return dos_.OpenDir(host_dir, &fd_); }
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
