// The whole program run inside the test process, on the fake disk, where
// the screen's colours and the disk's calls can be looked at afterwards.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "support/board.h"
#include "support/fake_disk.h"

namespace tambriel::test {

struct InProcessRun {
  // The board's environment, the board's work folder as the current one,
  // and a plain console of 80 by 25.
  explicit InProcessRun(const Board& board, const std::vector<std::string>& extra_env = {});

  // RunProgram with |args|: the exit status, as a shell reports it.
  int Run(const std::vector<std::string>& args);

  Environment env;
  FakeDisk disk;
  Dos dos;
  Console console;
};

}  // namespace tambriel::test
