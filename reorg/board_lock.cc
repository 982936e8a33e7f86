#include "reorg/board_lock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dos/dos_error.h"
#include "driver/endings.h"
#include "driver/run_state.h"

namespace {

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long LockHolder(Dos& dos, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(dos, path, &bytes) != 0) return 0;
  std::string text(bytes.begin(), bytes.end());
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

bool TakeBoardLock(RunState& run, const BoardFiles& files, long* holder) {
  if (!run.lock_path.empty()) return true;
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\r\n";
  const std::vector<uint8_t> content(pid.begin(), pid.end());
  for (int attempt = 0; attempt < 2; ++attempt) {
    int err = WriteDurableFile(run.dos, files.lock, content);
    if (err == 0) {
      run.lock_path = files.lock;
      return true;
    }
    if (err != doserr::kAccessDenied) CheckIo(err);
    *holder = LockHolder(run.dos, files.lock);
    if (ProcessAlive(*holder)) return false;
    // Left by a run that has gone: take it over.
    run.dos.UnlinkHost(files.lock);
  }
  return false;
}

void ReleaseBoardLock(RunState& run) {
  if (run.lock_path.empty()) return;
  run.dos.UnlinkHost(run.lock_path);
  run.lock_path.clear();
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
