#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "dos/interrupt.h"
#include "dos/terminal.h"

namespace tambriel {

namespace {

// The console layer speaks of descriptors 0 to 2; on Windows they are the
// standard handles.
HANDLE HandleOf(int fd) {
  switch (fd) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return INVALID_HANDLE_VALUE;
  }
}

}  // namespace

const std::string_view kHostLineEnd = "\r\n";

bool IsTerminal(int fd, const Environment& env) {
  const std::optional<std::string> term = env.Get("TERM");
  if (term && *term == "dumb") return false;
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(fd), &mode) != 0;
}

bool TerminalSize(int fd, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return false;
  const int c = info.srWindow.Right - info.srWindow.Left + 1;
  const int r = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (c <= 0 || r <= 0) return false;
  *columns = c;
  *rows = r;
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  const HANDLE out = HandleOf(fd);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (DWORD{1} << 30) ? (DWORD{1} << 30)
                                                        : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Slept in short steps, so that Ctrl-C, which the control handler notes
// from a thread of its own, is acted on at once.
void PauseUnlessInterrupted(int milliseconds) {
  constexpr int kStep = 10;
  for (int left = milliseconds; left > 0 && PendingSignal() == 0; left -= kStep) {
    Sleep(static_cast<DWORD>(left < kStep ? left : kStep));
  }
}

struct TerminalModes::Saved {
  DWORD mode = 0;
  UINT code_page = 0;
};

// A console echoes typed keys only while a program reads them, which this
// one never does: only the output's modes change.  One that cannot take
// escape sequences (before Windows 10) is left as it was.
TerminalModes::TerminalModes(int fd) : fd_(fd) {
  const HANDLE out = HandleOf(fd_);
  Saved saved;
  saved.code_page = GetConsoleOutputCP();
  if (!GetConsoleMode(out, &saved.mode) ||
      !SetConsoleMode(out, saved.mode | ENABLE_PROCESSED_OUTPUT |
                               ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    ready_ = false;
    return;
  }
  SetConsoleOutputCP(CP_UTF8);
  saved_ = std::make_unique<Saved>(saved);
}

TerminalModes::~TerminalModes() { Restore(); }

void TerminalModes::Restore() {
  if (!saved_) return;
  const std::unique_ptr<Saved> saved = std::move(saved_);
  SetConsoleMode(HandleOf(fd_), saved->mode);
  SetConsoleOutputCP(saved->code_page);
}

}  // namespace tambriel
