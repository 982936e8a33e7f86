// Which of the run's settings explains a failure, when one does: a line
// for the operator to act on beside the failure's own.
#pragma once

#include <string>

#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

// "" when no setting explains it.
std::string SettingHint(Dos& dos, const Environment& env, const Status& failure);

}  // namespace tambriel
