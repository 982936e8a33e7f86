// The program's entry: the real services, the run, and the exit code.
#include <cerrno>
#include <string>

#include "console/console.h"
#include "dos/disk.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "driver/dosbox_config.h"
#include "driver/run_program.h"
#include "driver/switches.h"

int main(int argc, char** argv) {
  using namespace tambriel;
  InstallInterruptHandlers();
  const Environment env = Environment::FromProcess();
  Console console(DetectConsole(env, 1));
  RealDisk disk;
  std::string cwd;
  Status start_folder;
  if (Errno err = disk.GetCwd(&cwd); !err.ok() || cwd.empty() || cwd[0] != '/') {
    start_folder = Status(err.ok() ? ENOENT : err.value(), Op::kFind);
    cwd.assign(1, '/');  // never used: the run is refused
  }
  const HostPath start(cwd);
  DriveMap drives = DriveMap::FromEnvironment(env, start);
  AddDosboxDrives(env, disk, start, &drives);
  drives.AddHostDrives();
  drives.Canonicalize(disk);
  Dos dos(disk, std::move(drives), start);
  const RunOutcome end = RunProgram(dos, console, env, SplitCommandLine(argc, argv), start_folder);
  console.Finish();
  if (end.signal != 0) {
    // Ended by SIGTERM, SIGHUP or SIGQUIT: end the way the signal would
    // have.
    EndBySignal(end.signal);
    return end.ShellStatus();
  }
  return end.exit_code;
}

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer build, LeakSanitizer cannot work in a process that
// strace traces, and would end every traced run with exit code 1; the tests
// trace the tool to fail its calls and bring signals on cue.  A run ends at
// once, so a leak costs nothing; the memory errors are what that build is
// there to find.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
