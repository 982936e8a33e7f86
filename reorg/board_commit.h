// Replacing FILECFG.DAT and rewriting the menus as one step: either both
// happen or the board stays as the run found it, whatever fails, and a
// crash or power cut in between is undone by the next run (recovery.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus/renumber_menus.h"
#include "reorg/board_files.h"
#include "reorg/journal.h"

struct RunState;

struct RebuildCommit {
  BoardFiles files;
  std::string filecfg;             // host path of FILECFG.DAT
  std::vector<uint8_t> original;   // its bytes as the run found them
  std::vector<uint8_t> rebuilt;    // its new bytes
  MenuPlan menus;
};

// Carries the commit out with Ctrl-C held.  On a failure the board is put
// back from the journal and the failure ends the run as a run-time error.
void CommitRebuild(RunState& run, const RebuildCommit& commit);

// Puts FILECFG.DAT and the journalled menu records back and removes the
// journal.  Returns 0 or the DOS error number of the step that failed; the
// journal then stays for the next run.
int PutBoardBack(Dos& dos, const BoardFiles& files, const Journal& journal);
