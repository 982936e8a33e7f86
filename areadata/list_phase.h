#pragma once

struct RunState;

// /L: writes FILECFG.LST, one line per area of FILECFG.DAT.
void ListPhase(RunState& run);
