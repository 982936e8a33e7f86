/*
 * Caches one answer per device, so Written either syncs a file at once or leaves its data to
 * Finish's single file-system flush.
 */
#include "board/flusher.h"

#include <utility>

namespace tambriel {

Status Flusher::Written(File written, const HostPath& path, uint64_t device) {
  auto whole = whole_.find(device);
  if (whole == whole_.end()) whole = whole_.emplace(device, dos_.SyncsWholeFileSystem(path)).first;
  if (!whole->second) {
    TRY(written.Sync());
    return written.Close();
  }
  if (held_.count(device)) return written.Close();
  held_.emplace(device, std::move(written));
  return Status::Ok();
}

Status Flusher::Finish() {
  std::map<uint64_t, File> held = std::move(held_);
  held_.clear();
  Status first;
  for (auto& [device, file] : held) {
    Status flushed = file.SyncFileSystem();
    if (flushed.ok()) flushed_.insert(device);
    Status closed = file.Close();
    // The loop goes on past errors; the earliest is returned, a flush failure before a close
    // failure.
    if (first.ok()) first = !flushed.ok() ? flushed : closed;
  }
  return first;
}

}  // namespace tambriel
