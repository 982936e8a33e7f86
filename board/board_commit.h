// Replacing FILECFG.DAT and rewriting the menus as one step: either both
// happen or the board stays as the run found it, whatever fails, and a
// crash or power cut in between is undone by the next run that may change
// the board (recovery.h).
//
// FILECFG.DAT is rebuilt where it is: a FILECFG.DAT that is a link (one
// file shared by the folders of several nodes) is rebuilt where the link
// points, and the link stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_lock.h"
#include "board/journal.h"
#include "board/locations.h"
#include "board/scratch_files.h"
#include "dos/dos.h"
#include "menus/menu_plan.h"

namespace tambriel {

// What a commit does with the undo record of the last rebuild (undo.h).
enum class UndoRecord {
  kKeep,     // leave it as it is
  kReplace,  // a rebuild: this commit is the one to undo from now on
};

struct RebuildCommit {
  std::vector<uint8_t> original;  // FILECFG.DAT's bytes as the run found them
  FileInfo original_seen;         // FILECFG.DAT as the run read them from it
  std::vector<uint8_t> rebuilt;   // its new bytes
  RenumberMap map;                // which area moved where
  MenuPlan menus;
  UndoRecord undo = UndoRecord::kKeep;
};

struct CommitServices {
  Dos& dos;
  const Locations& where;
  BoardLock& lock;
  ScratchFiles& scratch;
};

enum class CommitEnd {
  kDone,
  kLockLost,  // the lock file is not the one this run holds: nothing changed
};

// Carries the commit out with Ctrl-C held.  First it proves that
// FILECFG.DAT and every menu file it rewrites are still as the run read
// them (the same file, not written since): one that is not stops the commit
// before anything is written (kChangedSince, naming it).  On a failure after
// that, the board has been put back from the journal (or the journal kept
// for the next run, should that fail too) and the failure is returned.
// The commit of a rebuild (|commit.undo| kReplace) leaves its journal as
// the undo record, in the step that makes it stand.
Result<CommitEnd> CommitRebuild(const CommitServices& run, const RebuildCommit& commit);

// The file a rebuild replaces: FILECFG.DAT, or where it points.
Result<HostPath> FilecfgTarget(Dos& dos, const Locations& where);
// Where the rebuilt file is written before it takes the target's place.
HostPath RebuiltPath(const HostPath& target);

// Whether MenuPath as a journal keeps it is MenuPath as the run found it:
// DOS paths, the same but for letter case and closing separators.
bool SameMenuPath(std::string a, std::string b);

// Removes |path| when it is a file of this program's that no run holds a
// lock on (a run at work locks what it writes); anything else stays.
Status RemoveIfLeftover(Dos& dos, const HostPath& path);

// The journal of a commit, and its parts where the commit holds them.
Journal JournalOf(const Locations& where, const RebuildCommit& commit);
JournalParts JournalPartsOf(const Locations& where, const RebuildCommit& commit);

// Proves that FILECFG.DAT and every span of |journal| hold either what the
// journal says they held before the commit or what it wrote, then puts back
// what the commit changed and removes the journal.  Anything else changes
// nothing: a file that holds neither fails with kChangedSince, naming it.
Status PutBoardBack(Dos& dos, const Locations& where, const Journal& journal);

}  // namespace tambriel
