#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

// The whole run: start-up, the switch, the phases, and every ending, with
// the exit cleanup run exactly once.  Returns the exit code.  A run ended
// by SIGTERM or SIGHUP returns 128 plus the signal number, after its
// cleanup, for the caller to re-raise.
// |start_folder| is the failure to find the current folder, if there was one.
int RunProgram(Dos& dos, Console& console, const Environment& env,
               const std::vector<std::string>& params, const Status& start_folder = Status());

// "Runtime error NNN at SSSS:OOOO."
std::string RuntimeErrorLine(int error, const std::string& location);

}  // namespace tambriel
