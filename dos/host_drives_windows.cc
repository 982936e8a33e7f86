/*
 * Maps the drive letters Windows reports to their own roots, leaving letters already settled.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "dos/dos_path.h"

namespace tambriel {

void DriveMap::AddHostDrives() {
  const DWORD present = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 stands for A:, so C: tests bit 2.
    if ((present & (DWORD{1} << (letter - 'A'))) == 0) continue;
    if (roots.count(letter) || unusable.count(letter)) continue;
    roots.emplace(letter, HostPath(std::string("/") + letter + ":"));
  }
}

}  // namespace tambriel
