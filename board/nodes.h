// The node folders of a board of several nodes (TAMBRIEL_NODES), each
// with its own copy of FILECFG.DAT.  A rebuild replaces every copy with
// the board's new file in the same commit, and an undo puts them back with
// it: a node that missed the new file would open other areas than the
// menus now name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/board_change.h"
#include "board/locations.h"
#include "dos/dos.h"

namespace tambriel {

// The node folders TAMBRIEL_NODES lists, separated by ";" as DOS separates
// PATH: each a DOS path (its drive found as for every DOS path) or a host
// path.  Empty entries are passed over.  The board folder itself, a folder
// named twice, and a node whose FILECFG.DAT is the board's own file or
// another node's (the same file through a link) are taken once, as the
// first.  A folder that cannot be found is kept, with why, for a changing
// run to refuse.
std::vector<NodeFolder> LocateNodes(Dos& dos, std::string_view setting, const Locations& where);

// Every node's copy, for a change of FILECFG.DAT from |board_bytes|: each
// folder there, its FILECFG.DAT a regular file (or a link to one) that
// holds |board_bytes| byte for byte and may be written.  Anything else is
// refused, naming the node folder and what is wrong, and changes nothing:
// a copy that differs may hold an edit the operator meant to keep.
Result<std::vector<NodeCopy>> PlanNodeCopies(Dos& dos, const Locations& where,
                                             const std::vector<uint8_t>& board_bytes);

// The file a node's FILECFG.DAT is: the name itself, or where the link of
// that name leads, as FilecfgTarget finds the board's.
Result<HostPath> NodeCopyTarget(Dos& dos, const NodeFolder& node);

// Whether |a| and |b| name the same node folder: the same but for letter
// case and closing separators.
bool SameNodeFolder(std::string a, std::string b);

// The node of |where| that |named| names, or none.
const NodeFolder* NodeNamed(const Locations& where, const std::string& named);

// The node folders a record or a journal names are those TAMBRIEL_NODES
// names now: a change is put back or undone only where the operator says
// the nodes are.  kChanged otherwise, naming |record|.
Status SameNodes(const Locations& where, const BoardChange& change, const HostPath& record,
                 const DosPath& record_name);

// Each node whose copy would not do for a change from |board_bytes|, as
// PlanNodeCopies refuses it, for /L and /O to tell: none when all would.
std::vector<Status> NodeCopiesNotLikeTheBoards(Dos& dos, const Locations& where,
                                               const std::vector<uint8_t>& board_bytes);

}  // namespace tambriel
