// Signals in an in-process test, delivered as the operator's would be: the
// tool's own handlers are put in place and the signal raised, so the test
// goes through the same note-and-poll path as a run.
#pragma once

#include <csignal>

#include "dos/interrupt.h"

namespace tambriel::test {

// Notes `signal` as pending.  The disposition is reset first, since the
// handlers leave alone a signal the test runner was started ignoring.
inline void RaiseInterrupt(int signal) {
  std::signal(signal, SIG_DFL);
  InstallInterruptHandlers();
  std::raise(signal);
}

// Forgets a pending signal.  Call it with no hold in force.
inline void ForgetInterrupt() {
  try {
    PollInterrupt();
  } catch (const Interrupted&) {
  }
}

}  // namespace tambriel::test
