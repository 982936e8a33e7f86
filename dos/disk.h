// The host file system as the program sees it: a handful of primitive
// operations on host paths and descriptors.  Everything above this layer
// speaks DOS (drive letters, backslashes, case-blind names, DOS error
// numbers); everything below is plain POSIX.  Tests substitute their own
// implementation where a real disk cannot be made to fail on cue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  bool any_write_bit = false;  // false is the DOS read-only attribute
  int64_t size = 0;
};

// Every operation returns 0 on success or an errno value.
class Disk {
 public:
  virtual ~Disk() = default;

  // flags are open(2) flags; files are created with mode 0666 less umask.
  virtual int Open(const std::string& path, int flags, int* fd) = 0;
  virtual int Close(int fd) = 0;
  // Reads until n bytes or end of file; *got says how many arrived.
  virtual int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) = 0;
  // Writes all n bytes or fails; *put says how many were written.
  virtual int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) = 0;
  virtual int Size(int fd, int64_t* size) = 0;
  virtual int Truncate(int fd, int64_t size) = 0;
  virtual int Sync(int fd) = 0;

  // Follows symbolic links; a missing path is kind kMissing with result 0.
  virtual int Stat(const std::string& path, FileInfo* info) = 0;
  // Names in the folder, without "." and "..", in no particular order.
  virtual int ListDir(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // Replaces an existing target, as rename(2) does.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int SyncDir(const std::string& path) = 0;
  // Flushes the whole file system that holds the folder.
  virtual int SyncFileSystem(const std::string& dir) = 0;
  // Flushes the file system that holds an open descriptor.  A descriptor
  // opened before the writes it must cover also reports their write-back
  // failures, which one opened afterwards may not.
  virtual int SyncFileSystemOf(int fd);

  virtual int GetCwd(std::string* path) = 0;
  virtual int ChDir(const std::string& path) = 0;
};

class RealDisk : public Disk {
 public:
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
};
