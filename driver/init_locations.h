#pragma once

#include "driver/run_state.h"

// Hides the cursor, records the start folder, finds the board folder from
// QUICK, reads MenuPath from QUICKCFG.DAT and names the run's files.
void InitLocations(RunState& run);
