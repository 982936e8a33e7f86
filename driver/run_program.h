#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

// How a run ends: with an exit code, or, for a run ended by SIGTERM,
// SIGHUP or SIGQUIT, by that signal, which the caller raises again once
// the run has cleaned up.  An exit code can be any DOS error number (150
// and 162 among them), so a signal is never told by the code alone.
struct RunOutcome {
  int exit_code = 0;
  int signal = 0;  // 0: none

  // As a shell reports it: 128 plus the signal for a signal ending.
  int ShellStatus() const { return signal ? 128 + signal : exit_code; }
};

// The whole run: start-up, the switch, the phases, and every ending, with
// the exit cleanup run exactly once.  |start_folder| is the failure to find
// the current folder, if there was one.
RunOutcome RunProgram(Dos& dos, Console& console, const Environment& env,
                      const std::vector<std::string>& params,
                      const Status& start_folder = Status());

// "Runtime error NNN at SSSS:OOOO."
std::string RuntimeErrorLine(int error, const std::string& location);

}  // namespace tambriel
