#include "console/tty.h"

#include "console/cp437.h"
#include "console/screen.h"
#include "dos/terminal.h"

namespace tambriel {

namespace {

// The SGR foreground of each PC colour, in the PC's order (blue is PC 1 but
// ANSI 4).  The bright half, 8 to 15, is the same list 60 higher.
constexpr int kAnsiForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};

// SGR 0 comes first so that the background is always the terminal's own:
// the program never sets one, and the PC's black need not be the user's.
std::string ColourSequence(uint8_t attribute) {
  int pc = attribute & 0x0F;
  int ansi = kAnsiForeground[pc & 7] + (pc >= 8 ? 60 : 0);
  std::string sgr = "\033[0;" + std::to_string(ansi);
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

}  // namespace

TtyRenderer::TtyRenderer(int fd, bool colour) : fd_(fd), colour_(colour) {}

void TtyRenderer::Put(const Screen& screen, uint8_t byte) {
  switch (byte) {
    case 7:
      pending_ += '\a';
      return;
    case 8:
      // Some terminals wrap a backspace back onto the row above; the PC
      // stops at column 1.
      if (screen.column() > 1) pending_ += '\b';
      return;
    case 10:
      LineFeed(screen);
      return;
    case 13:
      pending_ += '\r';
      column_known_ = true;
      return;
  }
  Glyph(screen, byte);
}

void TtyRenderer::ClearScreen(const Screen& screen) {
  // The erase fills with the current background, so the colours go first.
  if (colour_) pending_ += ColourSequence(screen.attribute());
  pending_ += "\033[H\033[2J";
  column_known_ = true;
}

void TtyRenderer::MoveCursor(int column, int row) {
  pending_ += "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  column_known_ = true;
}

void TtyRenderer::ClearToEndOfLine() { pending_ += "\033[K"; }

void TtyRenderer::SetAttribute(uint8_t attribute) {
  if (colour_) pending_ += ColourSequence(attribute);
}

void TtyRenderer::SetCursorShape(uint8_t mode) {
  if (mode == 0) pending_ += "\033[?25l";
  if (mode == 1) pending_ += "\033[?25h";
}

void TtyRenderer::Bell() { pending_ += '\a'; }

void TtyRenderer::ResetColours() {
  if (colour_) pending_ += "\033[0m";
}

void TtyRenderer::Flush() {
  WriteAll(fd_, pending_);
  pending_.clear();
}

void TtyRenderer::LineFeed(const Screen& screen) {
  if (!column_known_) {
    // Index: down a row in the same column, scrolling at the bottom, and
    // never turned into CR LF by the terminal driver.  The column the PC
    // keeps is the terminal's own here, which has no number yet.
    pending_ += "\033D";
    return;
  }
  // The terminal driver may turn this into CR LF (ONLCR); the column is put
  // back so that either way it is the one the PC keeps.
  pending_ += '\n';
  if (screen.column() != 1) pending_ += "\033[" + std::to_string(screen.column()) + "G";
}

void TtyRenderer::Glyph(const Screen& screen, uint8_t byte) {
  AppendCp437Glyph(pending_, byte);
  // A terminal holds the wrap back until the next glyph, the PC wraps at
  // once; going to the next row here makes them agree for what follows (a
  // line feed, a backspace, a clear to end of line), and scrolls at the
  // bottom as the PC does.
  if (column_known_ && screen.column() == screen.columns()) pending_ += "\r\n";
}

}  // namespace tambriel
