// Draws the console's operations on a terminal as they happen, as ECMA-48
// control sequences, so the terminal shows what the PC screen would.
//
// The console calls each method before it applies the same operation to its
// Screen, so the position a method sees is where the operation starts.  The
// methods collect their output; Flush() sends one operation's output with a
// single write, so nothing is held back between operations.
#pragma once

#include <cstdint>
#include <string>

namespace tambriel {

class Screen;

class TtyRenderer {
 public:
  // `colour` false leaves out every colour sequence (NO_COLOR); the layout
  // is drawn all the same.
  TtyRenderer(int fd, bool colour);

  void Put(const Screen& screen, uint8_t byte);
  void ClearScreen(const Screen& screen);
  void MoveCursor(int column, int row);
  void ClearToEndOfLine();
  // The attribute the screen has after the change.
  void SetAttribute(uint8_t attribute);
  void SetCursorShape(uint8_t mode);
  void Bell();
  // Back to the terminal's own colours.
  void ResetColours();

  void Flush();

 private:
  void LineFeed(const Screen& screen);
  void Glyph(const Screen& screen, uint8_t byte);

  int fd_;
  bool colour_;
  // Whether the terminal's column is the screen's.  At start the cursor is
  // wherever the shell left it, so until a carriage return, a clear or a
  // move the output stays relative to it.
  bool column_known_ = false;
  std::string pending_;
};

}  // namespace tambriel
