/*
 * Works out the new order of the areas in memory alone. PlaceAreas lets each line claim a record,
 * copies its bytes and notes old and new number in the map, then pads the result to full length.
 * The checks and RenumberContextFor read that Placement afterwards and need the same |work| it was
 * made from, because |taken| is indexed by its records.
 */
#include "board/rebuild_rules.h"

#include <algorithm>

namespace tambriel {

namespace {

// Passing over taken records is what lets a second line of the same name get the second record of
// that name. The index counts from 0, and -1 means none is left.
int FindArea(const std::vector<AreaRecord>& work, const std::vector<bool>& taken,
             const std::string& name) {
  for (size_t i = 0; i < work.size(); ++i) {
    if (!taken[i] && work[i].NameEquals(name)) return static_cast<int>(i);
  }
  return -1;
}

int NamedCount(const std::vector<AreaRecord>& work) {
  return static_cast<int>(
      std::count_if(work.begin(), work.end(), [](const AreaRecord& r) { return !r.IsBlank(); }));
}

AreaRecord Filler(const AreaRecord& area200, const std::vector<AreaRecord>& work) {
  if (area200.IsBlank()) return area200;
  for (const AreaRecord& r : work) {
    if (r.IsBlank()) return r;
  }
  return AreaRecord{};
}

}  // namespace

Placement PlaceAreas(const RebuildInput& input) {
  Placement out;
  out.taken.assign(input.work.size(), false);
  out.rebuilt.reserve(kBoardAreas * kAreaRecordSize);
  for (const std::string& line : input.lines) {
    ++out.lookups;
    const int position = FindArea(input.work, out.taken, line);
    if (position < 0) {
      out.outcome = Placing::kMissingName;
      out.missing_line = line;
      // FindArea found no free record of this name, so any match now is one that an earlier line
      // took.
      out.named_twice = std::any_of(input.work.begin(), input.work.end(),
                                    [&](const AreaRecord& r) { return r.NameEquals(line); });
      return out;
    }
    // Tested after the look-up, so a line past the 200th that names no area is reported as a
    // missing name, not as one area too many.
    if (out.count == kBoardAreas) {
      out.outcome = Placing::kTooManyAreas;
      out.too_many_named = NamedCount(input.work) > kBoardAreas;
      return out;
    }
    out.taken[static_cast<size_t>(position)] = true;
    const AreaRecord& r = input.work[static_cast<size_t>(position)];
    out.rebuilt.insert(out.rebuilt.end(), r.bytes.begin(), r.bytes.end());
    ++out.count;
    // Both numbers count from 1: the first line taking the record at index 4 adds {5, 1}.
    out.map.push_back({position + 1, out.count});
  }
  const AreaRecord filler = Filler(input.area200, input.work);
  for (int i = out.count; i < kBoardAreas; ++i) {
    out.rebuilt.insert(out.rebuilt.end(), filler.bytes.begin(), filler.bytes.end());
  }
  return out;
}

bool CountAgrees(const Placement& placed, int32_t counted) {
  // The cast keeps the low 16 bits, so a counted 65539 agrees with 3 placed areas.
  return static_cast<int16_t>(counted) == placed.count;
}

std::optional<size_t> FirstNamedAreaUnplaced(const Placement& placed,
                                             const std::vector<AreaRecord>& work) {
  for (size_t i = 0; i < work.size(); ++i) {
    if (!work[i].IsBlank() && !placed.taken[i]) return i;
  }
  return std::nullopt;
}

bool EveryNamedAreaPlaced(const Placement& placed, const std::vector<AreaRecord>& work) {
  return !FirstNamedAreaUnplaced(placed, work);
}

RenumberContext RenumberContextFor(const Placement& placed, const std::vector<AreaRecord>& work) {
  RenumberContext context;
  // The context points into |placed|, which must outlive it.
  context.map = &placed.map;
  context.count = placed.count;
  context.records = static_cast<int>(work.size());
  // One slot more than there are records, so that an area's number is its index; slot 0 stays
  // false.
  context.untaken_blank.assign(work.size() + 1, false);
  for (size_t i = 0; i < work.size(); ++i) {
    context.untaken_blank[i + 1] = work[i].IsBlank() && !placed.taken[i];
  }
  // Only a board file of more than 255 areas has any.
  if (work.size() > 255) {
    context.named_past_map.assign(work.size() + 1, false);
    // Index 255 is area 256, the first past the limit. With 255 records or fewer the vector stays
    // empty.
    for (size_t i = 255; i < work.size(); ++i) context.named_past_map[i + 1] = !work[i].IsBlank();
  }
  return context;
}

}  // namespace tambriel
