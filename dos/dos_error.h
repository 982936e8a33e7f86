// DOS error numbers, and how host failures map onto them.
#pragma once

#include <string_view>

#include "dos/disk.h"

namespace tambriel::doserr {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskRead = 100;   // a record read came back short
constexpr int kDiskWrite = 101;  // a write came back short: the disk is full
constexpr int kFileNotOpen = 103;
constexpr int kInvalidNumber = 106;
// Device failures, as DOS reports a critical error: 150 plus the device's
// error code.
constexpr int kWriteProtected = 150;
constexpr int kGeneralFailure = 162;

// The number a DOS program would have seen for a host failure.  Values
// without a DOS counterpart pass through as they are, but for those whose
// number would read as another DOS failure.
int FromErrno(Errno err);

}  // namespace tambriel::doserr
