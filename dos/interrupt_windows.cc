#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <csignal>

#include "dos/interrupt.h"

namespace tambriel {

namespace {

// Called on a thread of its own, which the system starts for the event.
BOOL WINAPI NoteControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteInterrupt(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends once this returns: a few seconds are granted for
      // the run to get to its next poll, or through its commit, and clean
      // up, as SIGTERM would let it on Linux.
      NoteInterrupt(SIGTERM);
      Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallInterruptHandlers() { SetConsoleCtrlHandler(NoteControl, TRUE); }

// Windows ends no process by a signal: the caller exits with the code.
void EndBySignal(int) {}

}  // namespace tambriel
