#pragma once

#include "phases/run.h"

namespace tambriel {

// /L: writes FILECFG.LST, one line per area of FILECFG.DAT.
void ListPhase(Run& run);

}  // namespace tambriel
