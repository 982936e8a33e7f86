#include "board/board_lock.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos_error.h"
#include "dos/environment.h"
#include "dos/interrupt.h"

namespace tambriel {

namespace {

// A lock file holds one short line; the rest of a longer one is not read.
constexpr size_t kHolderBytes = 256;
// A lock file that is removed or replaced between its open and its lock
// belongs to a run that just gave it up: the next try finds the new one.
constexpr int kTries = 8;

LockHolder ReadHolder(File& lock) {
  LockHolder holder;
  char text[kHolderBytes + 1] = {};
  size_t got = 0;
  if (!lock.ReadAt(text, kHolderBytes, 0, &got).ok()) return holder;
  text[got] = '\0';
  char* end = nullptr;
  holder.pid = std::strtol(text, &end, 10);
  if (holder.pid < 0 || end == text) holder.pid = 0;
  std::string rest(end ? end : text);
  const size_t first = rest.find_first_not_of(' ');
  rest = first == std::string::npos ? "" : rest.substr(first);
  holder.host = rest.substr(0, rest.find_first_of("\r\n"));
  return holder;
}

// Whether the open file is still the one the path names.
Result<bool> SameFile(Dos& dos, File& file, const HostPath& path) {
  TRY_ASSIGN(FileInfo opened, file.Info());
  TRY_ASSIGN(FileInfo named, dos.LinkStat(path));
  return named.kind == FileKind::kRegular && opened.SameFile(named);
}

}  // namespace

Result<bool> BoardLock::Take(LockHolder* holder) {
  if (held()) return true;
  // A Ctrl-C between taking the lock and noting it here would leave the
  // lock file behind.
  InterruptHold hold;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    TRY_ASSIGN(File lock, dos_.OpenLockFile(path_, true));
    // A FIFO or a device in its place would never say who holds it, nor
    // be removed as a lock file is.
    TRY_ASSIGN(const FileInfo opened, lock.Info());
    if (opened.kind != FileKind::kRegular) {
      return std::move(Status::Refused(Op::kOpen, path_)
                           .WithDetail("It Is Not A File: Please Remove It"));
    }
    TRY_ASSIGN(const bool busy, lock.Lock(LockRequest::kTryExclusive));
    if (busy) {
      *holder = ReadHolder(lock);
      return false;
    }
    TRY_ASSIGN(const bool same, SameFile(dos_, lock, path_));
    if (!same) continue;
    const std::string line = std::to_string(ProcessId()) + " " + MachineName() + "\r\n";
    file_ = std::move(lock);
    // Not synced: the file says who held the lock for a message; the lock
    // itself is the kernel's.
    TRY(file_.Truncate(0));
    TRY(file_.WriteAt(line.data(), line.size(), 0));
    return true;
  }
  // Made and removed again every time: another run is taking and giving it
  // up as fast as this one looks.
  *holder = LockHolder{};
  return false;
}

void BoardLock::Release() {
  if (!held()) return;
  // Called while an ending unwinds the run: a second Ctrl-C must not
  // break into it.
  InterruptHold hold;
  // Removed only while it is still the file this run holds the lock on.
  Result<bool> same = SameFile(dos_, file_, path_);
  if (same.ok() && *same) dos_.Unlink(path_).Ignore();
  file_.Close().Ignore();
}

Result<bool> BoardLock::StillOurs() {
  if (!held()) return true;
  TRY_ASSIGN(const bool same, SameFile(dos_, file_, path_));
  if (!same) file_.Close().Ignore();  // no lock that speaks for the board any more
  return same;
}

Result<bool> BoardLock::HeldByAnother(Dos& dos, const HostPath& path, LockHolder* holder) {
  Result<File> lock = dos.OpenLockFile(path, false);
  if (!lock.ok()) {
    if (lock.status().error() == doserr::kFileNotFound) return false;
    return lock.TakeStatus();
  }
  TRY_ASSIGN(const bool busy, lock->Lock(LockRequest::kTest));
  if (busy) *holder = ReadHolder(*lock);
  return busy;
}

}  // namespace tambriel
