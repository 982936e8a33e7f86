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

}  // namespace

void AppendTranscriptRow(std::string& out, const Row& row) {
  size_t length = row.size();
  while (length > 0 && IsBlank(row[length - 1])) --length;
  // Plain characters are appended a run at a time, not one by one: a
  // rebuild that reports many menu records scrolls many rows through here.
  char plain[256];
  size_t gathered = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = row[i].character;
    // Code page 437 agrees with ASCII on the printable characters.
    if (c >= 0x20 && c < 0x7F) {
      if (gathered == sizeof plain) {
        out.append(plain, gathered);
        gathered = 0;
      }
      plain[gathered++] = static_cast<char>(c);
    } else {
      out.append(plain, gathered);
      gathered = 0;
      AppendCp437Glyph(out, c);
    }
  }
  out.append(plain, gathered);
  out += '\n';
}

std::string Transcript(const Screen& screen) {
  std::string out;
  for (const Row& row : screen.history()) AppendTranscriptRow(out, row);
  int last = screen.rows();
  while (last > 0 && IsBlankRow(screen.RowAt(last))) --last;
  for (int row = 1; row <= last; ++row) AppendTranscriptRow(out, screen.RowAt(row));
  return out;
}

}  // namespace tambriel
