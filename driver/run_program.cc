#include "driver/run_program.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "board/board_lock.h"
#include "board/scratch_files.h"
#include "dos/interrupt.h"
#include "driver/setting_hints.h"
#include "driver/start_up.h"
#include "tambriel_version.h"
#include "driver/switches.h"
#include "menus/menu_error_log.h"
#include "phases/board_guard.h"
#include "phases/endings.h"
#include "phases/export_phase.h"
#include "phases/import_phase.h"
#include "phases/list_phase.h"
#include "phases/run.h"
#include "phases/undo_phase.h"

namespace tambriel {

namespace {

// Every error ending the program detects itself ends with this code.
constexpr int kRefusedExitCode = 100;
constexpr int kInterruptedExitCode = 255;
// What a DOS program's runtime reports when its heap has no more room.
constexpr int kHeapOverflow = 203;

void RunPhases(Dos& dos, Console& console, const Environment& env,
               const std::vector<std::string>& params, const Status& start_folder,
               BoardSoFar& board) {
  if (!start_folder.ok()) {
    // Every work file of the run would be looked for in a folder that is
    // not there; taking another folder for it would put them elsewhere.
    console.SetCursorShape(0);
    Refusal r;
    r.lines = {"The Current Folder No Longer Exists: It Has Been Removed Or Renamed",
               "Please Change To A Folder That Exists And Rerun"};
    Refuse(console, r);
  }
  // The host's own ways of asking for help, or for the version, need no
  // board.
  if (!params.empty() && (params[0] == "--help" || params[0] == "-h")) {
    console.SetCursorShape(0);
    ShowUsage(console);
  }
  if (!params.empty() && params[0] == "--version") {
    console.WritePlainLine(std::string("tambriel ") + TAMBRIEL_VERSION);
    EndRun(EndKind::kNormal);
  }
  const Locations where = InitLocations(dos, console, env);
  // Both give up what they hold however the run ends.
  BoardLock lock(dos, where.lock);
  ScratchFiles scratch(dos);
  Run run{dos, console, env, where, lock, scratch, ContactLineSetting(env), RunFlags{}};
  run.board = &board;
  const std::optional<RunFlags> flags = DecodeSwitch(console, params);
  if (!flags || flags->list_phase) {
    // A run that changes nothing on the board leaves a waiting rebuild to
    // a run that may.
    NoteWaitingRebuild(run);
    if (!flags) ShowUsage(console);
  } else {
    LockBoardOrRefuse(run);
    RecoverUnfinishedRebuild(run);
  }
  run.flags = *flags;
  if (run.flags.export_phase) ExportPhase(run);
  if (run.flags.import_phase) ImportPhase(run);
  if (run.flags.list_phase) ListPhase(run);
  if (run.flags.undo_phase) UndoPhase(run);
}

// What is left of the exit cleanup once the run's files, its scratch files
// and its lock have gone with the phases: the cursor.  Runs once.
class ExitCleanup {
 public:
  explicit ExitCleanup(Console& console) : console_(console) {}
  void operator()() {
    if (done_) return;
    done_ = true;
    InterruptHold hold;  // a second Ctrl-C must not cut the cleanup short
    console_.SetCursorShape(1);
  }

 private:
  Console& console_;
  bool done_ = false;
};

// Lines that had no banner to follow; then what failed, why, the settings
// that explain it, if any do, and what the board is now.
void ShowFailure(Dos& dos, Console& console, const Environment& env, const Status& failure,
                 BoardSoFar board) {
  for (const std::string& line : console.TakeUnshownNotices()) console.WritePlainLine(line);
  console.WritePlainLine(FailureLine(failure));
  if (!failure.detail().empty()) console.WritePlainLine(failure.detail());
  for (const std::string& hint : SettingHints(dos, env, failure)) console.WritePlainLine(hint);
  for (const std::string& line : BoardLines(board, failure)) console.WritePlainLine(line);
  for (const std::string& line : PutBackLines(failure)) console.WritePlainLine(line);
}

// A request for more memory than there is: the run-time error of a full
// heap.  Everything the run held has been given back on the way here.
int OutOfMemory(Console& console, ExitCleanup& cleanup, BoardSoFar board,
                const std::source_location& where) {
  cleanup();
  for (const std::string& line : BoardLines(board, Status())) console.WritePlainLine(line);
  console.WritePlainLine(RuntimeErrorLine(kHeapOverflow, FormatLocation(where)));
  return kHeapOverflow;
}

}  // namespace

std::string RuntimeErrorLine(int error, const std::string& location) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %03d at %s.", error, location.c_str());
  return buf;
}

RunOutcome RunProgram(Dos& dos, Console& console, const Environment& env,
                      const std::vector<std::string>& params, const Status& start_folder) {
  ExitCleanup cleanup(console);
  BoardSoFar board = BoardSoFar::kNotLooked;
  int code = 0;
  try {
    try {
      RunPhases(dos, console, env, params, start_folder, board);
      cleanup();
      // A Ctrl-C during the run's last file operations, or during the
      // cleanup, has no later operation to notice it.  It must still end
      // the run as interrupted: a script that started the tool would
      // otherwise carry on as if the operator had not pressed it.
      PollInterrupt();
    } catch (const RunEnd& end) {
      cleanup();
      PollInterrupt();
      code = end.kind == EndKind::kRefused ? kRefusedExitCode : 0;
    } catch (const PendingRefusal& pending) {
      try {
        Refuse(console, pending.refusal);
      } catch (const RunEnd&) {
      }
      cleanup();
      PollInterrupt();
      code = kRefusedExitCode;
    } catch (const IoFailure& failure) {
      cleanup();
      ShowFailure(dos, console, env, failure.status, board);
      console.WritePlainLine(RuntimeErrorLine(failure.status.error(), failure.location));
      code = failure.status.error();
    } catch (const std::bad_alloc&) {
      code = OutOfMemory(console, cleanup, board, std::source_location::current());
    } catch (const std::length_error&) {
      code = OutOfMemory(console, cleanup, board, std::source_location::current());
    }
  } catch (const Interrupted& interrupt) {
    // Reached from the phases or from the cleanup of another ending.
    if (interrupt.signal == SIGINT) console.ShowInterrupt();
    cleanup();
    if (interrupt.signal != SIGINT) return RunOutcome{0, interrupt.signal};
    code = kInterruptedExitCode;
  }
  return RunOutcome{code, 0};
}

}  // namespace tambriel
