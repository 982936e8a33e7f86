#include "dos/interrupt.h"

#include <csignal>

namespace tambriel {

namespace {

volatile std::sig_atomic_t g_pending = 0;
int g_holds = 0;

}  // namespace

void NoteInterrupt(int sig) { g_pending = sig; }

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
