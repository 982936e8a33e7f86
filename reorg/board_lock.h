// One run at a time on a board: a run that may change it holds a lock file
// in the board folder, created exclusively and holding the process id.
#pragma once

#include <string>

#include "reorg/board_files.h"

struct RunState;

// Takes the lock.  Returns false, with the holder's process id, when a
// live process holds it; a lock whose process is gone is taken over.
// Other failures end the run through CheckIo.
bool TakeBoardLock(RunState& run, const BoardFiles& files, long* holder);
// Gives the lock up, unless another run has taken it over meanwhile.
// Never ends the run: it is part of every ending.
void ReleaseBoardLock(RunState& run);

// Before the board is changed: ends the run with exit code 100, changing
// nothing, when the lock this run took no longer names it.  Two runs that
// found the same dead lock can both take it over; the later one wins.
void ConfirmBoardLock(RunState& run);

// Takes the lock for a run that may change the board, or ends the run
// with a message naming the lock and exit code 100.
void LockBoardOrRefuse(RunState& run);
