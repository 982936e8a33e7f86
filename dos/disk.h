// The host file system as the program sees it: a handful of primitive
// operations on host paths and descriptors.  Everything above this layer
// speaks DOS (drive letters, backslashes, case-blind names, DOS error
// numbers); everything below is plain POSIX.  RealDisk is the one real
// implementation; tests wrap it in a fake that fails calls on cue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dos/paths.h"

namespace tambriel {

// The outcome of one host call: success, or the errno value it failed with.
// A type of its own so that it is never mistaken for a DOS error number.
class [[nodiscard]] Errno {
 public:
  constexpr Errno() = default;
  constexpr explicit Errno(int value) : value_(value) {}
  // errno as the failed call left it (EIO should it be 0).
  static Errno Last();

  constexpr int value() const { return value_; }
  constexpr bool ok() const { return value_ == 0; }

 private:
  int value_ = 0;
};

enum class FileKind {
  kMissing,
  kRegular,
  kDirectory,
  kOther,
  kLink,  // only from LinkStat: a symbolic link, whatever it points at
};

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  bool any_write_bit = false;  // false is the DOS read-only attribute
  int64_t size = 0;
  uint32_t mode = 0;  // the permission bits
  // Which file it is: two paths name one file when both agree.
  uint64_t device = 0;
  uint64_t inode = 0;
  // When its contents last changed, and when anything about it last
  // changed (its contents, its permissions, its links), in nanoseconds.
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  // The space it takes on the disk, in 512-byte units: less than its size
  // says where it has holes that a write would have to fill.
  int64_t blocks = 0;

  bool SameFile(const FileInfo& other) const {
    return kind != FileKind::kMissing && device == other.device && inode == other.inode;
  }
  // The same file, not written since: what a run read from it still holds.
  // Since Linux 6.13 a change right after a look at the times shows in
  // them, however soon it comes.
  bool Unchanged(const FileInfo& other) const {
    return SameFile(other) && size == other.size && modified_ns == other.modified_ns &&
           changed_ns == other.changed_ns;
  }
};

// Locks held on an open file: the kernel's own record locks, which belong
// to the open file and go when it is closed, or when its process ends in
// any way.
enum class LockRequest {
  kTryExclusive,  // take the lock if nobody holds it
  kTest,          // only whether somebody holds it
};

// How a file is opened, named rather than given as one platform's open
// flags, so that each implementation of the disk makes its own of them.
struct OpenFlags {
  bool write = false;      // for reading and writing; else for reading only
  bool create = false;     // made, empty, when it is not there
  bool exclusive = false;  // with create: fails with EEXIST when it is there
  bool truncate = false;   // cut to length 0
  bool no_follow = false;  // a link at the end of the path fails with ELOOP
  bool no_wait = false;    // a FIFO or a device does not hold up the open
  bool folder = false;     // must be a folder (ENOTDIR otherwise)
};

