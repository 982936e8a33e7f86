// Makes what a commit wrote in place durable, as cheaply as it can be:
// where a flush of a whole file system keeps everything written there
// (Dos::SyncsWholeFileSystem), one such flush for each file system written
// to, through a file of it held open from before its first write (so that
// the flush reports the write-back failures of what it covers); elsewhere
// each file on its own, before it is closed.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "dos/dos.h"

namespace tambriel {

class Flusher {
 public:
  explicit Flusher(Dos& dos) : dos_(dos) {}
  // |written|, at |path| on |device|, has just been written: it is flushed
  // and closed, or held for the flush of its file system.
  Status Written(File written, const HostPath& path, uint64_t device);
  // After a failure, Finish must still be called: what was written is made
  // durable all the same, for whatever puts it back next reads the disk.
  Status Finish();
  // Whether Finish flushed the file system of |device|: everything written
  // there before it is on the disk.
  bool Flushed(uint64_t device) const { return flushed_.count(device) > 0; }

 private:
  Dos& dos_;
  std::map<uint64_t, File> held_;  // the first file written on each file system
  std::set<uint64_t> flushed_;
  std::map<uint64_t, bool> whole_;  // whether a flush of each keeps all of it
};

}  // namespace tambriel
