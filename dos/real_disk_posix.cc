/*
 * Carries out the disk operations with Linux system calls and reports each outcome as an Errno, a
 * default-constructed one meaning success. Open hands out a plain descriptor, which the reading,
 * writing, locking and flushing calls take until Close. File details asked by path or by
 * descriptor pass through one conversion, so they come out in the same terms. Between calls this
 * code remembers only what helps decide whether a flush covers a whole file system: the kernel's
 * answer, found once, and the mount type of each ext device met.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "dos/disk.h"
#include "dos/flush_kind.h"

namespace tambriel {

namespace {

// A file of the kernel's that says what it is: read whole, at most 4 MiB
// of it (a host of thousands of mounts).
bool ReadSmallFile(const char* path, std::string* text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buf[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error or a chunk that would pass the limit leaves |n| other than 0, so the result is
    // false; only end of file gives true. A text of exactly 4 MiB still passes.
    if (n <= 0 || text->size() + static_cast<size_t>(n) > (size_t{4} << 20)) {
      ok = n == 0;
      break;
    }
    text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    // Only LinkStat can get here: stat follows links, and Open yields no descriptor of a link
    // itself.
    info.kind = FileKind::kLink;
  } else {
    info.kind = FileKind::kOther;
  }
  info.any_write_bit = (st.st_mode & 0222) != 0;
  info.size = st.st_size;
  // The file type bits are cut off, while set-user-ID, set-group-ID and sticky stay with the
  // permissions: 0100644 becomes 0644.
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  // Seconds and the remainder become one count: 2 s and 5 ns give 2,000,000,005. The cast comes
  // first so that the product is worked out in 64 bits.
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  info.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  // Linux counts these in units of 512 bytes, whatever the file system's block size, so a sparse
  // file can show fewer than its size suggests.
  info.blocks = static_cast<int64_t>(st.st_blocks);
  return info;
}

FileKind KindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileKind::kRegular;
    case DT_DIR:
      return FileKind::kDirectory;
    // kMissing means here that the kind is not known from the listing, not that the entry is gone.
    // Some file systems give DT_UNKNOWN for everything.
    case DT_UNKNOWN:
    case DT_LNK:  // a link is what it points at, which the folder can't say
      return FileKind::kMissing;
    default:
      return FileKind::kOther;
  }
}

}  // namespace


Errno RealDisk::Open(const HostPath& path, OpenFlags flags, int* fd) {
  // O_CLOEXEC is set at the open itself, so no program started meanwhile can inherit the
  // descriptor.
  const int mode = (flags.write ? O_RDWR : O_RDONLY) | (flags.create ? O_CREAT : 0) |
                   (flags.exclusive ? O_EXCL : 0) | (flags.truncate ? O_TRUNC : 0) |
                   (flags.no_follow ? O_NOFOLLOW : 0) | (flags.no_wait ? O_NONBLOCK : 0) |
                   (flags.folder ? O_DIRECTORY : 0) | O_CLOEXEC;
  int r;
  do {
    // The umask still takes bits from 0666: with 022 a new file gets 0644.
    r = ::open(path.c_str(), mode, 0666);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Errno::Last();
  *fd = r;
  return Errno();
}

// A close interrupted by a signal has closed the descriptor all the same.
Errno RealDisk::Close(int fd) {
  return ::close(fd) == 0 || errno == EINTR ? Errno() : Errno::Last();
}

Errno RealDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return Errno::Last();
    }
    // End of file: the call succeeds with |got| below |n|, so the caller has to compare the two.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return Errno();
}

Errno RealDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd, p + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      *put = done;
      return Errno::Last();
    }
    // Without this exit a write that makes no progress would loop forever; |put| tells how much
    // went out before it.
    if (r == 0) {
      *put = done;
      return Errno(ENOSPC);
    }
    done += static_cast<size_t>(r);
  }
  *put = done;
  return Errno();
}

Errno RealDisk::FileStat(int fd, FileInfo* info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Errno::Last();
  *info = InfoOf(st);
  return Errno();
}

Errno RealDisk::Truncate(int fd, int64_t size) {
  return ::ftruncate(fd, size) == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::Sync(int fd) { return ::fsync(fd) == 0 ? Errno() : Errno::Last(); }

Errno RealDisk::SyncFileSystem(int fd) { return ::syncfs(fd) == 0 ? Errno() : Errno::Last(); }

bool RealDisk::SyncsWholeFileSystem(const HostPath& path) {
  // The running kernel cannot change under the process, so it is asked once. Here and below,
  // whatever cannot be found out counts as no.
  static const bool reports = [] {
    struct utsname host;
    return ::uname(&host) == 0 && SyncfsReportsFailures(host.release);
  }();
  if (!reports) return false;
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) != 0) return false;
  const auto kind = static_cast<uint64_t>(fs.f_type);
  if (kind != kExtFileSystem) return WholeFlushFileSystem(kind);
  // Which of the family it is, the mount of its device says.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // The mount table is read once for each device; later paths on the same one are answered from
  // the map.
  const auto known = ext_mounts_.find(st.st_dev);
  if (known != ext_mounts_.end()) return WholeFlushFileSystem(kind, known->second);
  std::string mountinfo;
  // A failed read is not stored, so the next call tries again.
  if (!ReadSmallFile("/proc/self/mountinfo", &mountinfo)) return false;
  const std::string type = MountTypeOf(mountinfo, major(st.st_dev), minor(st.st_dev));
  ext_mounts_.emplace(st.st_dev, type);
  return WholeFlushFileSystem(kind, type);
}

Errno RealDisk::Lock(int fd, LockRequest request, bool* busy) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  // Start and length are 0 from the initializer, and a length of 0 reaches to the end of the file.
  // The OFD commands also require the zeroed l_pid.
  lock.l_whence = SEEK_SET;  // the whole file, however long it grows
  *busy = false;
  if (request == LockRequest::kTest) {
    // The kernel overwrites |lock|: F_UNLCK if the lock could be had, otherwise the lock in its
    // way. Nothing is taken.
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return Errno::Last();
    *busy = lock.l_type != F_UNLCK;
    return Errno();
  }
  // The lock belongs to the open file description, not the process: closing another descriptor of
  // the same file, opened separately, does not drop it, as it would a classic fcntl lock.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Errno();
  // A lock held elsewhere returns success with |busy| set, so the Errno alone does not say that
  // the lock was taken.
  if (errno == EAGAIN || errno == EACCES) {
    *busy = true;
    return Errno();
  }
  return Errno::Last();
}

Errno RealDisk::LinkStat(const HostPath& path, FileInfo* info) {
  struct stat st;
  *info = FileInfo{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Errno();
    return Errno::Last();
  }
  *info = InfoOf(st);
  return Errno();
}

Errno RealDisk::RealPath(const HostPath& path, std::string* resolved) {
  char buf[PATH_MAX];
  // Every part of the path has to exist, the last one too.
  if (::realpath(path.c_str(), buf) == nullptr) return Errno::Last();
  *resolved = buf;
  return Errno();
}

Errno RealDisk::CanWrite(const HostPath& path) {
  // AT_EACCESS asks for the effective user and group, which an open is judged by; the default is
  // the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::SetMode(int fd, uint32_t mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::Stat(const HostPath& path, FileInfo* info) {
  struct stat st;
  *info = FileInfo{};
  if (::stat(path.c_str(), &st) != 0) {
    // stat follows links, so a link whose target is gone also counts as missing here, while
    // LinkStat reports the link.
    if (errno == ENOENT) return Errno();
    return Errno::Last();
  }
  *info = InfoOf(st);
  return Errno();
}

Errno RealDisk::ListDir(const HostPath& path, std::vector<DirEntry>* entries) {
  entries->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Errno::Last();
  errno = 0;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") entries->push_back({std::move(name), KindOf(e->d_type)});
    // Adding the entry may have set errno; a leftover value would make the end of the folder look
    // like a failed readdir.
    errno = 0;
  }
  Errno err(errno);
  ::closedir(dir);
  return err;
}

Errno RealDisk::Unlink(const HostPath& path) {
  return ::unlink(path.c_str()) == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::Rename(const HostPath& from, const HostPath& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::Exchange(const HostPath& a, const HostPath& b) {
  // Both names must exist, on one file system. The swap is a single step, so neither name is
  // absent at any moment.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0
             ? Errno()
             : Errno::Last();
}

Errno RealDisk::Allocate(int fd, int64_t offset, int64_t n) {
  int r;
  do {
    // KEEP_SIZE reserves the blocks without moving the end of the file, even where the range lies
    // beyond it.
    r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(n));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Errno() : Errno::Last();
}

Errno RealDisk::NextHole(int fd, int64_t offset, int64_t* hole) {
  // The end of the file counts as a hole: 8192 bytes without gaps give 8192, and an offset at or
  // past the end fails with ENXIO. The descriptor's position moves, which ReadAt and WriteAt do
  // not use.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
  if (at < 0) return Errno::Last();
  *hole = static_cast<int64_t>(at);
  return Errno();
}

Errno RealDisk::SyncDir(const HostPath& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno::Last();
  // Flushing the folder puts its changes of names on the disk; syncing a file alone need not. The
  // error is taken before close can change errno.
  Errno err = ::fsync(fd) == 0 ? Errno() : Errno::Last();
  ::close(fd);
  return err;
}

Errno RealDisk::GetCwd(std::string* path) {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return Errno::Last();
  *path = buf;
  return Errno();
}

// A write shows in the file's size or times at once (its change time, to
// the nanosecond).
bool RealDisk::TimesShowEveryWrite() { return true; }

}  // namespace tambriel
