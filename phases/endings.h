// The ways a run ends.  A phase ends the run by throwing one of these (a
// pending Ctrl-C arrives as Interrupted, interrupt.h); the driver's one
// catch site runs the exit cleanup exactly once and picks the exit code.
#pragma once

#include <source_location>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/status.h"
#include "phases/run.h"

namespace tambriel {

enum class EndKind {
  kNormal,   // the work is done, or the usage screen was shown
  kRefused,  // an error ending the program detected itself, after its message
};

struct RunEnd {
  EndKind kind;
};

// An operation failed and its caller did not test the result itself: the
// run-time error ending, with the DOS error number as the exit code.
struct IoFailure {
  Status status;
  std::string location;  // "SSSS:OOOO", the place of the failed operation
};

[[noreturn]] void EndRun(EndKind kind);

// Turns a failed Status into its ending: the run-time error ending, or,
// for a file that is larger than its kind allows or not in the state the
// run expected, the refusal that names it (RefusalFor).
void Check(const Status& status, std::source_location where = std::source_location::current());

template <class T>
T Check(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result.ok()) Check(result.status(), where);
  return std::move(*result);
}

// The location of an operation site: a number for its source file and its
// line, both as four upper-case hex digits, stable from run to run.
std::string FormatLocation(const std::source_location& where);

// An error ending of the program's own, as data: what it shows, and when it
// beeps.  Lines are written from the current position in the current
// colour; an empty line is a line break alone.
struct Refusal {
  bool banner = false;     // clear the screen and show the banner first
  bool beep_first = true;  // beep before the lines
  std::vector<std::string> lines;
  bool beep_last = false;  // beep after the lines
};

[[noreturn]] void Refuse(Console& console, const Refusal& refusal);

// A refusal found where there was no console at hand; the driver shows it
// and ends the run as Refuse() would.
struct PendingRefusal {
  Refusal refusal;
};

// Whether a failure is one the run refuses with a message of its own
// rather than ending with the run-time error.
bool IsRefusal(const Status& status);
// The message of such a failure: what the file is, and that nothing has
// been changed.
Refusal RefusalFor(const Status& status);
// The file a failure concerns, as the operator knows it: its DOS name and,
// where that differs, the host path it resolved to.
std::string FileNamed(const Status& status);

// What failed, in one line: the operation, the file by both its names, and
// the reason in words ("Cannot Open C:\BBS\quickcfg.dat (/srv/c/BBS/
// quickcfg.dat): File Not Found").
std::string FailureLine(const Status& status);
// The reason for a DOS error number, in words.
std::string ReasonFor(const Status& status);
// The lines a refusal adds after its own to say why a file would not do:
// the failure line, and its detail when it has one.  None for success.
std::vector<std::string> WhyLines(const Status& status);
// The last line of a rebuild or an undo: the reminder to copy the new
// FILECFG.DAT to every node, or where it went with |nodes| node folders.
std::string NodesLine(size_t nodes);

// What the board is now, in the line that ends a failed run after its
// failure: none before a phase that may change it began, or where a
// put-back that failed says it (PutBackLines).
std::vector<std::string> BoardLines(BoardSoFar board, const Status& failure);
// The lines that say a put-back after a failed commit failed too, which
// file stopped it, and that the journal waits for the next run; none when
// the put-back did its work.
std::vector<std::string> PutBackLines(const Status& status);

}  // namespace tambriel
