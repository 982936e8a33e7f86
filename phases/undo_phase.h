#pragma once

#include "phases/run.h"

namespace tambriel {

// /U: puts back what the last rebuild (/I or /C) changed, FILECFG.DAT and
// every menu span, once it has proved that the board still is as that
// rebuild left it; changes nothing otherwise.
void UndoPhase(Run& run);

}  // namespace tambriel
