// Writing spans into the menu files: forward, their after-bytes (the
// commit of a rebuild), or backward, their before-bytes (its rollback, and
// the recovery after a crash).
#pragma once

#include <vector>

#include "dos/dos.h"
#include "menus/menu_change.h"

namespace tambriel {

enum class SpanSide { kBefore, kAfter };

// Writes one side of every span.  Each file takes one write, from its first
// span to its last, with the bytes between them as the file holds them;
// then one flush of the file system makes every file durable.  Putting the
// before-bytes back passes over a menu file that has gone since: there is
// nothing left to put back.
Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side);

}  // namespace tambriel
