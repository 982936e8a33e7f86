// A file system held in memory, for the fuzz targets: folders and files by
// absolute host path, with descriptors, and no way to touch the real disk.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/disk.h"

class MemoryDisk : public Disk {
 public:
  void AddFolder(const std::string& path);
  // Adds the file and every folder above it.
  void AddFile(const std::string& path, std::string bytes);
  const std::string* File(const std::string& path) const;

  int Open(const std::string& path, int flags, int* fd) override;
  int Close(int fd) override;
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override;
  int Size(int fd, int64_t* size) override;
  int Truncate(int fd, int64_t size) override;
  int Sync(int fd) override;
  int Stat(const std::string& path, FileInfo* info) override;
  int ListDir(const std::string& path, std::vector<std::string>* names) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDir(const std::string& path) override;
  int SyncFileSystem(const std::string& dir) override;
  int GetCwd(std::string* path) override;
  int ChDir(const std::string& path) override;

 private:
  std::set<std::string> folders_{"/"};
  std::map<std::string, std::string> files_;
  std::map<int, std::string> open_;
  int next_fd_ = 3;
  std::string cwd_ = "/";
};
