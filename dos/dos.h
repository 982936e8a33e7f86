// The DOS services the program is written against, carried out on the
// host: DOS error numbers, the read-only attribute, case-blind names and
// listings.  Names are looked up once (Resolve, Find); every other service
// takes the host path a lookup gave.  Each returns a Status, and each but
// the closing and cleaning ones first gives a pending Ctrl-C its chance to
// end the run (interrupt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/disk.h"
#include "dos/dos_path.h"
#include "dos/paths.h"
#include "dos/status.h"

namespace tambriel {

class Dos;

// An open host file.  It is closed when it goes, failures unreported: the
// paths that care close it themselves and look at the result.
class File {
 public:
  File() = default;
  File(Dos& dos, int fd, HostPath path) : dos_(&dos), fd_(fd), path_(std::move(path)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const HostPath& path() const { return path_; }

  Status ReadAt(void* buf, size_t n, int64_t offset, size_t* got);
  // All |n| bytes or a failure; a short write is a full disk (101).
  Status WriteAt(const void* buf, size_t n, int64_t offset);
  Result<int64_t> Size();
  Status Truncate(int64_t size);
  Status Sync();
  // Flushes the file system that holds the file (syncfs).
  Status SyncFileSystem();
  Status Close();

 private:
  Status Fail(Errno err, Op op) const;

  Dos* dos_ = nullptr;
  int fd_ = -1;
  HostPath path_;
};

class Dos {
 public:
  Dos(Disk& disk, DriveMap drives, HostPath cwd);

  Disk& disk() { return disk_; }
  const DriveMap& drives() const { return drives_; }
  // The current directory.  The program never changes it.
  const HostPath& cwd() const { return cwd_; }

  // A DOS-form path, resolved against the drives and the current directory.
  Result<Located> Resolve(const DosPath& dos_path, PathUse use);
  // One name in a host folder, case-blind.
  Result<Located> Find(const HostPath& folder, std::string_view name, PathUse use);

  // Opens an existing regular file.  Writing a file without write bits
  // (the DOS read-only attribute) is refused with 5, also for root.
  Result<File> OpenExisting(const HostPath& path, bool write);
  // Creates a file empty, or cuts an existing one to length 0.
  Result<File> Create(const HostPath& path);
  // Creates a file that must not exist yet.
  Result<File> CreateNew(const HostPath& path);
  // A folder held open, to flush its file system.
  Result<File> OpenFolder(const HostPath& path);
  Result<FileInfo> Stat(const HostPath& path);

  // DOS delete: a folder or a read-only file is refused with 5.
  Status Delete(const HostPath& path);
  // DOS rename: a target that exists already is refused with 5.
  Status Rename(const HostPath& from, const HostPath& to);
  // Moves |from| over |to| in one step, replacing it.
  Status Replace(const HostPath& from, const HostPath& to);
  // Folder entries matching a DOS wildcard, in byte order of their names.
  Result<std::vector<std::string>> List(const HostPath& folder, std::string_view pattern);
  Status SyncDir(const HostPath& folder);

  // Removes a file of the program's own.  No DOS rule and no poll: it is
  // part of every ending.
  Status Unlink(const HostPath& path);

 private:
  friend class File;
  Result<File> OpenFile(const HostPath& path, int flags, Op op);

  Disk& disk_;
  DriveMap drives_;
  HostPath cwd_;
};

}  // namespace tambriel
