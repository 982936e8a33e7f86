#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "phases/run.h"

namespace tambriel {

// Splits the command line as DOS does: at every run of bytes of value 32
// or less, with no quoting.
std::vector<std::string> SplitCommandLine(int argc, char** argv);

// The run flags of the first parameter, or the usage screen.
RunFlags DecodeSwitch(Console& console, const std::vector<std::string>& params);

[[noreturn]] void ShowUsage(Console& console);

}  // namespace tambriel
