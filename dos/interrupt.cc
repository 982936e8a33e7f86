#include "dos/interrupt.h"

#include <atomic>

namespace tambriel {

namespace {

// Set by a signal handler on Linux and by the console's own thread on
// Windows: lock-free, so safe in both.
std::atomic<int> g_pending{0};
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
