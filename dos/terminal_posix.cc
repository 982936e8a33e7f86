#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "dos/interrupt.h"
#include "dos/terminal.h"

namespace tambriel {

namespace {

// ECHONL would still echo a typed Enter as a line feed.
constexpr tcflag_t kEchoes = ECHO | ECHONL;

// The terminal's modes belong to whoever is in its foreground: a run in
// the background (started with "&", or sent there with Ctrl-Z and bg) must
// not touch the modes the shell's line editing has set meanwhile.  Ctrl-C
// doesn't reach it there anyway.
bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// SIGTTOU blocked, so that a run that went to the background in between
// is not stopped for it.
bool SetModes(int fd, const termios& modes) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  bool done = tcsetattr(fd, TCSANOW, &modes) == 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return done;
}

}  // namespace

const std::string_view kHostLineEnd = "\n";

bool IsTerminal(int fd, const Environment& env) {
  const std::optional<std::string> term = env.Get("TERM");
  return isatty(fd) == 1 && term && !term->empty() && *term != "dumb";
}

bool TerminalSize(int fd, int* columns, int* rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// A signal cuts the sleep short; the handlers have no SA_RESTART.
void PauseUnlessInterrupted(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR && PendingSignal() == 0) {
  }
}

struct TerminalModes::Saved {
  termios modes{};
};

// A terminal takes the escape sequences and UTF-8 as they come; only the
// echo is turned off.
TerminalModes::TerminalModes(int fd) : fd_(fd) {
  termios now{};
  if (!InForeground(fd_) || tcgetattr(fd_, &now) != 0 || (now.c_lflag & kEchoes) == 0) return;
  termios quiet = now;
  quiet.c_lflag &= ~kEchoes;
  if (SetModes(fd_, quiet)) saved_ = std::make_unique<Saved>(Saved{now});
}

TerminalModes::~TerminalModes() { Restore(); }

void TerminalModes::Restore() {
  if (!saved_) return;
  const std::unique_ptr<Saved> saved = std::move(saved_);
  if (InForeground(fd_)) SetModes(fd_, saved->modes);
}

}  // namespace tambriel
