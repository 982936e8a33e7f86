// Which of the run's settings explain a failure: lines for the operator to
// act on beside the failure's own, only where a setting explains it.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

// None when no setting explains it; the likeliest first.
std::vector<std::string> SettingHints(Dos& dos, const Environment& env, const Status& failure);

}  // namespace tambriel
