#include "dos/open_files.h"

namespace tambriel {

// The disk keeps Windows handles, of which a process may hold millions;
// the number is held to what a run of the largest boards needs.
size_t FilesToHoldOpen() { return size_t{1} << 14; }

}  // namespace tambriel
