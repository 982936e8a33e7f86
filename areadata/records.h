// The record layouts of the board files.  Only the fields named here are
// interpreted; every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "areadata/short_string.h"

constexpr size_t kAreaRecordSize = 234;
constexpr size_t kHostConfigSize = 2084;
constexpr size_t kMenuPathOffset = 554;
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

// The first record of QUICKCFG.DAT; only MenuPath at offset 554 is read.
struct HostConfig {
  std::array<uint8_t, kHostConfigSize> bytes{};

  ShortString<66> MenuPath() const { return ShortStringAt<66>(bytes.data() + kMenuPathOffset); }
};
