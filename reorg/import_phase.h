#pragma once

struct RunState;

// /I, and the second half of /C: rebuilds FILECFG.DAT in the order of
// FILECFG.IDX and renumbers the menus, or leaves the board as it was.
void ImportPhase(RunState& run);
