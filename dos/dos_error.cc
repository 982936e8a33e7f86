#include "dos/dos_error.h"

#include <cerrno>

namespace tambriel::doserr {

int FromErrno(Errno err) {
  switch (err.value()) {
    case 0:
      return 0;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case EBADF:  // a write to a file opened for reading only
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWrite;
    default:
      return err.value();
  }
}

}  // namespace tambriel::doserr
