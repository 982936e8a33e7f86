/*
 * Runs the tool under strace and turns the trace text into numbers a test can use. Each run goes
 * through one helper that builds the command line; the callers differ in which calls they select
 * and where the trace goes. One discards the trace and keeps the outcome, one tallies calls by
 * kind, and one finds the position of the first call that mentions a given name, so that a later
 * run can be told to fail at that point.
 */
#include "support/traced_run.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/files.h"
#include "support/process.h"

namespace {

std::string Join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : std::string(1, sep)) + p;
  return out;
}

// The "--" ends strace's own options, so that switches in |args| go to the tool. With -f each
// trace line written to a file starts with a process ID, which CountFileCalls relies on.
ToolResult RunStrace(const Board& board, const std::vector<std::string>& strace_args,
                     const std::vector<std::string>& args) {
  ProcessOptions o;
  o.argv = {"strace", "-f"};
  o.argv.insert(o.argv.end(), strace_args.begin(), strace_args.end());
  o.argv.push_back("--");
  o.argv.push_back(LinuxToolBinary());
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = board.work();
  o.env = board.Env();
  // strace ends the way its tracee ended, by the same signal if need be.
  ProcessResult r = RunProcess(o);
  return ToolResult{r.exit_code, r.out};
}

// Gives "trace=?open,?openat,..." in the order of FileCallKinds().
std::string TraceSelection() {
  std::vector<std::string> names;
  for (const std::string& k : FileCallKinds()) names.push_back("?" + k);
  return "trace=" + Join(names, ',');
}

}  // namespace

const std::vector<std::string>& FileCallKinds() {
  static const std::vector<std::string> kinds = {
      "open",      "openat",   "openat2",   "creat",     "close",      "close_range",
      "read",      "pread64",  "readv",     "preadv",    "preadv2",    "write",
      "pwrite64",  "writev",   "pwritev",   "pwritev2",  "lseek",      "fsync",
      "fdatasync", "syncfs",   "sync",      "ftruncate", "truncate",   "fallocate",
      "rename",    "renameat", "renameat2", "link",      "linkat",     "unlink",
      "unlinkat",  "mkdir",    "mkdirat",   "rmdir",     "getdents64", "newfstatat",
      "statx",     "fstat",    "stat",      "lstat",     "access",     "faccessat",
      "faccessat2", "getcwd",  "chdir",     "fchdir",    "readlink",   "readlinkat",
      "flock",     "fcntl",    "dup",       "dup2",      "dup3",       "statfs",
      "fstatfs"};
  return kinds;
}

bool IsWriteCall(const std::string& kind) {
  static const std::set<std::string> writes = {"write",   "pwrite64", "writev",
                                               "pwritev", "pwritev2", "fallocate"};
  return writes.count(kind) != 0;
}

ToolResult RunTraced(const Board& board, const std::vector<std::string>& strace_options,
                     const std::vector<std::string>& args) {
  // Without -o strace writes its trace to stderr, among whatever the tool prints there.
  std::vector<std::string> all = {"-o", "/dev/null"};
  all.insert(all.end(), strace_options.begin(), strace_options.end());
  return RunStrace(board, all, args);
}

int OrdinalOfCall(const Board& board, const std::vector<std::string>& args,
                  const std::string& call, const std::string& needle) {
  // The run happens on a copy because it changes files: |board| stays as it was for the run that
  // uses the ordinal.
  Board copy;
  copy.AlsoSet(board.also_set());
  for (const auto& [path, bytes] : SnapshotTree(board.root())) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDir(copy.root() + "/" + path.substr(0, slash));
    WriteFileBytes(copy.root() + "/" + path, bytes);
  }
  const std::string trace = copy.root() + "/calls.trace";
  // With the paths of descriptors shown, so a call on a file can be told
  // by its name.
  RunStrace(copy, {"-y", "-o", trace, "-e", "trace=" + call}, args);
  return OrdinalInTrace(trace, call, needle);
}

int OrdinalInTrace(const std::string& trace, const std::string& call, const std::string& needle) {
  std::ifstream in(trace);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Matches the name anywhere in the line, so "stat" would also count "fstat(": the trace should
    // hold |call| alone, as OrdinalOfCall records it. If the second pwrite64 line is the first to
    // show lower.mnu, the result is 2.
    if (line.find(call + "(") == std::string::npos) continue;
    ++n;
    if (line.find(needle) != std::string::npos) return n;
  }
  return 0;
}

std::map<std::string, int> CountFileCalls(const Board& board,
                                          const std::vector<std::string>& args,
                                          ToolResult* result) {
  // The trace lies in the board's own root during the run and is removed after the count, so that
  // a later snapshot of the drive does not include it.
  const std::string trace = board.root() + "/calls.trace";
  *result = RunStrace(board, {"-o", trace, "-e", TraceSelection()}, args);
  std::ifstream in(trace);
  std::set<std::string> known(FileCallKinds().begin(), FileCallKinds().end());
  std::map<std::string, int> counts;
  std::string line;
  // Lines read "PID name(args) = result"; a call split by another process
  // shows as "<... name resumed>", which is not a second call.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string pid, call;
    words >> pid >> call;
    size_t paren = call.find('(');
    if (paren == std::string::npos) continue;
    // From "71 openat(AT_FDCWD, ..." the second word is "openat(AT_FDCWD,", cut here to "openat".
    call.resize(paren);
    if (known.count(call)) ++counts[call];
  }
  ::unlink(trace.c_str());
  return counts;
}
