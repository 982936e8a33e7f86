/*
 * Unlinks each listed path once and then empties the list, so a repeated RemoveAll finds nothing
 * to do.
 */
#include "board/scratch_files.h"

#include <algorithm>

namespace tambriel {

void ScratchFiles::Forget(const HostPath& path) {
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

void ScratchFiles::RemoveAll() {
  for (const HostPath& path : paths_) dos_.Unlink(path).Ignore();
  paths_.clear();
}

}  // namespace tambriel
