// Looking an index line up in the work copy.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "areadata/records.h"

class Console;

struct WorkCopy {
  std::vector<AreaRecord> records;
  std::vector<bool> taken;  // records already placed by an earlier line
};

// The position of the first record named |name| that no earlier line has
// taken, or -1.  Names match with case and every blank.  Like every lookup
// it ends by clearing screen row 9.
int FindArea(Console& console, const WorkCopy& work, std::string_view name);
