#include "driver/run_program.h"

#include <csignal>

#include "areadata/list_phase.h"
#include "dos/interrupt.h"
#include "driver/endings.h"
#include "driver/init_locations.h"
#include "driver/switches.h"
#include "reorg/export_phase.h"
#include "reorg/board_lock.h"
#include "reorg/import_phase.h"
#include "reorg/recovery.h"
#include "menus/renumber_menus.h"

namespace {

void RunPhases(RunState& run, const std::vector<std::string>& params) {
  run.area_count = 0;
  run.compress_mode = false;
  run.contact_line = ContactLineSetting(run.env);
  InitLocations(run);
  RecoverBoard(run);
  DecodeSwitch(run, params);
  if (run.export_flag || run.import_flag) LockBoardOrRefuse(run);
  if (run.export_flag) ExportPhase(run);
  if (run.import_flag) ImportPhase(run);
  if (run.list_flag) ListPhase(run);
}

// Lines that had no banner to follow, and the note of a failed lookup.
void ShowNotes(RunState& run) {
  for (const std::string& line : run.console.TakeDeferred()) run.console.WritePlainLine(line);
  std::string note = run.dos.TakeNote();
  if (!note.empty()) run.console.WritePlainLine(note);
}

// A Ctrl-C during the run's last file operations, or during the cleanup,
// has no later operation to notice it.  It must still end the run as
// interrupted: a script that started the tool would otherwise carry on as
// if the operator had not pressed it.
void NoticeLateInterrupt() { PollInterrupt(); }

}  // namespace

int RunProgram(RunState& run, const std::vector<std::string>& params) {
  int code = 0;
  try {
    try {
      RunPhases(run, params);
      ExitCleanup(run);
      NoticeLateInterrupt();
    } catch (const RunEnd& end) {
      ExitCleanup(run);
      NoticeLateInterrupt();
      code = end.code;
    } catch (const IoFailure& failure) {
      ExitCleanup(run);
      ShowNotes(run);
      run.console.WritePlainLine(RuntimeErrorLine(failure));
      code = failure.error;
    }
  } catch (const Interrupted& interrupt) {
    // Reached from the phases or from the cleanup of another ending.
    if (interrupt.signal == SIGINT) run.console.ShowInterrupt();
    ExitCleanup(run);
    code = interrupt.signal == SIGINT ? 255 : 128 + interrupt.signal;
  }
  return code;
}

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer build, LeakSanitizer cannot work in a process that
// strace traces, and would end every traced run with exit code 1; the tests
// trace the tool to fail its calls and bring signals on cue.  A run ends at
// once, so a leak costs nothing; the memory errors are what that build is
// there to find.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
