// What a run does about the board as a whole before its phases: take the
// lock, and deal with a commit an earlier run left unfinished.
#pragma once

#include "phases/run.h"

namespace tambriel {

// Takes the lock for a run that may change the board, or ends the run
// with a message naming the run that holds it.
void LockBoardOrRefuse(Run& run);

// With the lock held: puts the board back after a commit that did not
// finish, or refuses the run, changing nothing, when the board cannot be
// proved to be in a state the journal knows.  What it did is noted after
// every banner of the run.
void RecoverUnfinishedRebuild(Run& run);

// For a run that may not change the board: notes after its banner that a
// rebuild is waiting to be undone.
void NoteWaitingRebuild(Run& run);

}  // namespace tambriel
