// Starting a program from a test and collecting what it printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
  int exit_code = -1;  // 128 + the signal when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // standard output
};

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::string cwd;                // empty: the test's own
  // The whole environment (PATH=/usr/bin:/bin is added); unset: the test's.
  std::optional<std::vector<std::string>> env;
  bool keep_stderr = false;  // else standard error goes to /dev/null
};

// Standard input is /dev/null; standard output is captured through a pipe.
ProcessResult RunProcess(const ProcessOptions& options);

// Whether strace can trace a child here (ptrace may be forbidden).
bool StraceCanTrace();
