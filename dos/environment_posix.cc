/*
 * Reads the environment, process number and host name through POSIX calls.
 */
#include <unistd.h>

#include <climits>

#include "dos/environment.h"

extern char** environ;

namespace tambriel {

Environment Environment::FromProcess() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.entries.emplace_back(*e);
  return env;
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::string MachineName() {
  char name[HOST_NAME_MAX + 1] = {};
  // A truncated name may come back unterminated; the spare zeroed byte ends it.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace tambriel
