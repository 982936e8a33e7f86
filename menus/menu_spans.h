// Writing spans into the menu files: forward, their after-bytes (the
// commit of a rebuild), or backward, their before-bytes (its rollback, and
// the recovery after a crash).
#pragma once

#include <map>
#include <set>
#include <vector>

#include "dos/dos.h"
#include "menus/menu_change.h"

namespace tambriel {

enum class SpanSide { kBefore, kAfter };

// What a file holds where a span is.
enum class SpanState {
  kBefore,   // the span's before-bytes
  kAfter,    // its after-bytes
  kChanged,  // neither: the file has changed since the span was made
};

// One span as the writer sees it, its bytes where they are kept: in a
// MenuSpan, or in the packed bytes of a plan's SpanList, which need not be
// unpacked to be written.
struct SpanRef {
  int64_t record = 0;
  uint8_t offset = 0;
  const uint8_t* before = nullptr;
  const uint8_t* after = nullptr;
  size_t size = 0;

  int64_t FileOffset() const {
    return record * static_cast<int64_t>(kMenuRecordSize) + offset;
  }
  int64_t FileEnd() const { return FileOffset() + static_cast<int64_t>(size); }
};

SpanState StateOf(const MenuSpan& span, const uint8_t* bytes);

// Writes one side of every span, but only over the other side: a span that
// already holds the side is left as it is, and one that holds neither
// stops the work before its file is written (error kChangedSince, naming
// the file and the record).  Each file takes one write, from its first span
// to its last, with the bytes between them as the file holds them.  Every
// file is durable before this returns: the file system of each is flushed,
// through a file of it held open from before the first write to it; or,
// where such a flush would not keep everything (Dos::SyncsWholeFileSystem),
// the file itself, before it is closed.
Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side);

// The same, a file at a time, for spans that are not all at hand at once.
// After a failure of Write, Finish must still be called (its own result
// then matters less than the failure's): what was written is flushed.
class SpanWriter {
 public:
  SpanWriter(Dos& dos, SpanSide side) : dos_(dos), side_(side) {}
  // Through |held| when it is open (the file as a plan opened it, which
  // this takes).  With |read|, the file as a plan read it, the file written
  // must be that one, still named by the path (else kChangedSince).
  Status Write(const MenuFileSpans& file, File* held = nullptr, const FileInfo* read = nullptr);
  // The same for the spans of |path| as a plan packs them.
  Status Write(const HostPath& path, const SpanList& spans, File* held = nullptr,
               const FileInfo* read = nullptr);
  Status Finish();
  // Whether Finish flushed the file system of |device|: everything written
  // there before it is on the disk.  Not so where each file was flushed.
  bool Flushed(uint64_t device) const { return flushed_.count(device) > 0; }

 private:
  Dos& dos_;
  SpanSide side_;
  // The first file written on each file system, held open for its flush.
  std::map<uint64_t, File> held_;
  std::set<uint64_t> flushed_;
  // Whether a flush of each file system written to keeps all of it.
  std::map<uint64_t, bool> whole_;
  Status WriteRefs(const HostPath& path, File* held, const FileInfo* read);

  std::vector<uint8_t> buffer_;  // each file's bytes in turn
  std::vector<SpanRef> refs_;    // each file's spans in turn
};

// The state of every span of a file, read from the file as it is now.
Result<std::vector<SpanState>> ReadSpanStates(Dos& dos, const MenuFileSpans& file);

}  // namespace tambriel
