// A journal left in the board folder means an earlier commit did not
// finish.  Only a run that holds the board's lock deals with it, and only
// once it has proved the board to be in one of the journal's two states
// (commit.h); a run that may not change the board only says that a
// rebuild is waiting.
#pragma once

#include "board/board_change.h"
#include "board/board_lock.h"
#include "board/locations.h"
#include "dos/dos.h"

namespace tambriel {

enum class Recovery {
  kNothingLeft,     // no journal
  kPutBack,         // the board was put back from the journal
  kPartialJournal,  // the journal was cut short before the commit began: removed
};

struct Recovered {
  Recovery what = Recovery::kNothingLeft;
  ChangeMaker maker = ChangeMaker::kRebuild;  // what left the journal, when it was put back
};

// For a run that holds the lock.  A journal that cannot be proved leaves
// everything as it is and fails: kChanged naming the file that differs,
// kTooLarge for a journal larger than any of this board, kRefused for one
// that is no file, or the error of a file that could not be read.  What
// dead runs left behind in the board folder (a rebuilt file, a replacement
// being written) is removed.
Result<Recovered> RecoverBoard(Dos& dos, const Locations& where);

// For any run: whether a journal waits for a run that may change the
// board, with no other run at work on it.  Reads only.
Result<bool> RebuildWaiting(Dos& dos, const Locations& where);

}  // namespace tambriel
