#include "console/keyboard_echo.h"

#include <signal.h>
#include <unistd.h>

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

KeyboardEchoOff::KeyboardEchoOff(int fd) : fd_(fd) {
  if (!InForeground(fd_) || tcgetattr(fd_, &saved_) != 0 || (saved_.c_lflag & kEchoes) == 0) {
    return;
  }
  termios quiet = saved_;
  quiet.c_lflag &= ~kEchoes;
  changed_ = SetModes(fd_, quiet);
}

KeyboardEchoOff::~KeyboardEchoOff() { Restore(); }

void KeyboardEchoOff::Restore() {
  if (!changed_) return;
  changed_ = false;
  if (InForeground(fd_)) SetModes(fd_, saved_);
}

}  // namespace tambriel
