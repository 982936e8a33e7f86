// The undo record of the last rebuild: TAMBRIEL.UND in the board folder,
// the rebuild's journal, moved into this place by the step that makes its
// commit stand (board_commit.h).  It holds what the
// rebuild found and what it wrote, FILECFG.DAT's bytes and each menu span
// on both sides, named relative to the board's folders, so that an undo
// can prove the board still is as the rebuild left it before it puts the
// old bytes back.  There is one level of undo: each rebuild replaces the
// record, and an undo removes it.
#pragma once

#include <optional>

#include "board/journal.h"
#include "board/locations.h"
#include "dos/dos.h"

namespace tambriel {

// Removes the record, when there is one.
Status RemoveUndoRecord(Dos& dos, const Locations& where);

// The record, or none when there is no record; a record that does not
// decode, or is larger than this board's could be, fails with
// kChangedSince or kTooLarge.
Result<std::optional<Journal>> ReadUndoRecord(Dos& dos, const Locations& where);

// The largest journal this board's commit could write, from what its menu
// folder holds now.
Result<int64_t> JournalLimit(Dos& dos, const Locations& where);

// The change that takes |rebuild| back: its sides swapped, its map turned
// round.
Journal Inverse(const Journal& rebuild);

}  // namespace tambriel
