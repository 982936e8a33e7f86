// The DOS services the program is written against, carried out on the
// host: files named by DOS-form paths, DOS error numbers, the read-only
// attribute, case-blind directory listings.  Every operation returns 0 or
// a DOS error number and first gives a pending Ctrl-C its chance to end
// the run (see interrupt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/disk.h"
#include "dos/dos_path.h"

class Dos {
 public:
  Dos(Disk& disk, DriveMap drives, std::string cwd);

  Disk& disk() { return disk_; }
  const DriveMap& drives() const { return drives_; }
  // The current directory, as a host path.  The program never changes it.
  const std::string& cwd() const { return cwd_; }

  HostPath Resolve(std::string_view dos_path, PathUse use);

  // Opens an existing regular file.  Writing a file without write bits
  // (the DOS read-only attribute) is refused with 5, also for root.
  int OpenExisting(std::string_view dos_path, bool write, int* fd, std::string* host = nullptr);
  // Creates a file empty, or cuts an existing one to length 0.
  int Create(std::string_view dos_path, int* fd, std::string* host = nullptr);
  // Creates a file that must not exist yet.
  int CreateNew(std::string_view dos_path, int* fd, std::string* host = nullptr);
  int Delete(std::string_view dos_path);
  // DOS rename: a target that exists already is refused with 5.
  int Rename(std::string_view from, std::string_view to);
  // Moves |from| over |to| in one step, replacing it.
  int Replace(std::string_view from, std::string_view to);
  // Folder entries matching a DOS wildcard, in byte order of their names.
  int List(std::string_view dos_dir, std::string_view pattern, std::vector<std::string>* names,
           std::string* host_dir = nullptr);

  // Descriptor operations on host files, errors mapped to DOS numbers.
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got);
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset);
  int Size(int fd, int64_t* size);
  int Truncate(int fd, int64_t size);
  int Sync(int fd);
  int Close(int fd);

  // Host-path operations for the port's own files (journal, lock, temp).
  int SyncDir(const std::string& host_dir);
  int SyncFileSystem(const std::string& host_dir);
  // A folder held open, for SyncFileSystemOf.
  int OpenDir(const std::string& host_dir, int* fd);
  int SyncFileSystemOf(int fd);
  int UnlinkHost(const std::string& host_path);
  int ReplaceHost(const std::string& from, const std::string& to);

  // The operator-facing line that goes with the last failure, if any.
  std::string TakeNote();

 private:
  int Fail(const HostPath& p);

  Disk& disk_;
  DriveMap drives_;
  std::string cwd_;
  std::string note_;
};

// The folder part of a host path.
std::string HostDirName(const std::string& host_path);
// The last component of a host path.
std::string HostBaseName(const std::string& host_path);
