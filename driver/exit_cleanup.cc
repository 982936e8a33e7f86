#include "driver/run_program.h"
#include "dos/interrupt.h"
#include "reorg/board_lock.h"

void ExitCleanup(RunState& run) {
  if (run.cleaned_up) return;
  run.cleaned_up = true;
  InterruptHold hold;  // a second Ctrl-C must not cut the cleanup short
  run.console.SetCursorShape(1);
  // Failures here are not reported and do not change the exit code.
  if (run.quick_cfg.is_open()) (void)run.quick_cfg.Close();
  if (run.filecfg_idx.is_open()) (void)run.filecfg_idx.Close();
  if (run.filecfg_dat.is_open()) (void)run.filecfg_dat.Close();
  if (run.filecfg_old.is_open()) (void)run.filecfg_old.Close();
  for (const std::string& path : run.scratch_files) (void)run.dos.UnlinkHost(path);
  run.scratch_files.clear();
  ReleaseBoardLock(run);
}
