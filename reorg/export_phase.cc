#include "reorg/export_phase.h"

#include "driver/run_state.h"

void ExportPhase(RunState& run) { (void)run; }
