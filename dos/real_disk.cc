/*
 * Carries out disk operations with Linux system calls, answering 0 or an errno value and handing
 * results back through pointers. A descriptor from Open stays the caller's until it is passed to
 * Close. Reads and writes name their own offset and repeat until the whole count is moved, so they
 * neither use nor disturb the descriptor's file position.
 */
#include "dos/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// A failure must never come out as 0, which means success, so an unset errno becomes EIO.
int Errno() { return errno ? errno : EIO; }

}  // namespace

int RealDisk::Open(const std::string& path, int flags, int* fd) {
  int r;
  do {
    r = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Errno();
  *fd = r;
  return 0;
}

// Linux frees the descriptor even when close is interrupted; a second close could hit a number
// already given out again.
int RealDisk::Close(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : Errno(); }

int RealDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return Errno();
    }
    // End of file is no error: 100 bytes asked for 10 before the end give 0 with |got| at 10.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return 0;
}

int RealDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd, p + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      *put = done;
      return Errno();
    }
    // A write that moves nothing would repeat forever, so it ends as a full disk.
    if (r == 0) {
      *put = done;
      return ENOSPC;
    }
    done += static_cast<size_t>(r);
  }
  *put = done;
  return 0;
}

int RealDisk::Size(int fd, int64_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Errno();
  *size = st.st_size;
  return 0;
}

int RealDisk::Truncate(int fd, int64_t size) {
  return ::ftruncate(fd, size) == 0 ? 0 : Errno();
}

int RealDisk::Sync(int fd) { return ::fsync(fd) == 0 ? 0 : Errno(); }

int RealDisk::Stat(const std::string& path, FileInfo* info) {
  struct stat st;
  *info = FileInfo{};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file is an answer, not a failure: |info| keeps its default values.
    if (errno == ENOENT) return 0;
    return Errno();
  }
  if (S_ISREG(st.st_mode)) {
    info->kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info->kind = FileKind::kDirectory;
  } else {
    info->kind = FileKind::kOther;
  }
  info->any_write_bit = (st.st_mode & 0222) != 0;
  info->size = st.st_size;
  return 0;
}

int RealDisk::ListDir(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Errno();
  errno = 0;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
  }
  // Taken before closedir, which may change errno.
  int err = errno;
  ::closedir(dir);
  return err;
}

int RealDisk::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : Errno();
}

int RealDisk::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Errno();
}

int RealDisk::SyncDir(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  int err = ::fsync(fd) == 0 ? 0 : Errno();
  ::close(fd);
  return err;
}

int RealDisk::SyncFileSystem(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  int err = ::syncfs(fd) == 0 ? 0 : Errno();
  ::close(fd);
  return err;
}

int Disk::SyncFileSystemOf(int fd) { return ::syncfs(fd) == 0 ? 0 : Errno(); }

int RealDisk::GetCwd(std::string* path) {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return Errno();
  *path = buf;
  return 0;
}

int RealDisk::ChDir(const std::string& path) {
  return ::chdir(path.c_str()) == 0 ? 0 : Errno();
}
