// Ctrl-C and its kin.  The handlers only note the signal; the run notices
// it at its next console write or file operation and ends there, unless a
// hold is in force (the commit of a rebuild), in which case it ends once the
// hold is released.
#pragma once

struct Interrupted {
  int signal;
};

void InstallInterruptHandlers();

// The signal noted and not yet acted on, or 0.
int PendingSignal();

// Throws Interrupted when a signal is pending and no hold is in force.
void PollInterrupt();

// Holds interrupts for its lifetime; they are acted on by the next poll
// after the last hold ends.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

bool InterruptsHeld();

// For tests: forget a pending signal.
void ResetInterruptForTest();
void RaiseInterruptForTest(int signal);
