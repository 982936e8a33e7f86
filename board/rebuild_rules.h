// The rules of a rebuild, apart from any file or screen: which record each
// line of the index takes, the new FILECFG.DAT, the map the menus are
// renumbered by, and the refusals that apply.  The import phase reads the
// inputs, shows the outcome and carries it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "menus/renumber_map.h"

namespace tambriel {

struct RebuildInput {
  std::vector<std::string> lines;  // the index, a name per line
  std::vector<AreaRecord> work;    // the work copy, FILECFG.DAT as exported
  AreaRecord area200;              // record 199 of FILECFG.DAT
};

enum class Placing {
  kPlaced,        // every line took an area
  kMissingName,   // a line names no area that is left in the work copy
  kTooManyAreas,  // the lines place more areas than FILECFG.DAT holds
};

struct Placement {
  Placing outcome = Placing::kPlaced;
  // How many lines were looked up, the one that stopped the placing
  // included: the screen clears its row 9 after every look-up.
  int lookups = 0;
  std::string missing_line;     // kMissingName: the line as read
  bool named_twice = false;     // kMissingName: an earlier line took the area of that name
  bool too_many_named = false;  // kTooManyAreas: the work copy itself has more than 200

  // kPlaced:
  int count = 0;                 // areas placed from the index
  std::vector<bool> taken;       // per work copy record: placed by a line
  RenumberMap map;               // entry k: the area written as the k-th record
  std::vector<uint8_t> rebuilt;  // the new FILECFG.DAT, filled to 200 records
};

// Places the lines in order.  A line takes the first record of its name
// (case and every blank count) that no earlier line took; an empty line
// takes a blank area.  Records left over are filled with area 200 when it
// is blank, else with the first blank area of the work copy, else with
// zeros: never with a copy of a named area.
Placement PlaceAreas(const RebuildInput& input);

// Whether a placed rebuild may stand: the count of areas agrees with the
// count file's number (compared as the 16-bit count it stands for)...
bool CountAgrees(const Placement& placed, int32_t counted);
// ...and every named area of the work copy found its place: the record of
// the first that did not, if one did not.
std::optional<size_t> FirstNamedAreaUnplaced(const Placement& placed,
                                             const std::vector<AreaRecord>& work);
bool EveryNamedAreaPlaced(const Placement& placed, const std::vector<AreaRecord>& work);

// What the menu references may point at after this rebuild.
RenumberContext RenumberContextFor(const Placement& placed, const std::vector<AreaRecord>& work);

}  // namespace tambriel
