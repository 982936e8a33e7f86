// One run at a time on a board: a run that may change it holds the
// kernel's lock on the file TAMBRIEL.LCK in the board folder for as long as
// it runs.  The kernel knows whether the holder lives, whatever its process
// namespace, however its process id is reused, and after a reboot, so a
// lock is never taken over from a live run and never kept by a dead one.
// The process id and host name written in the file are for the message of
// a run that finds the board taken.
#pragma once

#include <string>

#include "dos/dos.h"

namespace tambriel {

// Who holds a board, as its lock file says.
struct LockHolder {
  long pid = 0;      // 0 when the file does not say
  std::string host;  // empty when the file does not say
};

class BoardLock {
 public:
  BoardLock(Dos& dos, HostPath path) : dos_(dos), path_(std::move(path)) {}
  ~BoardLock() { Release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  const HostPath& path() const { return path_; }
  bool held() const { return file_.is_open(); }

  // Takes the lock: true once this run holds it, false with |*holder| set
  // when another run does.  A lock file left behind by a run that ended is
  // taken as it is.  Ctrl-C waits while the lock is being taken.
  Result<bool> Take(LockHolder* holder);

  // Gives the lock up and removes its file (while the lock is still held,
  // so that no run takes a file that is going).  Never fails visibly: it is
  // part of every ending.
  void Release();

  // Before the board is changed: whether the file in the lock's place is
  // still the one this run holds the lock on.  It is not when someone
  // removed or replaced it meanwhile; another run may hold that one.
  Result<bool> StillOurs();

  // Whether another run holds the lock on |path|, without making, taking
  // or changing anything.
  static Result<bool> HeldByAnother(Dos& dos, const HostPath& path, LockHolder* holder);

 private:
  Dos& dos_;
  HostPath path_;
  File file_;
};

}  // namespace tambriel
