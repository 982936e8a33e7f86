// The ways a run ends.  Endings travel as exceptions to RunProgram(),
// which runs the exit cleanup exactly once whichever way the run ends.
#pragma once

#include <source_location>
#include <string>

// EndRun(code): a normal end or an error ending the program detected itself.
struct RunEnd {
  int code;
};

// An I/O operation failed and its caller did not test the result itself:
// the run-time error ending, with the DOS error number as the exit code.
struct IoFailure {
  int error;
  std::string location;  // "SSSS:OOOO"
};

[[noreturn]] void EndRun(int code);

// Turns a failed operation into the run-time error ending.
void CheckIo(int error, std::source_location where = std::source_location::current());

// The location of an operation site: a number for its source file and its
// line, both as four upper-case hex digits, stable from run to run.
std::string FormatLocation(const std::source_location& where);

// "Runtime error NNN at SSSS:OOOO."
std::string RuntimeErrorLine(const IoFailure& failure);
