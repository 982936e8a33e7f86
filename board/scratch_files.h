// Files of the run's own making that must not outlive it: the rebuilt
// FILECFG.DAT while it is being written, and a compress's work files.
// Every ending removes what is still listed.
#pragma once

#include <vector>

#include "dos/dos.h"

namespace tambriel {

class ScratchFiles {
 public:
  explicit ScratchFiles(Dos& dos) : dos_(dos) {}
  ~ScratchFiles() { RemoveAll(); }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  void Add(const HostPath& path) { paths_.push_back(path); }
  // The file has become something else (the rebuilt file, renamed into
  // place), or is gone: it is no longer to be removed.
  void Forget(const HostPath& path);
  // Failures are not reported: this is part of every ending.
  void RemoveAll();

 private:
  Dos& dos_;
  std::vector<HostPath> paths_;
};

}  // namespace tambriel
