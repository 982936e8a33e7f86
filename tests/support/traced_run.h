// Running the built tool under strace: once to see which system calls a run
// makes and how often, and then again and again with one of them made to
// fail, or to bring a signal, at a chosen point.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/board.h"

// The file-related system calls whose faults the loops try.  Names this
// architecture lacks are tolerated (strace's "?" prefix).
const std::vector<std::string>& FileCallKinds();
// Calls that write data: they fail with ENOSPC, every other one with EIO.
bool IsWriteCall(const std::string& kind);

// Runs the tool in the board's work folder with the board's environment,
// as strace -f -o /dev/null |strace_options| -- tambriel |args|.
ToolResult RunTraced(const Board& board, const std::vector<std::string>& strace_options,
                     const std::vector<std::string>& args);

// How often a run of |args| on |board| makes each call of FileCallKinds()
// (kinds it never makes are left out).  The run is a clean one: it changes
// the board as any run would.
std::map<std::string, int> CountFileCalls(const Board& board,
                                          const std::vector<std::string>& args,
                                          ToolResult* result);

// Which call of kind |call| (1 for the first) in the strace output file
// |trace| (written with -y, so that a descriptor shows its path) is the
// first with |needle| in its arguments, or 0.
int OrdinalInTrace(const std::string& trace, const std::string& call, const std::string& needle);

// Which call of kind |call| (1 for the first) a clean run of |args| on a
// copy of |board|'s drive makes first with |needle| in its arguments (the
// paths of its descriptors among them), or 0.
int OrdinalOfCall(const Board& board, const std::vector<std::string>& args,
                  const std::string& call, const std::string& needle);
