#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"

// The whole run: start-up, the switch, the phases, and every ending.
// Returns the exit code.  A run ended by SIGTERM or SIGHUP returns 128 plus
// the signal number, after its cleanup, for the caller to re-raise.
int RunProgram(RunState& run, const std::vector<std::string>& params);

// Cursor back, the run's files closed, scratch files removed and the lock
// given up.  Runs once; later calls do nothing.
void ExitCleanup(RunState& run);
