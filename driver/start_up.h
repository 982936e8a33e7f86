#pragma once

#include "board/locations.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

// Hides the cursor, finds the board folder from QUICK, reads MenuPath from
// QUICKCFG.DAT and looks up every file of the run.  A QUICKCFG.DAT that
// cannot be opened, read or closed ends the run with the run-time error.
Locations InitLocations(Dos& dos, Console& console, const Environment& env);

}  // namespace tambriel
