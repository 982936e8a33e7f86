// Which old area number each area of a rebuilt FILECFG.DAT came from, and
// what else a reference may point at.
#pragma once

#include <vector>

namespace tambriel {

struct RenumberEntry {
  int old_area;  // 1-based position before the rebuild, kept whole
  int new_area;  // 1-based position in the rebuilt file
  bool operator==(const RenumberEntry&) const = default;
};

// Entry k of the table is element k - 1; the table holds exactly the
// entries of the rebuilt records, in the order they were written.
using RenumberMap = std::vector<RenumberEntry>;

struct RenumberContext {
  const RenumberMap* map = nullptr;
  int count = 0;  // entries of the map that are read
  // untaken_blank[n] is true when old area n was a blank area that no
  // index line took; a reference to it is reported, not rewritten.  Indexed
  // by area number (element 0 is never read); numbers beyond its end are
  // treated like any other number the map does not hold.
  std::vector<bool> untaken_blank;
};

}  // namespace tambriel
