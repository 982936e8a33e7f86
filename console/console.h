// The PC text console the program writes to.  The screen model (screen.h)
// holds what a PC would show; a terminal renderer (tty.h) draws every
// operation on a real terminal as it happens, and when standard output is
// not a terminal the model is written out as a plain transcript at the end
// of the run (transcript.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/transcript.h"

namespace tambriel {

struct Environment;

struct ConsoleOptions {
  bool terminal = false;  // draw on a terminal as we go
  bool colour = true;     // terminal only: emit colours (NO_COLOR clears it)
  int columns = 80;
  int rows = 25;
  int fd = 1;             // where output goes
  bool beep_pause = true; // terminal only: wait out the beep
};

// Decides how standard output is used: a terminal when the host says it is
// one the screen can be drawn on (IsTerminal); its size as the terminal
// gives it, else 80x25.
ConsoleOptions DetectConsole(const Environment& env, int fd);

class TtyRenderer;
class TerminalModes;

class Console {
 public:
  explicit Console(const ConsoleOptions& options);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writing.  Bytes 7, 8, 10 and 13 act as the PC's controls; every other
  // byte is drawn as its code page 437 glyph.  Each of these first polls for
  // a pending Ctrl-C (which ends the run by throwing Interrupted).
  void Write(std::string_view bytes);
  void WriteByte(uint8_t byte);
  void WriteLine(std::string_view bytes);  // the text, then CR LF
  void NewLine();                          // CR LF

  void ClearScreen();
  void MoveCursor(int column, int row);  // 1-based; off-screen positions are ignored
  void ClearToEndOfLine();
  void SetTextColor(uint8_t colour);
  void SetCursorShape(uint8_t mode);  // 1 normal, 0 hidden, others nothing
  void Beep();
  // |times| lines of |text|, each as SetTextColor(colour), Beep(),
  // Write(text), NewLine() and SetTextColor(after) make it.
  void WriteBeepedLines(uint8_t colour, std::string_view text, uint8_t after, size_t times);

  // The endings.  Neither polls for Ctrl-C.
  // "^C" and a line break, when the run is interrupted.
  void ShowInterrupt();
  // A line of plain text (the run-time error report and the lines before
  // it), on a line of its own: after a line break when the output position
  // is not at the start of a row.  On a terminal the colours go back to the
  // terminal's own first.
  void WritePlainLine(std::string_view text);
  // Notices of the run (what the start-up found on the board): shown after
  // every banner, since each banner clears the screen, so that the last
  // screen of a run still has them.
  void AddNotice(std::string line);
  const std::vector<std::string>& notices() const { return notices_; }
  // Notices no banner has shown yet, for an ending that comes before one;
  // from then on they count as shown.
  std::vector<std::string> TakeUnshownNotices();
  // For the banner: the notices are on the screen now.
  void NoticesShown() { notices_shown_ = notices_.size(); }
  // The end of the run: gives a terminal its modes back (the keyboard's
  // echo);
  // without a terminal, writes the transcript.
  void Finish();

  const Screen& screen() const { return screen_; }
  const ConsoleOptions& options() const { return options_; }

 private:
  void Draw(std::string_view bytes);

  // First, so that a terminal that cannot take the screen is known before
  // the screen is made: it gets the plain transcript's.
  std::unique_ptr<TerminalModes> terminal_modes_;
  ConsoleOptions options_;
  Screen screen_;
  std::unique_ptr<TtyRenderer> tty_;
  std::vector<std::string> notices_;
  size_t notices_shown_ = 0;  // the first this many are on the screen
  bool finished_ = false;
  // Without a terminal: the transcript of the rows that have scrolled off,
  // not yet written.  They are final, and go out as they pile up, so that
  // a long run neither keeps its whole screen history nor holds back its
  // output until it ends.
  std::string transcript_;
  // The lines those rows are on: the last may go on into the screen.
  TranscriptLines transcript_lines_;
};

// The presentation operations every phase uses.
void ShowBanner(Console& console);
void WriteProgressLine(Console& console, std::string_view text);

}  // namespace tambriel
