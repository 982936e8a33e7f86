#include "reorg/board_lock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "driver/endings.h"
#include "driver/run_state.h"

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

// The process id a lock names (0 for none) in |pid|; returns a DOS error.
int NamedHolder(Dos& dos, const std::string& path, long* pid) {
  *pid = 0;
  std::vector<uint8_t> bytes;
  if (int err = ReadWholeFile(dos, path, &bytes)) return err;
  std::string text(bytes.begin(), bytes.end());
  *pid = std::strtol(text.c_str(), nullptr, 10);
  return 0;
}

// The process id in the lock, 0 when there is none, or -1 when the lock
// has gone meanwhile.  A lock that cannot be read ends the run.
long LockHolder(Dos& dos, const std::string& path) {
  for (int i = 0;; ++i) {
    long pid = 0;
    int err = NamedHolder(dos, path, &pid);
    if (err == doserr::kFileNotFound) return -1;
    CheckIo(err);
    if (pid > 0 || i == kEmptyLockRereads) return pid > 0 ? pid : 0;
    std::this_thread::sleep_for(kEmptyLockPause);
  }
}

long OwnPid() { return static_cast<long>(::getpid()); }

void WriteHolder(RunState& run, int fd) {
  const std::string pid = std::to_string(OwnPid()) + "\r\n";
  // Not synced: the lock speaks for a live process, which a power cut ends
  // too, and a lock found empty is taken over once it stays empty.
  int err = run.dos.WriteAt(fd, pid.data(), pid.size(), 0);
  int close_err = run.dos.Close(fd);
  CheckIo(err ? err : close_err);
}

}  // namespace

bool TakeBoardLock(RunState& run, const BoardFiles& files, long* holder) {
  if (!run.lock_path.empty()) return true;
  // A Ctrl-C between making the lock and noting it here would leave the
  // lock behind, refusing every later run until its holder is found gone.
  InterruptHold hold;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = -1;
    int err = run.dos.CreateNew(files.lock, &fd);
    if (err == 0) {
      // Noted before it is written, so every ending removes it.
      run.lock_path = files.lock;
      WriteHolder(run, fd);
      return true;
    }
    // Refused for another reason than an existing lock (a folder that may
    // not be written, say): that is no other run's doing.
    if (err != doserr::kAccessDenied || !HostFileExists(run.dos, files.lock)) CheckIo(err);
    *holder = LockHolder(run.dos, files.lock);
    if (*holder < 0) continue;  // given up meanwhile: try again
    // Our own, left because giving it up after a recovery failed.
    if (*holder == OwnPid()) {
      run.lock_path = files.lock;
      return true;
    }
    if (ProcessAlive(*holder)) return false;
    // Left by a run that has gone: take it over.
    run.dos.UnlinkHost(files.lock);
  }
  return false;
}

void ReleaseBoardLock(RunState& run) {
  if (run.lock_path.empty()) return;
  // Another run's now; one that cannot be read is taken to be still ours.
  long holder = 0;
  (void)NamedHolder(run.dos, run.lock_path, &holder);
  if (holder != 0 && holder != OwnPid()) {
    run.lock_path.clear();
    return;
  }
  // Kept when it cannot be removed, for the exit cleanup to try again.
  if (run.dos.UnlinkHost(run.lock_path) == 0) run.lock_path.clear();
}

void ConfirmBoardLock(RunState& run) {
  if (run.lock_path.empty()) return;
  long holder = 0;
  int err = NamedHolder(run.dos, run.lock_path, &holder);
  if (err != doserr::kFileNotFound) CheckIo(err);
  if (holder == OwnPid()) return;
  const std::string lock = run.lock_path;
  run.lock_path.clear();  // not ours to remove any more
  Console& c = run.console;
  c.Beep();
  c.NewLine();
  if (holder > 0) {
    c.WriteLine("Another TAMBRIEL Run (Process " + std::to_string(holder) +
                ") Has Taken Over The Lock File");
  } else {
    c.WriteLine("The Lock File Of This Run Has Been Removed Or Changed");
  }
  c.WriteLine(lock);
  c.WriteLine("Nothing Has Been Changed: Please Rerun When It Has Finished");
  EndRun(100);
}

void LockBoardOrRefuse(RunState& run) {
  BoardFiles files = LocateBoardFiles(run);
  long holder = 0;
  if (TakeBoardLock(run, files, &holder)) return;
  Console& c = run.console;
  ShowBanner(c);
  c.Beep();
  c.WriteLine("Another TAMBRIEL Run (Process " + std::to_string(holder) +
              ") Is Working On This Board");
  c.WriteLine("Its Lock File Is " + files.lock);
  c.WriteLine("Please Rerun When It Has Finished");
  EndRun(100);
}