struct DirEntry {
  std::string name;
  // What the folder says the entry is; kMissing when it does not say.
  FileKind kind = FileKind::kMissing;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Files are created with mode 0666 less umask, where the host has modes.
  // The descriptor is not inherited by programs the process starts.
  virtual Errno Open(const HostPath& path, OpenFlags flags, int* fd) = 0;
  virtual Errno Close(int fd) = 0;
  // Reads until |n| bytes or the end of the file; |*got| says how many came.
  virtual Errno ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) = 0;
  // Writes all |n| bytes or fails; |*put| says how many were written.
  virtual Errno WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) = 0;
  virtual Errno FileStat(int fd, FileInfo* info) = 0;
  virtual Errno Truncate(int fd, int64_t size) = 0;
  virtual Errno Sync(int fd) = 0;
  // Flushes the whole file system that holds the open descriptor.  One
  // opened before the writes it must cover also reports their write-back
  // failures, which one opened afterwards may not.
  virtual Errno SyncFileSystem(int fd) = 0;
  // Whether SyncFileSystem on a file of the file system that holds |path|
  // keeps all that was written there, as Sync of each file and SyncDir of
  // each folder would, and reports their write-back failures (flush_kind.h);
  // false when that cannot be told.
  virtual bool SyncsWholeFileSystem(const HostPath& path) = 0;
  // Whether every write shows in the file's size or times at once, to any
  // look at it, as on Linux.  On Windows the times may wait until the
  // writer closes the file (a DOS program in DOSBox keeps it open), so what
  // a run proves by them it proves by the bytes as well.
  virtual bool TimesShowEveryWrite() { return true; }
  // |*busy| is set when another open file holds a lock that stands in the
  // way; the call itself succeeds then.
  virtual Errno Lock(int fd, LockRequest request, bool* busy);

  // Follows symbolic links; a missing path is kind kMissing and success.
  virtual Errno Stat(const HostPath& path, FileInfo* info) = 0;
  // Does not follow a link at the end of the path (kind kLink).
  virtual Errno LinkStat(const HostPath& path, FileInfo* info);
  // The path with every link followed and no "." or ".." left.
  virtual Errno RealPath(const HostPath& path, std::string* resolved);
  // Whether this process may write in |path| (a folder: create and remove
  // entries in it), as access(2) with W_OK tells.
  virtual Errno CanWrite(const HostPath& path);
  // Gives an open file these permission bits.
  virtual Errno SetMode(int fd, uint32_t mode);
  // The folder's entries without "." and "..", in no particular order.
  virtual Errno ListDir(const HostPath& path, std::vector<DirEntry>* entries) = 0;
  virtual Errno Unlink(const HostPath& path) = 0;
  // Replaces an existing target, as rename(2) does.
  virtual Errno Rename(const HostPath& from, const HostPath& to) = 0;
  // Swaps the files two names name, in one step (renameat2 with
  // RENAME_EXCHANGE); EINVAL or ENOSYS where the file system cannot.
  virtual Errno Exchange(const HostPath& a, const HostPath& b);
  // Gives the bytes from |offset| on, |n| of them, room on the disk, so
  // that writing them later cannot find the disk full (fallocate without
  // changing the size); EOPNOTSUPP where the file system cannot.
  virtual Errno Allocate(int fd, int64_t offset, int64_t n);
  // Where the first hole at or after |offset| begins (lseek SEEK_HOLE):
  // the file's size when there is none.  ENXIO at or past the end.
  virtual Errno NextHole(int fd, int64_t offset, int64_t* hole);
  virtual Errno SyncDir(const HostPath& path) = 0;
  virtual Errno GetCwd(std::string* path) = 0;
};

class RealDisk : public Disk {
 public:
  Errno Open(const HostPath& path, OpenFlags flags, int* fd) override;
  Errno Close(int fd) override;
  Errno ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  Errno WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override;
  Errno FileStat(int fd, FileInfo* info) override;
  Errno Truncate(int fd, int64_t size) override;
  Errno Sync(int fd) override;
  Errno SyncFileSystem(int fd) override;
  bool SyncsWholeFileSystem(const HostPath& path) override;
  Errno Lock(int fd, LockRequest request, bool* busy) override;
  Errno Stat(const HostPath& path, FileInfo* info) override;
  Errno LinkStat(const HostPath& path, FileInfo* info) override;
  Errno RealPath(const HostPath& path, std::string* resolved) override;
  Errno CanWrite(const HostPath& path) override;
  Errno SetMode(int fd, uint32_t mode) override;
  Errno ListDir(const HostPath& path, std::vector<DirEntry>* entries) override;
  Errno Unlink(const HostPath& path) override;
  Errno Rename(const HostPath& from, const HostPath& to) override;
  Errno Exchange(const HostPath& a, const HostPath& b) override;
  Errno Allocate(int fd, int64_t offset, int64_t n) override;
  Errno NextHole(int fd, int64_t offset, int64_t* hole) override;
  Errno SyncDir(const HostPath& path) override;
  Errno GetCwd(std::string* path) override;
  bool TimesShowEveryWrite() override;

 private:
  // The mount type of each ext-family device asked about: mounts do not
  // change under a run.
  std::map<uint64_t, std::string> ext_mounts_;
};

}  // namespace tambriel
