/*
 * Ties a board to an in-process run; env and disk must stay declared before dos, whose initializer
 * uses both.
 */
#include "support/in_process_run.h"

#include "driver/run_program.h"

namespace tambriel::test {

InProcessRun::InProcessRun(const Board& board, const std::vector<std::string>& extra_env)
    : env{board.Env(extra_env)},
      dos(disk, DriveMap::FromEnvironment(env, HostPath(board.work())), HostPath(board.work())),
      console(ConsoleOptions{}) {}

int InProcessRun::Run(const std::vector<std::string>& args) {
  return RunProgram(dos, console, env, args).ShellStatus();
}

}  // namespace tambriel::test
