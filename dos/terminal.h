// The terminal a run draws its screen on, as the host has it: whether the
// output is one, its size, writes that never fail the run, the beep's pause
// and the keyboard's echo.  One implementation per host.
#pragma once

#include <memory>
#include <string_view>

#include "dos/environment.h"

namespace tambriel {

// Whether |fd| is a terminal the screen can be drawn on: on Linux one
// whose TERM is set and not "dumb", on Windows a console.
bool IsTerminal(int fd, const Environment& env);
// The terminal's columns and rows, false when it cannot tell.
bool TerminalSize(int fd, int* columns, int* rows);
// Gets the terminal ready for the screen's escape sequences and its UTF-8
// glyphs where the host does not take them as they are; false when it
// cannot, and the screen is then written as a plain transcript.
bool PrepareTerminal(int fd);

// How a line of plain text ends on this host: "\n" on Linux, "\r\n" on
// Windows, where a transcript is read by programs that expect it.
extern const std::string_view kHostLineEnd;

// Writes all of |bytes|, resuming after partial writes and signals.  Errors
// are dropped: the console has no failure of its own, and a closed pipe or
// a hung-up terminal must not end the run.
void WriteAll(int fd, std::string_view bytes);

// Waits |milliseconds|, or less when Ctrl-C or its kin comes meanwhile, so
// that it is acted on at once.
void PauseUnlessInterrupted(int milliseconds);

// The terminal's echo of what the operator types.  The PC's keyboard kept
// keys typed during a run in its buffer, unseen, for the shell after it;
// a terminal draws them into the screen at once, and shows Ctrl-C as "^C"
// before the console writes the "^C" the PC showed, so the operator would
// see "^C^C".  While the tool runs the terminal echoes nothing; the keys
// wait for the shell as before, and Ctrl-C still discards them.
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
  struct Saved;  // the terminal's modes as they were
  int fd_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace tambriel
