// Writing spans into the menu files: forward, their after-bytes (the
// commit of a rebuild), or backward, their before-bytes (its rollback, and
// the recovery after a crash).
#pragma once

#include <vector>

#include "dos/dos.h"
#include "menus/menu_change.h"

namespace tambriel {

enum class SpanSide { kBefore, kAfter };

// What a file holds where a span is.
enum class SpanState {
  kBefore,   // the span's before-bytes
  kAfter,    // its after-bytes
  kChanged,  // neither: the file has changed since the span was made
};

SpanState StateOf(const MenuSpan& span, const uint8_t* bytes);

// Writes one side of every span, but only over the other side: a span that
// already holds the side is left as it is, and one that holds neither
// stops the work before its file is written (error kChangedSince, naming
// the file and the record).  Each file takes one write, from its first span
// to its last, with the bytes between them as the file holds them.  Every
// file is durable before this returns: the file system of each is flushed,
// through a file of it held open from before the first write to it.
Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side);
Status ApplySpans(Dos& dos, const std::vector<const MenuFileSpans*>& files, SpanSide side);

// The state of every span of a file, read from the file as it is now.
Result<std::vector<SpanState>> ReadSpanStates(Dos& dos, const MenuFileSpans& file);

}  // namespace tambriel
