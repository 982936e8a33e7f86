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
    case EEXIST:
    case EBADF:  // a write to a file opened for reading only
      return kAccessDenied;
    case ENOSPC:
#ifdef EDQUOT  // a quota is a Unix host's
    case EDQUOT:
#endif
    case EFBIG:
      return kDiskWrite;
    // A file system mounted read-only is a write-protected disk.
    case EROFS:
      return kWriteProtected;
    // The disk failed: passed through, EIO would read as access denied and
    // EINTR as too many open files.
    case EIO:
    case EINTR:
      return kGeneralFailure;
    default:
      return err.value();
  }
}

}  // namespace tambriel::doserr
