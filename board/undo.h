// The undo record of the last rebuild: TAMBRIEL.UND in the board folder,
// the rebuild's journal cut back to what an undo needs, put in this place
// by the step that makes its commit stand (commit.h).  It holds what the
// rebuild found and the digests of what it left, every file named relative
// to the board's folders, so that an undo can prove the whole board still
// is as the rebuild left it before it gives the old bytes back.  There is
// one level of undo: each rebuild replaces the record, and an undo removes
// it.
#pragma once

#include <optional>

#include "board/board_change.h"
#include "board/locations.h"
#include "dos/dos.h"

namespace tambriel {

// Removes the record, when there is one.
Status RemoveUndoRecord(Dos& dos, const Locations& where);

// The record, or none when there is no record; a record that does not
// decode, or is larger than this board's could be, fails with kChanged or
// kTooLarge.
Result<std::optional<BoardChange>> ReadUndoRecord(Dos& dos, const Locations& where);

// The largest journal this board's commit could write, from what its menu
// folder holds now.
Result<int64_t> JournalLimit(Dos& dos, const Locations& where);

struct UndoPlan {
  // The board is as it was before the rebuild already: an undo put it
  // back and was cut short before it removed the record.
  bool already_undone = false;
  BoardChange change;  // else the undo, to be committed
};

// The undo of the rebuild |record| tells, once the whole board is proved
// to be as that rebuild left it: FILECFG.DAT and every menu file byte for
// byte (their digests), and the menu folder's files the same set.  Any
// difference fails with kChanged, naming the file and why: putting the
// old bytes back then would point entries at other areas.
Result<UndoPlan> PlanUndo(Dos& dos, const Locations& where, const BoardChange& record);

}  // namespace tambriel
