#include "dos/open_files.h"

#include <sys/resource.h>

namespace tambriel {

size_t FilesToHoldOpen() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  rlim_t most = limit.rlim_cur;
  if (most == RLIM_INFINITY || most > (rlim_t{1} << 20)) most = rlim_t{1} << 20;
  // Half is kept for everything else: the files the process had open when
  // it started, the board files, the journal, the log and the report, and
  // the menu files a put-back opens again after a failed commit.
  if (most < 256) return 0;
  return static_cast<size_t>(most / 2);
}

}  // namespace tambriel
