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

// The modes of the terminal a run changes while it draws its screen, given
// back at its end (or when the object goes).
//
// On Linux, the echo of what the operator types.  The PC's keyboard kept
// keys typed during a run in its buffer, unseen, for the shell after it;
// a terminal draws them into the screen at once, and shows Ctrl-C as "^C"
// before the console writes the "^C" the PC showed, so the operator would
// see "^C^C".  While the tool runs the terminal echoes nothing; the keys
// wait for the shell as before, and Ctrl-C still discards them.
//
// On Windows, the console's output mode and code page: the screen is drawn
// with escape sequences and UTF-8, which a console takes since Windows 10
// once asked to.
class TerminalModes {
 public:
  explicit TerminalModes(int fd);
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Whether the screen can be drawn: false on a console that takes no
  // escape sequences, which gets the plain transcript instead.
  bool ready() const { return ready_; }
  // Gives the terminal its modes back; later calls do nothing.
  void Restore();

 private:
  struct Saved;  // the modes as they were
  int fd_;
  bool ready_ = true;
  std::unique_ptr<Saved> saved_;
};

}  // namespace tambriel
