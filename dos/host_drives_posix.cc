#include "dos/dos_path.h"

namespace tambriel {

void DriveMap::AddHostDrives() {}

}  // namespace tambriel
