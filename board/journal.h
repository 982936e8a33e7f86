// The journal of a rebuild's commit: everything needed to put the board
// back as the run found it — FILECFG.DAT's bytes, and the spans of every
// menu record the commit rewrites, with the bytes before and after.  It is
// made durable before the commit touches the board and removed once the
// commit is complete, so a journal found at start-up means a commit that
// did not finish.
//
// The encoding ends in a checksum over all that precedes it; a journal cut
// short or damaged does not decode, which means the commit had not begun.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus/menu_change.h"

namespace tambriel {

struct Journal {
  std::string filecfg_name;      // FILECFG.DAT's name in the board folder
  std::vector<uint8_t> filecfg;  // its bytes before the commit
  std::vector<MenuFileSpans> menus;
};

std::vector<uint8_t> EncodeJournal(const Journal& journal);
// False when the bytes are not one whole, undamaged journal.
bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal);

}  // namespace tambriel
