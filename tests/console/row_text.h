// Reading the screen model back as text in tests.
#pragma once

#include <string>

#include "console/screen.h"

namespace tambriel::test {

// The character bytes of one row, without its trailing spaces.
inline std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.RowAt(row)) text += static_cast<char>(cell.character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline void PutAll(Screen& screen, std::string_view bytes) {
  for (char c : bytes) screen.Put(static_cast<uint8_t>(c));
}

}  // namespace tambriel::test
