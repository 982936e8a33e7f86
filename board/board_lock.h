// One run at a time on a board: a run that may change it holds a lock file
// in the board folder, created exclusively and holding the process id.
// The lock is given up when its object goes, whichever way the run ends.
#pragma once

#include "dos/dos.h"

namespace tambriel {

class BoardLock {
 public:
  BoardLock(Dos& dos, HostPath path) : dos_(dos), path_(std::move(path)) {}
  ~BoardLock() { Release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  const HostPath& path() const { return path_; }
  bool held() const { return held_; }

  // Takes the lock: true once this run holds it, false with |*holder| set
  // when a live process holds it.  A lock whose process is gone is taken
  // over.  Ctrl-C waits while the lock is being made, so that no ending
  // leaves it behind.
  Result<bool> Take(long* holder);

  // Gives the lock up, unless another run has taken it over meanwhile.
  // Never fails visibly: it is part of every ending.  A lock that cannot be
  // removed is kept for a later call to try again.
  void Release();

  // Before the board is changed: whether the lock this run took still
  // names it.  Two runs that found the same dead lock can both take it
  // over; the later one wins.  |*holder| is the process the lock names
  // instead (0 when it has gone); the lock is then no longer this run's.
  Result<bool> StillOurs(long* holder);

 private:
  Status WriteHolder(File& lock);

  Dos& dos_;
  HostPath path_;
  bool held_ = false;
};

}  // namespace tambriel
