// The DOS services the program is written against, carried out on the
// host: DOS error numbers, the read-only attribute, case-blind names and
// listings.  Names are looked up once (Resolve, Find); every other service
// takes the host path a lookup gave.  Each returns a Status, and each but
// the closing and cleaning ones first gives a pending Ctrl-C its chance to
// end the run (interrupt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/disk.h"
#include "dos/dos_path.h"
#include "dos/paths.h"
#include "dos/status.h"

namespace tambriel {

class Dos;

// A file of |size| bytes that is larger than any file of its kind may be
// (|most_bytes|), and is therefore not read: error kTooLarge.
Status TooLarge(const HostPath& path, int64_t size, int64_t most_bytes);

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
  // Failures of the file are told as failures of |shown| from now on.
  void ReportAs(HostPath shown) { shown_ = std::move(shown); }

  Status ReadAt(void* buf, size_t n, int64_t offset, size_t* got);
  // All |n| bytes or a failure; a short write is a full disk (101).
  Status WriteAt(const void* buf, size_t n, int64_t offset);
  Result<int64_t> Size();
  Status Truncate(int64_t size);
  Status Sync();
  // Flushes the file system that holds the file (syncfs).
  Status SyncFileSystem();
  // Gives |n| bytes from |offset| room on the disk without changing the
  // size; fails with EOPNOTSUPP (host_errno) where the file system cannot.
  Status Allocate(int64_t offset, int64_t n);
  // Where the first hole at or after |offset| begins; the size when none.
  Result<int64_t> NextHole(int64_t offset);
  // What the open file is: its kind, size and identity.
  Result<FileInfo> Info();
  // What it was when it was opened, for a file Dos::OpenExisting opened
  // (which looks at it anyway), else nullptr: saves asking again.
  const FileInfo* OpenedInfo() const { return opened_ ? &*opened_ : nullptr; }
  // Gives the file these permission bits.
  Status SetMode(uint32_t mode);
  // Takes or tests the kernel's lock on the file: true when another open
  // file holds it.
  Result<bool> Lock(LockRequest request);
  Status Close();

 private:
  Status Fail(Errno err, Op op) const;
  Status NotOpen(Op op) const;
  const HostPath& shown() const { return shown_.empty() ? path_ : shown_; }

  Dos* dos_ = nullptr;
  int fd_ = -1;
  HostPath path_;
  HostPath shown_;
  std::optional<FileInfo> opened_;

  friend class Dos;
};

// A file written whole under a name of its own beside the file it will
// replace, and moved into its place only when it is complete and on the
// disk: a failure, an ending or a crash before then leaves the old file (or
// none) as it was, and a symbolic link in the file's place is replaced by
// the new file, never written through.  Abandoned, it is removed.  While it
// is written it holds the kernel's lock on itself: one found unlocked was
// left by a run that has ended.
class Replacement {
 public:
  Replacement() = default;
  Replacement(Replacement&& other) noexcept = default;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Abandon(); }

  bool is_open() const { return file_.is_open(); }
  File& file() { return file_; }
  const HostPath& target() const { return target_; }

  // Makes the bytes durable and gives the file the old one's permissions,
  // so that Finish has only to move it; on a failure it is abandoned.
  Status Prepare();
  // Says that the file was written to since it was prepared.
  void Touched() { prepared_ = false; }
  // A file of a run's own that the run removes again before it ends: a
  // crash that loses it loses nothing, so it is moved into place without
  // being made durable first.
  void SkipDurability() { durable_ = false; }
  // Prepares the file, unless that was done, and moves it into place.  On
  // a failure it is abandoned.
  Status Finish();
  // Removes the file; nothing is reported.
  void Abandon();

 private:
  friend class Dos;
  Dos* dos_ = nullptr;
  File file_;
  HostPath target_;
  std::optional<uint32_t> mode_;  // the permissions of the file it replaces
  bool prepared_ = false;
  bool durable_ = true;
};

