// The record layouts of the board files: FILECFG.DAT and its copies,
// QUICKCFG.DAT, and the menu files.  Only the fields named here are
// interpreted; every other byte is carried through unchanged.  The tests,
// the benchmark and the sample board's generator build their files from
// these same declarations.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "areadata/short_string.h"

namespace tambriel {

// ---------------------------------------------------------------- areas

constexpr size_t kAreaRecordSize = 234;
constexpr size_t kNameCapacity = 66;
constexpr int kBoardAreas = 200;
// Area numbers and counts are 16-bit signed: a longer file would wrap them.
constexpr int64_t kMostAreaRecords = 32767;

using AreaName = ShortString<kNameCapacity>;

// One file area of FILECFG.DAT: Name is a ShortString at offset 0.
struct AreaRecord {
  std::array<uint8_t, kAreaRecordSize> bytes{};

  bool IsBlank() const { return bytes[0] == 0; }
  // The name as the program shows and exports it: at most 66 characters.
  AreaName Name() const { return ShortStringAt<kNameCapacity>(bytes.data()); }
  // Compares against the whole stored name, so a name stored longer than
  // 66 characters never equals any index line.
  bool NameEquals(std::string_view name) const {
    size_t stored = bytes[0];
    if (stored != name.size() || stored > kAreaRecordSize - 1) return false;
    return std::string_view(reinterpret_cast<const char*>(bytes.data() + 1), stored) == name;
  }
};

// The whole records of a board file's bytes, in order; a partial last
// record is left out.
inline std::vector<AreaRecord> AreaRecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<AreaRecord> records(bytes.size() / kAreaRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<long>(i * kAreaRecordSize), kAreaRecordSize,
                records[i].bytes.begin());
  }
  return records;
}

// ---------------------------------------------------------------- QUICKCFG.DAT

constexpr size_t kHostConfigSize = 2084;
constexpr size_t kMenuPathOffset = 554;
constexpr size_t kMenuPathCapacity = 66;

// The first record of QUICKCFG.DAT; only MenuPath at offset 554 is read.
struct HostConfig {
  std::array<uint8_t, kHostConfigSize> bytes{};

  ShortString<kMenuPathCapacity> MenuPath() const {
    return ShortStringAt<kMenuPathCapacity>(bytes.data() + kMenuPathOffset);
  }
};

// ---------------------------------------------------------------- menus

// One 167-byte record of a menu file: EntryType at 0, and EntryData, a
// ShortString of capacity 80, with its length byte at 84.
constexpr size_t kMenuRecordSize = 167;
constexpr size_t kEntryTypeOffset = 0;
constexpr size_t kEntryDataOffset = 84;
constexpr size_t kEntryDataCapacity = 80;

using MenuRecord = std::array<uint8_t, kMenuRecordSize>;

// ---------------------------------------------------------------- sizes

// The largest each file read whole may be; a larger one is no file of its
// kind and is not read.  Record numbers are 16-bit signed, so a board file
// or a menu holds at most 32,767 whole records (and a partial one after).
constexpr int64_t kMostMenuRecords = 32767;
constexpr int64_t kMostBoardFileBytes = kMostAreaRecords * kAreaRecordSize + kAreaRecordSize - 1;
constexpr int64_t kMostMenuFileBytes = kMostMenuRecords * kMenuRecordSize + kMenuRecordSize - 1;
// An index names at most as many areas, on lines an editor may have made
// longer than a name (CR LF, or LF alone, at the end of each).
constexpr int64_t kMostIndexLineBytes = 255 + 2;
constexpr int64_t kMostIndexBytes = kMostAreaRecords * kMostIndexLineBytes;
// One number, perhaps after some blank lines.
constexpr int64_t kMostCountFileBytes = 64 * 1024;

}  // namespace tambriel
