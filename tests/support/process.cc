/*
 * Runs a child by fork and exec, collecting its standard output and how it ended. The parent
 * drains the pipe to end of file before it waits, so a child printing more than the pipe holds
 * does not block forever.
 */
#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ProcessResult RunProcess(const ProcessOptions& options) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    if (!options.keep_stderr) ::dup2(devnull, 2);
    ::close(out[0]);
    ::close(out[1]);
    // _exit keeps the child from running the test process's exit handlers or flushing its copied
    // buffers.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    std::vector<std::string> argv = options.argv;
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (options.env) {
      std::vector<std::string> env = *options.env;
      // This PATH is for the child's own use; execvpe looks up args[0] on the test's PATH.
      env.push_back("PATH=/usr/bin:/bin");
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execvpe(args[0], args.data(), envp.data());
    } else {
      ::execvp(args[0], args.data());
    }
    ::_exit(127);
  }
  ::close(out[1]);
  ProcessResult result;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    // Shell convention: signal 9 gives 137.
    result.exit_code = 128 + result.signal;
  }
  return result;
}

bool StraceCanTrace() {
  // Probed once per test process; a missing strace exits 127 and reads as false.
  static const bool can = [] {
    ProcessOptions o;
    o.argv = {"strace", "-o", "/dev/null", "-e", "trace=openat", "true"};
    return RunProcess(o).exit_code == 0;
  }();
  return can;
}
