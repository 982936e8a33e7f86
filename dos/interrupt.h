// Ctrl-C and its kin (SIGTERM, SIGHUP, SIGQUIT).  The handlers only note the signal; the run notices
// it at its next console write or file operation, unless a hold is in
// force (the commit of a rebuild), in which case at the first one after the
// hold ends.
//
// A noticed signal unwinds the stack as an Interrupted exception, thrown by
// PollInterrupt().  It is not an error and is not handled as one: it is the
// operator ending the run, delivered at a point where the run may end, and
// every layer holds what it opened by RAII so that nothing is left open.
// The driver's one catch site turns it into the interrupt ending.
#pragma once

namespace tambriel {

struct Interrupted {
  int signal;
};

// On Linux signal handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT (but
// for one the caller ignores); on Windows a console control handler, whose
// Ctrl-C and Ctrl-Break come as SIGINT, and closing the console as SIGTERM.
void InstallInterruptHandlers();
// What the handlers do: notes |sig| as pending.
void NoteInterrupt(int sig);
// Ends the process the way |sig| would have ended it, where the host ends
// processes by signals; returns where it does not (or the signal is
// blocked), and the caller exits with the shell's code for it.
void EndBySignal(int sig);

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

}  // namespace tambriel
