/*
 * Scans the work copy from the front, skipping taken records, so repeated names match successive
 * records of that name.
 */
#include "reorg/find_area.h"

#include "console/console.h"

int FindArea(Console& console, const WorkCopy& work, std::string_view name) {
  int found = -1;
  for (size_t i = 0; i < work.records.size(); ++i) {
    if (!work.taken[i] && work.records[i].NameEquals(name)) {
      found = static_cast<int>(i);
      break;
    }
  }
  console.MoveCursor(1, 9);
  console.ClearToEndOfLine();
  return found;
}
