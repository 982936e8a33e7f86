// What /L and /O tell of the node folders: which copies of FILECFG.DAT are
// not the board's, which a rebuild would refuse.  They change nothing there.
#pragma once

#include "phases/run.h"

namespace tambriel {

// A line for each node whose copy is not the board's FILECFG.DAT as it is
// now; nothing without node folders, or when all are.
void ShowNodeCopiesNotLikeTheBoards(Run& run);

}  // namespace tambriel
