// The terminal's echo of what the operator types.  The PC's keyboard kept
// keys typed during a run in its buffer, unseen, for the shell after it;
// a terminal draws them into the screen at once, and shows Ctrl-C as "^C"
// before the console writes the "^C" the PC showed, so the operator would
// see "^C^C".  While the tool runs the terminal echoes nothing; the keys
// wait for the shell as before, and Ctrl-C still discards them.
#pragma once

#include <termios.h>

namespace tambriel {

class KeyboardEchoOff {
 public:
  // Turns the echo off when |fd| is a terminal that echoes.
  explicit KeyboardEchoOff(int fd);
  ~KeyboardEchoOff();
  KeyboardEchoOff(const KeyboardEchoOff&) = delete;
  KeyboardEchoOff& operator=(const KeyboardEchoOff&) = delete;

  // Gives the terminal its echo back; later calls do nothing.
  void Restore();

 private:
  int fd_;
  bool changed_ = false;
  termios saved_{};
};

}  // namespace tambriel
