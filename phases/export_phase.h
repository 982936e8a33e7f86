#pragma once

#include "phases/run.h"

namespace tambriel {

// /O, and the first half of /C: backs up FILECFG.DAT to FILECFG.OLD and
// writes the work copy FILECFG.TMP, the index FILECFG.IDX and the count.
void ExportPhase(Run& run);

}  // namespace tambriel
