// How many menu files a rebuild may keep open: the soft limit on open
// files is raised to the hard one, and half of it is left for the rest of
// the run.  Each case runs in a child process, since a hard limit once
// lowered cannot be raised again.
#include "dos/open_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

using namespace tambriel;

namespace {

TEST(FilesToHoldOpen, HalfOfTheLimitRaisedToTheHardOne) {
  struct Case {
    const char* label;
    rlim_t soft, hard;
    size_t held;
    rlim_t soft_after;
  };
  const Case cases[] = {
      {"soft below hard", 600, 2000, 1000, 2000},
      {"soft at hard", 1000, 1000, 500, 1000},
      {"too low to share", 200, 200, 0, 200},
  };
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only a lower hard limit can be set without privilege.
    if (now.rlim_max != RLIM_INFINITY && c.hard > now.rlim_max) continue;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{c.soft, c.hard};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      const size_t held = FilesToHoldOpen();
      rlimit after{};
      ::getrlimit(RLIMIT_NOFILE, &after);
      ::_exit(held == c.held && after.rlim_cur == c.soft_after ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
