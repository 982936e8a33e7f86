#include <csignal>
#include <string>

#include "console/console.h"
#include "dos/disk.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/interrupt.h"
#include "driver/run_program.h"
#include "driver/switches.h"

int main(int argc, char** argv) {
  InstallInterruptHandlers();
  Environment env = Environment::FromProcess();
  Console console(DetectConsole(env, 1));
  RealDisk disk;
  std::string cwd;
  // A current folder that has been removed reads as the root.
  if (disk.GetCwd(&cwd) != 0) cwd.assign(1, '/');
  Dos dos(disk, DriveMap::FromEnvironment(env), cwd);
  RunState run(dos, console, env);
  int code = RunProgram(run, SplitCommandLine(argc, argv));
  console.Finish();
  if (code > 128 && code != 255) {
    // Ended by SIGTERM or SIGHUP: end the way the signal would have.
    std::signal(code - 128, SIG_DFL);
    std::raise(code - 128);
  }
  return code;
}
