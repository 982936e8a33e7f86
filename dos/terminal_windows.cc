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

// The screen is drawn with escape sequences and UTF-8, which a console
// takes since Windows 10 once asked to.  One that cannot gets the plain
// transcript instead.
bool PrepareTerminal(int fd) {
  const HANDLE out = HandleOf(fd);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  if (!SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  SetConsoleOutputCP(CP_UTF8);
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

struct KeyboardEchoOff::Saved {
  DWORD mode = 0;
};

// A console echoes typed keys only while a program reads them, which this
// one never does: there is nothing to turn off.
KeyboardEchoOff::KeyboardEchoOff(int fd) : fd_(fd) {}

KeyboardEchoOff::~KeyboardEchoOff() { Restore(); }

void KeyboardEchoOff::Restore() { saved_.reset(); }

}  // namespace tambriel
