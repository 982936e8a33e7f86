// A Disk that hands every call on to the real disk.  Test fakes derive from
// it and override the few calls they change (to fail on cue, to count
// calls, to move the host root into a temporary folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/disk.h"

class ForwardingDisk : public Disk {
 public:
  int Open(const std::string& path, int flags, int* fd) override {
    return real_.Open(path, flags, fd);
  }
  int Close(int fd) override { return real_.Close(fd); }
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override {
    return real_.ReadAt(fd, buf, n, offset, got);
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    return real_.WriteAt(fd, buf, n, offset, put);
  }
  int Size(int fd, int64_t* size) override { return real_.Size(fd, size); }
  int Truncate(int fd, int64_t size) override { return real_.Truncate(fd, size); }
  int Sync(int fd) override { return real_.Sync(fd); }
  int Stat(const std::string& path, FileInfo* info) override { return real_.Stat(path, info); }
  int ListDir(const std::string& path, std::vector<std::string>* names) override {
    return real_.ListDir(path, names);
  }
  int Unlink(const std::string& path) override { return real_.Unlink(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  int SyncDir(const std::string& path) override { return real_.SyncDir(path); }
  int SyncFileSystem(const std::string& dir) override { return real_.SyncFileSystem(dir); }
  int GetCwd(std::string* path) override { return real_.GetCwd(path); }
  int ChDir(const std::string& path) override { return real_.ChDir(path); }

 protected:
  RealDisk real_;
};
