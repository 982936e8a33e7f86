// Which old area number each area of a rebuilt FILECFG.DAT came from, and
// what else a reference may point at.
#pragma once

#include <array>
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

// Why a reference is left as it is and reported.
enum class ReportReason : uint8_t {
  kUnreadable,      // not a number the rule reads as one area
  kBlankArea,       // a blank area that no index line took
  kPastLastRecord,  // a number past the board file's last record: it names no area
  kPastTheMap,      // a named area past 255, which moves where no menu can follow
  kNoRoom,          // the new number does not fit in the entry
};

struct RenumberContext {
  const RenumberMap* map = nullptr;
  int count = 0;  // entries of the map that are read
  // The records of the board file before the rebuild; a reference past the
  // last names no area, and is reported.  0: not known, nothing reported.
  int records = 0;
  // untaken_blank[n] is true when old area n was a blank area that no
  // index line took; a reference to it is reported, not rewritten.  Indexed
  // by area number (element 0 is never read); numbers beyond its end are
  // treated like any other number the map does not hold.
  std::vector<bool> untaken_blank;
  // named_past_map[n] is true when old area n is a named area beyond 255,
  // the most a menu reference is read as naming through the map: it moves,
  // and a reference to it is reported, not left to name another area.
  std::vector<bool> named_past_map;

  // The new number of old area |old_area|: that of the first entry of the
  // read part of the map that moves it, or 0 when none does (or the number
  // is beyond 255, the most a menu reference names).  The table behind it
  // is made from |map| and |count| at the first call, so they must not
  // change after it.
  int NewArea(int old_area) const;

 private:
  mutable std::array<int, 256> moved_{};
  mutable bool indexed_ = false;
};

}  // namespace tambriel
