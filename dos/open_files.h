// How many files a run may keep open at once beyond the few it opens
// anyway.  A rebuild keeps each menu file it will rewrite open from the
// read to the write, which spares it opening the file a second time, so
// long as the process may hold that many.
#pragma once

#include <cstddef>

namespace tambriel {

// Raises the soft limit on open files to the hard one and returns how many
// the run may hold open, with as many again kept for all its other files;
// 0 when the limit is too low to share.
size_t FilesToHoldOpen();

}  // namespace tambriel
