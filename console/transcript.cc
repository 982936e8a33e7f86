#include "console/transcript.h"

#include <cstring>
#include <type_traits>

#include "console/cp437.h"
#include "dos/terminal.h"

namespace tambriel {

namespace {

// An untouched cell may hold 0x00 as well as a space.
bool IsBlank(const Cell& cell) { return cell.character == 0x20 || cell.character == 0x00; }

bool IsBlankRow(const Row& row) {
  for (const Cell& cell : row)
    if (!IsBlank(cell)) return false;
  return true;
}

// Cells compared as the bytes they are: a cell is two bytes without
// padding, and a row compared a cell at a time costs more than the scroll
// that brought it.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);
bool SameCells(const Row& a, const Row& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.cells.data(), b.cells.data(), a.size() * sizeof(Cell)) == 0);
}

// The glyphs of |row| up to its last non-blank cell; returns how many
// blanks come after it.
size_t AppendTrimmedRow(std::string& out, const Row& row) {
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
  return row.size() - length;
}

}  // namespace

void TranscriptLines::Add(std::string& out, const Row& row, bool continues) {
  if (!continues) EndLine(out);
  if (!SameCells(row, last_row_)) {
    last_row_ = row;
    last_text_.clear();
    last_blanks_ = AppendTrimmedRow(last_text_, row);
  }
  if (!last_text_.empty()) {
    // The blanks before this row's text are inside the line after all.
    out.append(held_blanks_, ' ');
    held_blanks_ = 0;
    out += last_text_;
  }
  held_blanks_ += last_blanks_;
  open_ = true;
}

void TranscriptLines::AddScreen(std::string& out, const Screen& screen) {
  int last = screen.rows();
  while (last > 0 && IsBlankRow(screen.RowAt(last))) --last;
  for (int row = 1; row <= last; ++row) {
    const bool continues =
        row == 1 ? screen.top_continues_scrolled_off() : screen.RowAt(row - 1).wrapped;
    Add(out, screen.RowAt(row), continues);
  }
  EndLine(out);
}

void TranscriptLines::EndLine(std::string& out) {
  if (open_) out += kHostLineEnd;
  open_ = false;
  held_blanks_ = 0;
}

std::string Transcript(const Screen& screen) {
  std::string out;
  TranscriptLines lines;
  const std::vector<Row>& history = screen.history();
  for (size_t i = 0; i < history.size(); ++i)
    lines.Add(out, history[i], i > 0 && history[i - 1].wrapped);
  lines.AddScreen(out, screen);
  return out;
}

}  // namespace tambriel
