// At start-up: a journal left in the board folder means an earlier commit
// did not finish.  Puts the board back from it (or drops it when it was
// never completed) and removes a leftover rebuilt file.  Leaves everything
// alone while another run holds the board.
#pragma once

#include "board/board_lock.h"
#include "board/locations.h"
#include "dos/dos.h"

namespace tambriel {

enum class Recovery {
  kNothingLeft,     // no journal and no rebuilt file
  kHeldByOther,     // another run holds the lock: its commit is its own
  kUndone,          // the board was put back from the journal
  kPartialJournal,  // the journal was cut short: the commit never began
  kRebuiltRemoved,  // only a rebuilt file was left, and is gone
};

// Takes |lock| for the time it works, unless the run holds it already.
Result<Recovery> RecoverBoard(Dos& dos, const Locations& where, BoardLock& lock);

}  // namespace tambriel
