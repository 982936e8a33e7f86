#include <sys/resource.h>

#include <csignal>
#include <initializer_list>

#include "dos/interrupt.h"

namespace tambriel {

namespace {

extern "C" void NoteSignal(int sig) { NoteInterrupt(sig); }

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction sa {};
  sa.sa_handler = NoteSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked wait returns early
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal the caller set to be ignored stays ignored: a job started in
    // the background by a shell ignores SIGINT, one under nohup SIGHUP.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  // A write beyond the file-size limit then fails with EFBIG, a full disk to
  // the program, instead of ending the run unannounced in the middle of it.
  signal(SIGXFSZ, SIG_IGN);
}

void EndBySignal(int sig) {
  // No core file, which SIGQUIT would leave: the run has cleaned up, and
  // there is nothing to look at.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace tambriel
