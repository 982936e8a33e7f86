#include "areadata/list_phase.h"

#include "driver/run_state.h"

void ListPhase(RunState& run) { (void)run; }
