// Which old area number each area of a rebuilt FILECFG.DAT came from.
#pragma once

#include <vector>

struct RenumberEntry {
  int old_area;  // 1-based position before the rebuild, kept whole
  int new_area;  // 1-based position in the rebuilt file
};

// Entry k of the table is element k - 1; the table holds exactly the
// entries of the rebuilt records, in the order they were written.
using RenumberMap = std::vector<RenumberEntry>;
