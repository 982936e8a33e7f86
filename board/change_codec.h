// The encoding of a board change (board_change.h), in two parts.  The
// first is what an undo needs: what made the change, FILECFG.DAT's name,
// its bytes before the change and the digests of both its sides, the menu
// folder, the map, every menu file's name and digests, the spans with
// their before-bytes, and the node folders whose copies of FILECFG.DAT the
// change replaces with it.  The second holds the after-bytes of the spans, which
// a recovery needs to tell a span it wrote from one edited since.  Each
// part ends in a checksum over all that precedes it, so a file cut short
// or damaged does not decode.
//
// The journal of a commit (TAMBRIEL.JNL) is both parts; the undo record
// (TAMBRIEL.UND) is the journal of the rebuild's commit cut back to its
// first part, in the step that makes the commit stand.  Files are named
// relative to their folders, never by a path: a recovery and an undo find
// each one in the board as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board_change.h"
#include "dos/status.h"

namespace tambriel {

// Hands the encoding on a piece at a time (64 KiB at most each, in order);
// the first failure of the sink is returned, and nothing more is handed to
// it after it.
using ChangeSink = std::function<Status(const uint8_t* bytes, size_t n)>;

// Encodes |change| whole (its spans of both sides); |*first_part| is set
// to the length of the first part, where an undo record ends.
Status EncodeChange(const BoardChange& change, const ChangeSink& sink, int64_t* first_part);
// The same into memory.
std::vector<uint8_t> EncodeChange(const BoardChange& change, int64_t* first_part = nullptr);

// A journal: both parts, and nothing after them.  False for anything else,
// and for one that names a file outside its folder (a name that is not one
// plain component), a menu that is not a *.mnu, a file twice, a span that
// does not lie within its record, in file order, no digest of what a file
// holds after the change, or FILECFG.DAT's bytes before the change other
// than its digest names.
// The spans come back with both sides; target and seen are left empty.
bool DecodeJournal(const std::vector<uint8_t>& bytes, BoardChange* change);

// An undo record: the first part, by itself or with a whole second part
// after it (a commit that stopped between the two steps that make its
// journal the record).  The spans come back with their before-bytes alone.
bool DecodeUndoRecord(const std::vector<uint8_t>& bytes, BoardChange* change);

// The fields an encoding opens with, which a commit writes first: what
// made the change, and FILECFG.DAT's name, bytes before it and digests.
// They read from a journal that does not decode as a whole (cut short, or
// damaged further on) when they are all there and the bytes are those
// the digest names; false otherwise.
bool DecodeOpening(const std::vector<uint8_t>& bytes, ChangeMaker* maker, WholeFileChange* f);

// Whether |name| is one plain name in a folder: no separator, not "." or
// "..", no NUL.
bool IsPlainName(const std::string& name);

// The largest journal a commit can write on a board whose menu folder
// holds these many files, these many whole records in all and names of
// these many bytes in all, with these many node folders whose names and
// those of their FILECFG.DAT run to |node_bytes|: a larger file is no
// journal of this board.
int64_t MostJournalBytes(int64_t menu_files, int64_t menu_records, int64_t name_bytes,
                         int64_t nodes = 0, int64_t node_bytes = 0);

}  // namespace tambriel
