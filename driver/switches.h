#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "phases/run.h"

namespace tambriel {

// Splits the command line as DOS does: at every run of bytes of value 32
// or less, with no quoting.
std::vector<std::string> SplitCommandLine(int argc, char** argv);

// The run flags of the first parameter, or none when the answer is the
// usage screen (after a beep, when there is no parameter at all).
std::optional<RunFlags> DecodeSwitch(Console& console, const std::vector<std::string>& params);

[[noreturn]] void ShowUsage(Console& console);

}  // namespace tambriel
