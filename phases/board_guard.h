// What a run does about the board as a whole before its phases: finish
// what an earlier run's commit left undone, and take the lock.
#pragma once

#include "phases/run.h"

namespace tambriel {

// Puts the board back after a commit that did not finish, and notes on the
// screen (after the next banner) what it found.
void RecoverUnfinishedRebuild(Run& run);

// Takes the lock for a run that may change the board, or ends the run
// with a message naming the lock.
void LockBoardOrRefuse(Run& run);

}  // namespace tambriel
