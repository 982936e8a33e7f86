#include "console/console.h"

#include "console/transcript.h"
#include "console/tty.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "dos/terminal.h"

namespace tambriel {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The PC speaker's warble lasts 120 ms; a terminal's bell is short, so the
// wait is what keeps the program's pace.
constexpr int kBeepMilliseconds = 120;

}  // namespace

ConsoleOptions DetectConsole(const Environment& env, int fd) {
  ConsoleOptions options;
  options.fd = fd;
  options.terminal = IsTerminal(fd, env);
  std::optional<std::string> no_colour = env.Get("NO_COLOR");
  options.colour = !(no_colour && !no_colour->empty());
  if (options.terminal) {
    int columns = 0, rows = 0;
    if (TerminalSize(fd, &columns, &rows)) {
      options.columns = columns;
      options.rows = rows;
    }
  }
  return options;
}

namespace {

// The options a terminal that cannot take the screen leaves: the plain
// transcript's.
ConsoleOptions Drawable(const ConsoleOptions& options, const TerminalModes* modes) {
  if (!options.terminal || (modes && modes->ready())) return options;
  ConsoleOptions plain;
  plain.fd = options.fd;
  plain.colour = options.colour;
  plain.beep_pause = options.beep_pause;
  return plain;
}

}  // namespace

Console::Console(const ConsoleOptions& options)
    : terminal_modes_(options.terminal ? std::make_unique<TerminalModes>(options.fd) : nullptr),
      options_(Drawable(options, terminal_modes_.get())),
      screen_(options_.columns, options_.rows) {
  if (options_.terminal) {
    tty_ = std::make_unique<TtyRenderer>(options_.fd, options_.colour);
    return;
  }
  terminal_modes_.reset();
  screen_.OnScrolledOff([this](const Row& row) {
    // The row going off is the top row still, so the screen can tell
    // whether it continues the line of the one that went before it.
    transcript_lines_.Add(transcript_, row, screen_.top_continues_scrolled_off());
    constexpr size_t kWriteOut = 64 * 1024;
    if (transcript_.size() >= kWriteOut) {
      WriteAll(options_.fd, transcript_);
      transcript_.clear();
    }
  });
}

Console::~Console() = default;

void Console::Write(std::string_view bytes) {
  PollInterrupt();
  Draw(bytes);
}

void Console::WriteByte(uint8_t byte) {
  PollInterrupt();
  char c = static_cast<char>(byte);
  Draw(std::string_view(&c, 1));
}

void Console::WriteLine(std::string_view bytes) {
  PollInterrupt();
  Draw(std::string(bytes) + std::string(kLineBreak));
}

void Console::NewLine() {
  PollInterrupt();
  Draw(kLineBreak);
}

void Console::ClearScreen() {
  PollInterrupt();
  if (tty_) {
    tty_->ClearScreen(screen_);
    tty_->Flush();
  }
  screen_.ClearScreen();
}

void Console::MoveCursor(int column, int row) {
  PollInterrupt();
  // Tested before either side moves, so that the terminal cannot end up where the model is not.
  if (!screen_.Contains(column, row)) return;
  if (tty_) {
    tty_->MoveCursor(column, row);
    tty_->Flush();
  }
  screen_.MoveCursor(column, row);
}

void Console::ClearToEndOfLine() {
  PollInterrupt();
  if (tty_) {
    tty_->ClearToEndOfLine();
    tty_->Flush();
  }
  screen_.ClearToEndOfLine();
}

void Console::SetTextColor(uint8_t colour) {
  PollInterrupt();
  // The model goes first here: the renderer needs the finished attribute, with the background kept
  // and the blink bit worked out.
  screen_.SetTextColor(colour);
  if (tty_) {
    tty_->SetAttribute(screen_.attribute());
    tty_->Flush();
  }
}

void Console::SetCursorShape(uint8_t mode) {
  PollInterrupt();
  if (tty_) {
    tty_->SetCursorShape(mode);
    tty_->Flush();
  }
  screen_.SetCursorShape(mode);
}

void Console::Beep() {
  PollInterrupt();
  // Without a terminal nobody hears it, and a log needs no pause.
  if (!tty_) return;
  tty_->Bell();
  tty_->Flush();
  // Inside a hold the run must get on with its commit.
  if (options_.beep_pause && !InterruptsHeld()) PauseUnlessInterrupted(kBeepMilliseconds);
}

void Console::WriteBeepedLines(uint8_t colour, std::string_view text, uint8_t after,
                               size_t times) {
  if (tty_) {
    for (size_t i = 0; i < times; ++i) {
      SetTextColor(colour);
      Beep();
      Write(text);
      NewLine();
      SetTextColor(after);
    }
    return;
  }
  // Without a terminal a beep is nothing, and the colours of one line are
  // those of the next: the lines go to the screen all at once.
  if (times == 0) return;
  PollInterrupt();
  screen_.SetTextColor(colour);
  screen_.PutLines(text, times);
  screen_.SetTextColor(after);
}

void Console::ShowInterrupt() { Draw("^C\r\n"); }

void Console::WritePlainLine(std::string_view text) {
  if (tty_) tty_->ResetColours();
  // At the start of a row the text before may have filled the row above
  // and wrapped: this line does not continue it.
  if (screen_.column() != 1) Draw(kLineBreak);
  screen_.EndLine();
  Draw(text);
  // A line that filled its last row has wrapped to the next one already,
  // and what follows is not part of it.
  if (text.empty() || screen_.column() != 1) Draw(kLineBreak);
  screen_.EndLine();
}

void Console::AddNotice(std::string line) { notices_.push_back(std::move(line)); }

std::vector<std::string> Console::TakeUnshownNotices() {
  std::vector<std::string> lines(notices_.begin() + static_cast<long>(notices_shown_), notices_.end());
  notices_shown_ = notices_.size();
  return lines;
}

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  if (terminal_modes_) terminal_modes_->Restore();
  // A terminal has seen everything already.
  if (!tty_) {
    transcript_lines_.AddScreen(transcript_, screen_);
    WriteAll(options_.fd, transcript_);
    transcript_.clear();
  }
}

void Console::Draw(std::string_view bytes) {
  if (!tty_) {
    screen_.PutAll(bytes);
    return;
  }
  // Byte by byte, since the renderer's line feed, backspace and wrap depend on the column the
  // model has before that byte. One flush at the end sends it all together.
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    tty_->Put(screen_, byte);
    screen_.Put(byte);
  }
  tty_->Flush();
}

}  // namespace tambriel
