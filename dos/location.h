// A file of the run: the DOS name the run gave it, and the host path that
// name resolved to when the run started, or why it resolved to none.
#pragma once

#include "dos/paths.h"
#include "dos/status.h"

namespace tambriel {

struct Location {
  DosPath dos;
  HostPath host;
  Status lookup;  // failed when the name leads nowhere
  bool existed = false;  // whether the file was there at the look-up

  bool ok() const { return lookup.ok(); }
  // A failure of an operation on this file, with both of its names.
  Status Named(Status failure) const {
    failure.Named(dos).WithHost(host);
    return failure;
  }
};

}  // namespace tambriel
