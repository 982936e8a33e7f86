#include "reorg/import_phase.h"

#include "driver/run_state.h"

void ImportPhase(RunState& run) { (void)run; }