class Dos {
 public:
  Dos(Disk& disk, DriveMap drives, HostPath cwd);

  Disk& disk() { return disk_; }
  const DriveMap& drives() const { return drives_; }
  // The current directory.  The program never changes it.
  const HostPath& cwd() const { return cwd_; }

  // A DOS-form path, resolved against the drives and the current directory.
  // With |listings|, a folder already listed for an earlier look-up is not
  // read again.
  Result<Located> Resolve(const DosPath& dos_path, PathUse use,
                          FolderListings* listings = nullptr);
  // One name in a host folder, case-blind.
  Result<Located> Find(const HostPath& folder, std::string_view name, PathUse use,
                       FolderListings* listings = nullptr);

  // Opens an existing regular file.  Writing a file without write bits
  // (the DOS read-only attribute) is refused with 5, also for root.
  Result<File> OpenExisting(const HostPath& path, bool write);
  // The same for a file a record or a plan names, which must be the
  // regular file at the path itself: a link there, or a FIFO, a device or
  // a folder, is refused (kRefused) without being followed or waited on.
  Result<File> OpenNoFollow(const HostPath& path, bool write);
  // Creates a file empty, or cuts an existing one to length 0.
  Result<File> Create(const HostPath& path);
  // Creates a file that must not exist yet.
  Result<File> CreateNew(const HostPath& path);
  // Starts a new file that is to replace |target| as a whole, with the DOS
  // rules of a create: a folder or a read-only file in its place is
  // refused with 5.  The new file is named TAMBRIEL.$nn in the target's
  // folder.
  Result<Replacement> BeginReplacement(const HostPath& target);
  // A folder held open, to flush its file system.
  Result<File> OpenFolder(const HostPath& path);
  // The lock file of a board, opened without following a link in its
  // place and without waiting on a FIFO there: made when |create| and it
  // is not there.
  Result<File> OpenLockFile(const HostPath& path, bool create);
  Result<FileInfo> Stat(const HostPath& path);
  // What is at the path itself: a link is kind kLink.
  Result<FileInfo> LinkStat(const HostPath& path);
  // The path with every link followed.
  Result<HostPath> RealPath(const HostPath& path);
  // Whether the files in |folder| may be made, renamed and removed.
  Status CheckWritable(const HostPath& folder);

  // DOS delete: a folder or a read-only file is refused with 5.
  Status Delete(const HostPath& path);
  // Whether Delete would remove the file, removing nothing.
  Status CheckDeletable(const HostPath& path);
  // DOS rename: a target that exists already is refused with 5.
  Status Rename(const HostPath& from, const HostPath& to);
  // Moves |from| over |to| in one step, replacing it.
  Status Replace(const HostPath& from, const HostPath& to);
  // Swaps the files |a| and |b| name, in one step.  Where the file system
  // cannot, it fails with CannotExchange() true and changes nothing.
  Status Exchange(const HostPath& a, const HostPath& b);
  static bool CannotExchange(const Status& failure);
  // Folder entries matching a DOS wildcard, in byte order of their names.
  Result<std::vector<std::string>> List(const HostPath& folder, std::string_view pattern);
  // The same, with what the folder says each entry is.
  Result<std::vector<DirEntry>> ListEntries(const HostPath& folder, std::string_view pattern);
  Status SyncDir(const HostPath& folder);
  // Whether File::SyncFileSystem on a file in the file system of |path|
  // keeps all that was written there; where it does not, each file and
  // folder must be flushed on its own.
  bool SyncsWholeFileSystem(const HostPath& path) { return disk_.SyncsWholeFileSystem(path); }

  // Removes a file of the program's own.  No DOS rule and no poll: it is
  // part of every ending.
  Status Unlink(const HostPath& path);

 private:
  friend class File;
  friend class Replacement;
  Result<File> OpenFile(const HostPath& path, OpenFlags flags, Op op);
  bool HostExists(const HostPath& path);

  Disk& disk_;
  DriveMap drives_;
  HostPath cwd_;
};

}  // namespace tambriel
