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

Range RangeOf(const MenuFileSpans& file) {
  Range r{file.spans.front().FileOffset(), file.spans.front().FileOffset()};
  for (const MenuSpan& span : file.spans) {
    r.first = std::min(r.first, span.FileOffset());
    r.end = std::max(r.end, span.FileEnd());
  }
  return r;
}

Status Changed(const MenuFileSpans& file, const MenuSpan& span) {
  return Status(doserr::kChangedSince, Op::kRead, file.path)
      .WithDetail("Record #" + std::to_string(span.record));
}

Result<std::vector<uint8_t>> ReadRange(File& menu, const MenuFileSpans& file, Range r) {
  std::vector<uint8_t> bytes(static_cast<size_t>(r.end - r.first));
  size_t got = 0;
  TRY(menu.ReadAt(bytes.data(), bytes.size(), r.first, &got));
  // A file that no longer has the records the spans are in has changed.
  if (got != bytes.size()) {
    return Status(doserr::kChangedSince, Op::kRead, file.path)
        .WithDetail("The File Is Shorter Than Its Records To Be Rewritten");
  }
  return bytes;
}

// Flushes, at the end, every file system the files were on.
class FileSystems {
 public:
  // Keeps |file| open when it is the first written on its file system (it
  // was opened before its write and before every later one); closes it
  // otherwise.
  Status Keep(File file, uint64_t device) {
    if (held_.count(device)) return file.Close();
    held_.emplace(device, std::move(file));
    return Status::Ok();
  }
  Status SyncAll() {
    for (auto& [device, file] : held_) {
      TRY(file.SyncFileSystem());
      TRY(file.Close());
    }
    return Status::Ok();
  }

 private:
  std::map<uint64_t, File> held_;
};

Status ApplyToFile(Dos& dos, const MenuFileSpans& file, SpanSide side, FileSystems& systems) {
  TRY_ASSIGN(File menu, dos.OpenExisting(file.path, true));
  const Range r = RangeOf(file);
  TRY_ASSIGN(std::vector<uint8_t> bytes, ReadRange(menu, file, r));
  bool writes = false;
  for (const MenuSpan& span : file.spans) {
    uint8_t* at = bytes.data() + (span.FileOffset() - r.first);
    const SpanState state = StateOf(span, at);
    const SpanState wanted = side == SpanSide::kAfter ? SpanState::kAfter : SpanState::kBefore;
    if (state == SpanState::kChanged) return Changed(file, span);
    if (state == wanted) continue;
    const SpanBytes& put = side == SpanSide::kAfter ? span.after : span.before;
    std::copy(put.begin(), put.end(), at);
    writes = true;
  }
  if (!writes) return menu.Close();
  uint64_t device = 0;
  if (const FileInfo* opened = menu.OpenedInfo()) {
    device = opened->device;
  } else {
    TRY_ASSIGN(const FileInfo info, menu.Info());
    device = info.device;
  }
  TRY(menu.WriteAt(bytes.data(), bytes.size(), r.first));
  return systems.Keep(std::move(menu), device);
}

}  // namespace

SpanState StateOf(const MenuSpan& span, const uint8_t* bytes) {
  const size_t n = span.before.size();
  if (std::memcmp(bytes, span.before.data(), n) == 0) return SpanState::kBefore;
  if (std::memcmp(bytes, span.after.data(), n) == 0) return SpanState::kAfter;
  return SpanState::kChanged;
}

Result<std::vector<SpanState>> ReadSpanStates(Dos& dos, const MenuFileSpans& file) {
  std::vector<SpanState> states;
  if (file.spans.empty()) return states;
  TRY_ASSIGN(File menu, dos.OpenExisting(file.path, false));
  const Range r = RangeOf(file);
  TRY_ASSIGN(const std::vector<uint8_t> bytes, ReadRange(menu, file, r));
  for (const MenuSpan& span : file.spans) {
    states.push_back(StateOf(span, bytes.data() + (span.FileOffset() - r.first)));
  }
  TRY(menu.Close());
  return states;
}

Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side) {
  std::vector<const MenuFileSpans*> all;
  all.reserve(files.size());
  for (const MenuFileSpans& file : files) all.push_back(&file);
  return ApplySpans(dos, all, side);
}

Status ApplySpans(Dos& dos, const std::vector<const MenuFileSpans*>& files, SpanSide side) {
  FileSystems systems;
  for (const MenuFileSpans* file : files) {
    if (file->spans.empty()) continue;
    if (Status applied = ApplyToFile(dos, *file, side, systems); !applied.ok()) {
      // What was written before the failure is made durable all the same:
      // whatever puts it back next reads it from the disk.
      systems.SyncAll().Ignore();
      return applied;
    }
  }
  return systems.SyncAll();
}

}  // namespace tambriel
