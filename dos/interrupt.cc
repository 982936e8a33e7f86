#include "dos/interrupt.h"

#include <csignal>
#include <initializer_list>

namespace tambriel {

namespace {

volatile std::sig_atomic_t g_pending = 0;
int g_holds = 0;

extern "C" void NoteSignal(int sig) { g_pending = sig; }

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

int PendingSignal() { return g_pending; }

void PollInterrupt() {
  if (g_pending != 0 && g_holds == 0) {
    int sig = g_pending;
    g_pending = 0;
    throw Interrupted{sig};
  }
}

InterruptHold::InterruptHold() { ++g_holds; }
InterruptHold::~InterruptHold() { --g_holds; }

bool InterruptsHeld() { return g_holds > 0; }

}  // namespace tambriel
