#include "menus/menu_spans.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dos/dos_error.h"

namespace tambriel {

namespace {

struct Range {
  int64_t first = 0;
  int64_t end = 0;
};

void RefsOf(const MenuFileSpans& file, std::vector<SpanRef>& refs) {
  refs.clear();
  refs.reserve(file.spans.size());
  for (const MenuSpan& s : file.spans) {
    refs.push_back({s.record, s.offset, s.before.data(), s.after.data(), s.before.size()});
  }
}

void RefsOf(const SpanList& list, std::vector<SpanRef>& refs) {
  refs.clear();
  refs.reserve(list.size());
  const std::span<const uint8_t> bytes = list.bytes();
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t* p = bytes.data() + at;
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= uint64_t{p[i]} << (8 * i);
    const size_t n = p[9];
    refs.push_back({static_cast<int64_t>(r), p[8], p + SpanList::kHead,
                    p + SpanList::kHead + n, n});
    at += SpanList::kHead + 2 * n;
  }
}

Range RangeOf(const std::vector<SpanRef>& spans) {
  Range r{spans.front().FileOffset(), spans.front().FileOffset()};
  for (const SpanRef& span : spans) {
    r.first = std::min(r.first, span.FileOffset());
    r.end = std::max(r.end, span.FileEnd());
  }
  return r;
}

SpanState StateOf(const SpanRef& span, const uint8_t* bytes) {
  if (std::memcmp(bytes, span.before, span.size) == 0) return SpanState::kBefore;
  if (std::memcmp(bytes, span.after, span.size) == 0) return SpanState::kAfter;
  return SpanState::kChanged;
}

Status Changed(const HostPath& path, const SpanRef& span) {
  return Status::Changed(Op::kRead, path)
      .WithDetail("Record #" + std::to_string(span.record));
}

// Reads |r| into |bytes|, which keeps its storage from file to file.
Status ReadRange(File& menu, const HostPath& path, Range r, std::vector<uint8_t>& bytes) {
  bytes.resize(static_cast<size_t>(r.end - r.first));
  size_t got = 0;
  TRY(menu.ReadAt(bytes.data(), bytes.size(), r.first, &got));
  // A file that no longer has the records the spans are in has changed.
  if (got != bytes.size()) {
    return Status::Changed(Op::kRead, path)
        .WithDetail("The File Is Shorter Than Its Records To Be Rewritten");
  }
  return Status::Ok();
}

Status Replaced(const HostPath& path) {
  return Status::Changed(Op::kRead, path)
      .WithDetail("Another File Has Taken Its Place Since It Was Read");
}

Result<FileInfo> IdentityOf(File& menu) {
  if (const FileInfo* opened = menu.OpenedInfo()) return *opened;
  return menu.Info();
}

// The file to write |file|'s spans into: |held| when it is open, else the
// file the path names, opened now.  With |read|, the file a plan read, it
// must be that file, and the path must still name it: an editor that saved
// the menu since put another file in its place, and bytes written to the
// old one would be lost, those written to the new one unproved.
Result<File> OpenToWrite(Dos& dos, const HostPath& path, File* held, const FileInfo* read) {
  if (held && held->is_open()) {
    // The very file the plan read: the path must still name it.
    File menu = std::move(*held);
    if (read) {
      TRY_ASSIGN(const FileInfo named, dos.Stat(path));
      if (named.device != read->device || named.inode != read->inode) return Replaced(path);
    }
    return menu;
  }
  TRY_ASSIGN(File menu, dos.OpenExisting(path, true));
  if (read) {
    TRY_ASSIGN(const FileInfo opened, IdentityOf(menu));
    if (opened.device != read->device || opened.inode != read->inode) return Replaced(path);
  }
  return menu;
}

// Writes one file's spans; returns the file when it was written, to be
// held for the flush of its file system, else a closed one.
Result<File> ApplyToFile(Dos& dos, const HostPath& path, const std::vector<SpanRef>& spans,
                         SpanSide side, uint64_t* device, std::vector<uint8_t>& bytes, File* held,
                         const FileInfo* read) {
  TRY_ASSIGN(File menu, OpenToWrite(dos, path, held, read));
  const Range r = RangeOf(spans);
  TRY(ReadRange(menu, path, r, bytes));
  bool writes = false;
  for (const SpanRef& span : spans) {
    uint8_t* at = bytes.data() + (span.FileOffset() - r.first);
    const SpanState state = StateOf(span, at);
    const SpanState wanted = side == SpanSide::kAfter ? SpanState::kAfter : SpanState::kBefore;
    if (state == SpanState::kChanged) return Changed(path, span);
    if (state == wanted) continue;
    const uint8_t* put = side == SpanSide::kAfter ? span.after : span.before;
    std::memcpy(at, put, span.size);
    writes = true;
  }
  if (!writes) {
    TRY(menu.Close());
    return File();
  }
  TRY_ASSIGN(const FileInfo opened, IdentityOf(menu));
  *device = opened.device;
  TRY(menu.WriteAt(bytes.data(), bytes.size(), r.first));
  return menu;
}

}  // namespace

