#include "console/transcript.h"

#include "console/cp437.h"
#include "console/screen.h"

namespace tambriel {

namespace {

// An untouched cell may hold 0x00 as well as a space.
bool IsBlank(const Cell& cell) { return cell.character == 0x20 || cell.character == 0x00; }

bool IsBlankRow(const Row& row) {
  for (const Cell& cell : row)
    if (!IsBlank(cell)) return false;
  return true;
}

void AppendRow(std::string& out, const Row& row) {
  size_t length = row.size();
  while (length > 0 && IsBlank(row[length - 1])) --length;
  for (size_t i = 0; i < length; ++i) AppendCp437Glyph(out, row[i].character);
  out += '\n';
}

}  // namespace

std::string Transcript(const Screen& screen) {
  std::string out;
  for (const Row& row : screen.history()) AppendRow(out, row);
  int last = screen.rows();
  while (last > 0 && IsBlankRow(screen.RowAt(last))) --last;
  for (int row = 1; row <= last; ++row) AppendRow(out, screen.RowAt(row));
  return out;
}

}  // namespace tambriel
