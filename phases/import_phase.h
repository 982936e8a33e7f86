#pragma once

#include "phases/run.h"

namespace tambriel {

// /I, and the second half of /C: rebuilds FILECFG.DAT in the order of
// FILECFG.IDX and renumbers the menus, or leaves the board as it was.
void ImportPhase(Run& run);

}  // namespace tambriel
