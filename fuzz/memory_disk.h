// A file system held in memory, for the fuzz targets: folders and files by
// absolute host path, with descriptors, and no way to touch the real disk.
// It answers as the kernel would where the program can tell: a descriptor
// keeps its file through a rename or an unlink, a folder opens for reading
// only, a path through a file is ENOTDIR, ".." is taken in the folder the
// path has reached, which must be there, and a name ends at its first NUL
// byte, as a C string does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dos/disk.h"

namespace tambriel {

class MemoryDisk : public Disk {
 public:
  void AddFolder(const std::string& path);
  // Adds the file and every folder above it.  A file without |writable|
  // has no write bits: the DOS read-only attribute.
  void AddFile(const std::string& path, std::string bytes, bool writable = true);
  // The bytes of the file at |path| now, or null.
  const std::string* File(const std::string& path) const;
  void SetCwd(const std::string& path) { cwd_ = path; }

  // Calls that could change what the disk holds: opens, writes,
  // truncations, unlinks and renames, failed ones included.
  int changing_calls() const { return changing_calls_; }
  // Writes and truncations alone.
  int writes() const { return writes_; }
  size_t open_descriptors() const { return open_.size(); }

  Errno Open(const HostPath& path, int flags, int* fd) override;
  Errno Close(int fd) override;
  Errno ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  Errno WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override;
  Errno FileStat(int fd, FileInfo* info) override;
  Errno Truncate(int fd, int64_t size) override;
  Errno Sync(int fd) override;
  Errno SyncFileSystem(int fd) override;
  // No other process: a lock is always free.
  Errno Lock(int fd, LockRequest request, bool* busy) override;
  Errno Stat(const HostPath& path, FileInfo* info) override;
  // There are no links: what is at a path is what it leads to.
  Errno LinkStat(const HostPath& path, FileInfo* info) override;
  Errno RealPath(const HostPath& path, std::string* resolved) override;
  Errno CanWrite(const HostPath& path) override;
  Errno ListDir(const HostPath& path, std::vector<DirEntry>* entries) override;
  Errno Unlink(const HostPath& path) override;
  Errno Rename(const HostPath& from, const HostPath& to) override;
  Errno SyncDir(const HostPath& path) override;
  Errno GetCwd(std::string* path) override;

 private:
  struct Data {
    std::string bytes;
    bool writable = true;
    uint64_t inode = 0;
  };
  struct Descriptor {
    std::shared_ptr<Data> file;  // null for a folder
    std::string folder;          // the folder's path, for a folder
    bool read = false;
    bool write = false;
  };

  // The path the kernel reaches for |path|, component by component: up to
  // its first NUL byte, "." and ".." taken in the folder reached so far.
  // 0, or ENOENT or ENOTDIR for a component on the way that is no folder.
  int Walk(const std::string& path, std::string* normal) const;
  Descriptor* Find(int fd);
  std::shared_ptr<Data> NewData(std::string bytes, bool writable);
  // What |normal| is.
  FileInfo InfoOf(const std::string& normal) const;

  std::set<std::string> folders_{"/"};
  std::map<std::string, uint64_t> folder_inodes_{{"/", 0}};
  std::map<std::string, std::shared_ptr<Data>> files_;
  std::map<int, Descriptor> open_;
  int next_fd_ = 3;
  uint64_t next_inode_ = 1;
  int changing_calls_ = 0;
  int writes_ = 0;
  std::string cwd_ = "/";
};

}  // namespace tambriel