SpanState StateOf(const MenuSpan& span, const uint8_t* bytes) {
  return StateOf(SpanRef{span.record, span.offset, span.before.data(), span.after.data(),
                         span.before.size()},
                 bytes);
}

Result<std::vector<SpanState>> ReadSpanStates(Dos& dos, const MenuFileSpans& file) {
  std::vector<SpanState> states;
  if (file.spans.empty()) return states;
  TRY_ASSIGN(File menu, dos.OpenExisting(file.path, false));
  std::vector<SpanRef> spans;
  RefsOf(file, spans);
  const Range r = RangeOf(spans);
  std::vector<uint8_t> bytes;
  TRY(ReadRange(menu, file.path, r, bytes));
  for (const SpanRef& span : spans) {
    states.push_back(StateOf(span, bytes.data() + (span.FileOffset() - r.first)));
  }
  TRY(menu.Close());
  return states;
}

Status SpanWriter::Write(const MenuFileSpans& file, File* held, const FileInfo* read) {
  if (file.spans.empty()) return Status::Ok();
  RefsOf(file, refs_);
  return WriteRefs(file.path, held, read);
}

Status SpanWriter::Write(const HostPath& path, const SpanList& spans, File* held,
                         const FileInfo* read) {
  if (spans.empty()) return Status::Ok();
  RefsOf(spans, refs_);
  return WriteRefs(path, held, read);
}

Status SpanWriter::WriteRefs(const HostPath& path, File* held, const FileInfo* read) {
  uint64_t device = 0;
  TRY_ASSIGN(File written, ApplyToFile(dos_, path, refs_, side_, &device, buffer_, held, read));
  if (!written.is_open()) return Status::Ok();
  // Where a flush of the file system would not keep all that was written
  // there, each file is flushed on its own before it is closed.
  auto whole = whole_.find(device);
  if (whole == whole_.end()) whole = whole_.emplace(device, dos_.SyncsWholeFileSystem(path)).first;
  if (!whole->second) {
    TRY(written.Sync());
    return written.Close();
  }
  // The first file written on a file system is held open, from before its
  // write and every later one, for the flush; the others are closed.
  if (held_.count(device)) return written.Close();
  held_.emplace(device, std::move(written));
  return Status::Ok();
}

Status SpanWriter::Finish() {
  std::map<uint64_t, File> held = std::move(held_);
  held_.clear();
  for (auto& [device, file] : held) {
    TRY(file.SyncFileSystem());
    flushed_.insert(device);
    TRY(file.Close());
  }
  return Status::Ok();
}

Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side) {
  SpanWriter writer(dos, side);
  for (const MenuFileSpans& file : files) {
    if (Status written = writer.Write(file); !written.ok()) {
      // What was written before the failure is made durable all the same:
      // whatever puts it back next reads it from the disk.
      writer.Finish().Ignore();
      return written;
    }
  }
  return writer.Finish();
}

}  // namespace tambriel
