#include "dos/dos_error.h"

#include <cerrno>

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return doserr::kFileNotFound;
    case ENOTDIR:
      return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return doserr::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case EBADF:  // a write to a file opened for reading only
      return doserr::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return doserr::kDiskWrite;
    default:
      return err;
  }
}
