// Replacing FILECFG.DAT and rewriting the menus as one step: either both
// happen or the board stays as the run found it, whatever fails, and a
// crash or power cut in between is undone by the next run (recovery.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_lock.h"
#include "board/journal.h"
#include "board/locations.h"
#include "board/scratch_files.h"
#include "console/console.h"
#include "dos/dos.h"
#include "menus/menu_plan.h"

namespace tambriel {

struct RebuildCommit {
  std::vector<uint8_t> original;  // FILECFG.DAT's bytes as the run found them
  std::vector<uint8_t> rebuilt;   // its new bytes
  MenuPlan menus;
};

struct CommitServices {
  Dos& dos;
  Console& console;
  const Locations& where;
  BoardLock& lock;
  ScratchFiles& scratch;
  const std::string& contact_line;
};

enum class CommitEnd {
  kDone,
  kLockLost,  // another run took the lock over: nothing has been changed
};

struct CommitOutcome {
  CommitEnd end = CommitEnd::kDone;
  long holder = 0;  // kLockLost: the process the lock names now, 0 for none
};

// Carries the commit out with Ctrl-C held.  On a failure the board has been
// put back from the journal (or the journal kept for the next run, should
// that fail too) and the failure is returned.
Result<CommitOutcome> CommitRebuild(const CommitServices& run, const RebuildCommit& commit);

// Puts FILECFG.DAT and the journalled menu spans back and removes the
// journal.  On a failure the journal stays for the next run.
Status PutBoardBack(Dos& dos, const Locations& where, const Journal& journal);

}  // namespace tambriel
