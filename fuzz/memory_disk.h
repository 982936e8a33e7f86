// A file system held in memory, for the fuzz targets: folders, files and
// symbolic links by absolute host path, with descriptors, and no way to
// touch the real disk.  It answers as the kernel would where the program
// can tell: a descriptor keeps its file through a rename or an unlink, a
// folder opens for reading only, a path through a file is ENOTDIR, ".." is
// taken in the folder the path has reached, which must be there, a link is
// followed on the way and at the end but by the calls that look at the
// link itself (LinkStat, Unlink, Rename, an open with O_NOFOLLOW or with
// O_CREAT|O_EXCL) and an exchange, a name ends at its first NUL byte, as a
// C string does, and an empty path is no path.  A file's change time moves
// with every write, truncation, rename, exchange, unlink and change of its
// permissions, its modification time with its contents alone; it takes a
// block of 512 bytes for each 512 of its size, so it has no holes.  Record locks are the kernel's open-file
// locks: each open file holds its own, two open files of one process are
// in each other's way, and a lock goes with the file's last close.  A file
// can also be held locked by a process outside, a run at work elsewhere.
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

// |text| with doubled and trailing slashes, "." and ".." taken by their
// text, as a path without links on the way resolves.
std::string NormalPath(const std::string& text);

class MemoryDisk : public Disk {
 public:
  void AddFolder(const std::string& path);
  // Adds the file and every folder above it.  A file without |writable|
  // has no write bits: the DOS read-only attribute.
  void AddFile(const std::string& path, std::string bytes, bool writable = true);
  // Adds a symbolic link holding |target| (absolute, or from the link's
  // folder), and every folder above it.
  void AddLink(const std::string& path, std::string target);
  // Gives the file at |path| these permission bits.
  void ChangeMode(const std::string& path, uint32_t mode);
  // Another process holds the lock of the file at |path| from now on.
  void HoldLock(const std::string& path);
  // The bytes of the file at |path| now, or null.  A link is not followed.
  const std::string* File(const std::string& path) const;
  void SetCwd(const std::string& path) { cwd_ = path; }

  // Everything the disk holds, by path, for a target to compare before and
  // after a call.
  struct Entry {
    FileKind kind = FileKind::kMissing;  // kRegular, kDirectory or kLink
    std::string bytes;                   // a file's contents, a link's target
    uint32_t mode = 0;
    uint64_t inode = 0;
    bool held = false;  // locked by a process outside
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> Entries() const;

  // Calls that could change what the disk holds: opens, writes,
  // truncations, unlinks, renames and exchanges, failed ones included.
  int changing_calls() const { return changing_calls_; }
  // Writes and truncations alone.
  int writes() const { return writes_; }
  size_t open_descriptors() const { return open_.size(); }

  Errno Open(const HostPath& path, OpenFlags flags, int* fd) override;
  Errno Close(int fd) override;
  Errno ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  Errno WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override;
  Errno FileStat(int fd, FileInfo* info) override;
  Errno Truncate(int fd, int64_t size) override;
  Errno Sync(int fd) override;
  Errno SyncFileSystem(int fd) override;
  bool SyncsWholeFileSystem(const HostPath&) override { return true; }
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
  Errno SyncDir(const HostPath& path) override;
  Errno GetCwd(std::string* path) override;

 private:
  struct Data {
    std::string bytes;
    uint32_t mode = 0644;  // no write bit is the read-only attribute
    uint64_t inode = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    int lock_fd = -1;           // the open file that holds its lock
    bool held_outside = false;  // a process outside holds it
  };
  struct Link {
    std::string target;
    uint64_t inode = 0;
  };
  struct Descriptor {
    std::shared_ptr<Data> file;  // null for a folder
    std::string folder;          // the folder's path, for a folder
    bool read = false;
    bool write = false;
  };

  // The path the kernel reaches for |path|, component by component: up to
  // its first NUL byte, "." and ".." taken in the folder reached so far,
  // and every link on the way followed, the last one only when
  // |follow_last|.  0, or ENOENT or ENOTDIR for a component on the way
  // that is no folder, or ELOOP.
  int Walk(const std::string& path, std::string* normal, bool follow_last = true) const;
  Descriptor* Find(int fd);
  std::shared_ptr<Data> NewData(std::string bytes, bool writable);
  // Its contents changed, and with them its change time.
  void Touch(Data& data) { data.modified_ns = data.changed_ns = clock_ns_ += 1000; }
  // Something else about it changed: its name, its permissions.
  void Changed(Data& data) { data.changed_ns = clock_ns_ += 1000; }
  // What a descriptor's file says of itself.
  static FileInfo InfoOfData(const Data& data);
  // Every path at |normal| or below it, of each kind.
  std::vector<std::string> Below(const std::string& normal) const;
  // What |normal| is, a link at it not followed.
  FileInfo InfoOf(const std::string& normal) const;

  std::set<std::string> folders_{"/"};
  std::map<std::string, uint64_t> folder_inodes_{{"/", 0}};
  std::map<std::string, std::shared_ptr<Data>> files_;
  std::map<std::string, Link> links_;
  std::map<int, Descriptor> open_;
  int next_fd_ = 3;
  uint64_t next_inode_ = 1;
  int64_t clock_ns_ = 1'000'000'000;
  int changing_calls_ = 0;
  int writes_ = 0;
  std::string cwd_ = "/";
};

}  // namespace tambriel
