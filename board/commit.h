// The one engine every change to the board goes through (board_change.h):
// a rebuild, an undo, and the put-back of either.  Either the change stands
// whole, or FILECFG.DAT and every menu file are as they were, whatever
// fails and whenever Ctrl-C comes; a crash or power cut in between is
// undone by the next run that may change the board (recovery.h).
//
// The commit of a change, in order:
//  1. The proof, before anything is written: FILECFG.DAT and every menu
//     file is the file the change was made from, unchanged since; every
//     span holds its before-bytes; the digests of both sides of each file;
//     the self-check (self_check.h); room on the disk for every byte range
//     to be written in place.
//  2. The stage: the new FILECFG.DAT written whole as TAMBRIEL.NEW and the
//     journal TAMBRIEL.JNL, both on the disk.
//  3. FILECFG.DAT exchanged with TAMBRIEL.NEW in one step, and the file
//     exchanged out proved to be the one read (a save by another program
//     just before is exchanged back, and kept); then each menu, proved at
//     its write to be the file read, unchanged, and made durable.
//  4. A last look: FILECFG.DAT still the new file, every menu the change
//     left alone unchanged, and the menu folder's files those it planned on.
//  5. The journal goes (a rebuild's becomes the undo record), and with it
//     the old FILECFG.DAT: the change stands.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "board/board_change.h"
#include "board/board_lock.h"
#include "board/locations.h"
#include "board/scratch_files.h"
#include "dos/dos.h"

namespace tambriel {

struct CommitServices {
  Dos& dos;
  const Locations& where;
  BoardLock& lock;
  ScratchFiles& scratch;
};

// What the proof of a change reads, for the report of what moved.
class ChangeWatcher {
 public:
  virtual ~ChangeWatcher() = default;
  // A record the change rewrites, with its data text before and after, in
  // file and record order.
  virtual Status Rewritten(const MenuChange& menu, int64_t record, std::string_view before,
                           std::string_view after) = 0;
  // The proof is through, the change's digests are taken, and nothing has
  // been written yet.
  virtual Status Proved(const BoardChange& change) = 0;
};

enum class CommitEnd {
  kDone,
  kLockLost,  // the lock file is not the one this run holds: nothing changed
};

// Proves |change| and commits it, with Ctrl-C held.  A failure of the proof
// changes nothing.  A failure after the stage puts the board back from the
// change and returns the failure; should the put-back fail too, the journal
// is kept for the next run, and the failure says so.  The change's digests
// and files' identities are filled in by the proof.
Result<CommitEnd> CommitChange(const CommitServices& run, BoardChange& change,
                               ChangeWatcher* watcher = nullptr);

// Where the new FILECFG.DAT is written before it takes the target's place,
// and where the old one is kept until the change stands.
HostPath RebuiltPath(const HostPath& target);

// Whether MenuPath as a record keeps it is MenuPath as the run found it:
// DOS paths, the same but for letter case and closing separators.
bool SameMenuPath(std::string a, std::string b);

// Removes |path| when it is a file of this program's that no run holds a
// lock on (a run at work locks what it writes); anything else stays.
Status RemoveIfLeftover(Dos& dos, const HostPath& path);

// How a put-back finds the menu files.
enum class FindMenus {
  kAsPlanned,  // by the paths the change holds: the run that made it
  kFromBoard,  // by name, in the menu folder as it stands: a journal's
};

// The whole files a put-back leaves as they are: another program saved
// them since the change took their places.
struct LeftAlone {
  bool filecfg = false;
  std::vector<bool> nodes;  // by the change's nodes; missing ones are put back
  bool Node(size_t i) const { return i < nodes.size() && nodes[i]; }
};

// Proves that FILECFG.DAT, every node's copy and every menu of |change|
// (spans of both sides) hold either what the change found or what it
// writes, span by span, and nothing else changed, then puts back what it
// changed and removes the journal.  Anything else changes nothing:
// kChanged naming the file.  The files in |left| are left as they are.
Status PutBack(Dos& dos, const Locations& where, const BoardChange& change, FindMenus find,
               const LeftAlone& left = {});

}  // namespace tambriel
