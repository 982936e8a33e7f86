#include "dos/disk.h"

#include <cerrno>

namespace tambriel {

Errno Errno::Last() { return Errno(errno ? errno : EIO); }

// A disk that cannot do these says so.
Errno Disk::Lock(int, LockRequest, bool* busy) {
  *busy = false;
  return Errno(ENOSYS);
}
Errno Disk::LinkStat(const HostPath&, FileInfo* info) {
  *info = FileInfo{};
  return Errno(ENOSYS);
}
Errno Disk::RealPath(const HostPath&, std::string*) { return Errno(ENOSYS); }
Errno Disk::CanWrite(const HostPath&) { return Errno(ENOSYS); }
Errno Disk::SetMode(int, uint32_t) { return Errno(ENOSYS); }
Errno Disk::Exchange(const HostPath&, const HostPath&) { return Errno(ENOSYS); }
Errno Disk::Allocate(int, int64_t, int64_t) { return Errno(EOPNOTSUPP); }
// A disk that cannot tell holes says there are none: a file is all data.
Errno Disk::NextHole(int fd, int64_t, int64_t* hole) {
  FileInfo info;
  if (Errno err = FileStat(fd, &info); !err.ok()) return err;
  *hole = info.size;
  return Errno();
}

}  // namespace tambriel
