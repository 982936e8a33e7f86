#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"

// Splits the command line as DOS does: at every run of bytes of value 32
// or less, with no quoting.
std::vector<std::string> SplitCommandLine(int argc, char** argv);

// Sets the run flags from the first parameter, or shows the usage screen.
void DecodeSwitch(RunState& run, const std::vector<std::string>& params);

[[noreturn]] void ShowUsage(RunState& run);
