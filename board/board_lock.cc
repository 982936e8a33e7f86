#include "board/board_lock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"

namespace tambriel {

namespace {

// A lock is written whole right after it is made, so one found empty is
// either being written this moment or was left by a run that died in
// between.  This is how long the first would take at most.
constexpr int kEmptyLockRereads = 20;
constexpr auto kEmptyLockPause = std::chrono::milliseconds(50);

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long OwnPid() { return static_cast<long>(::getpid()); }

// The process id a lock names, 0 for none.
Result<long> NamedHolder(Dos& dos, const HostPath& path) {
  std::vector<uint8_t> bytes;
  TRY(ReadWholeFile(dos, path, &bytes));
  std::string text(bytes.begin(), bytes.end());
  return std::strtol(text.c_str(), nullptr, 10);
}

// The process id in the lock, 0 when there is none, or -1 when the lock
// has gone meanwhile.  A lock that cannot be read is a failure.
Result<long> LockHolder(Dos& dos, const HostPath& path) {
  for (int i = 0;; ++i) {
    Result<long> pid = NamedHolder(dos, path);
    if (!pid.ok()) {
      if (pid.status().error() == doserr::kFileNotFound) return -1L;
      return pid.TakeStatus();
    }
    if (*pid > 0 || i == kEmptyLockRereads) return *pid > 0 ? *pid : 0L;
    std::this_thread::sleep_for(kEmptyLockPause);
  }
}

}  // namespace

Status BoardLock::WriteHolder(File& lock) {
  const std::string pid = std::to_string(OwnPid()) + "\r\n";
  // Not synced: the lock speaks for a live process, which a power cut ends
  // too, and a lock found empty is taken over once it stays empty.
  Status written = lock.WriteAt(pid.data(), pid.size(), 0);
  Status closed = lock.Close();
  return written.ok() ? closed : written;
}

Result<bool> BoardLock::Take(long* holder) {
  if (held_) return true;
  // A Ctrl-C between making the lock and noting it here would leave the
  // lock behind, refusing every later run until its holder is found gone.
  InterruptHold hold;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Result<File> made = dos_.CreateNew(path_);
    if (made.ok()) {
      // Noted before it is written, so every ending removes it.
      held_ = true;
      TRY(WriteHolder(*made));
      return true;
    }
    // Refused for another reason than an existing lock (a folder that may
    // not be written, say): that is no other run's doing.
    if (made.status().error() != doserr::kAccessDenied) return made.TakeStatus();
    TRY_ASSIGN(bool exists, HostFileExists(dos_, path_));
    if (!exists) return made.TakeStatus();
    TRY_ASSIGN(*holder, LockHolder(dos_, path_));
    if (*holder < 0) continue;  // given up meanwhile: try again
    // Our own, left because giving it up after a recovery failed.
    if (*holder == OwnPid()) {
      held_ = true;
      return true;
    }
    if (ProcessAlive(*holder)) return false;
    // Left by a run that has gone: take it over.
    dos_.Unlink(path_).Ignore();
  }
  return false;
}

void BoardLock::Release() {
  if (!held_) return;
  // Called while an ending unwinds the run: a second Ctrl-C must not
  // break into it.
  InterruptHold hold;
  // Another run's now; one that cannot be read is taken to be still ours.
  Result<long> holder = NamedHolder(dos_, path_);
  if (holder.ok() && *holder != 0 && *holder != OwnPid()) {
    held_ = false;
    return;
  }
  if (dos_.Unlink(path_).ok()) held_ = false;
}

Result<bool> BoardLock::StillOurs(long* holder) {
  *holder = 0;
  if (!held_) return true;
  Result<long> named = NamedHolder(dos_, path_);
  if (!named.ok() && named.status().error() != doserr::kFileNotFound) return named.TakeStatus();
  if (named.ok()) *holder = *named;
  if (*holder == OwnPid()) return true;
  held_ = false;  // not ours to remove any more
  return false;
}

}  // namespace tambriel
