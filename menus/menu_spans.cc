#include "menus/menu_spans.h"

#include <algorithm>

#include "dos/dos_error.h"

namespace tambriel {

namespace {

Status ApplyToFile(Dos& dos, const MenuFileSpans& file, SpanSide side) {
  Result<File> opened = dos.OpenExisting(file.path, true);
  if (!opened.ok()) {
    if (side == SpanSide::kBefore && opened.status().error() == doserr::kFileNotFound) {
      return Status::Ok();
    }
    return opened.TakeStatus();
  }
  File& menu = *opened;
  int64_t first = file.spans.front().FileOffset();
  int64_t end = first;
  for (const MenuSpan& span : file.spans) {
    first = std::min(first, span.FileOffset());
    end = std::max(end, span.FileEnd());
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(end - first));
  size_t got = 0;
  TRY(menu.ReadAt(bytes.data(), bytes.size(), first, &got));
  if (got != bytes.size()) return Status(doserr::kDiskRead, Op::kRead, file.path);
  for (const MenuSpan& span : file.spans) {
    const std::vector<uint8_t>& put = side == SpanSide::kAfter ? span.after : span.before;
    std::copy(put.begin(), put.end(), bytes.begin() + (span.FileOffset() - first));
  }
  TRY(menu.WriteAt(bytes.data(), bytes.size(), first));
  return menu.Close();
}

}  // namespace

Status ApplySpans(Dos& dos, const std::vector<MenuFileSpans>& files, SpanSide side) {
  std::vector<const MenuFileSpans*> changed;
  for (const MenuFileSpans& file : files) {
    if (!file.spans.empty()) changed.push_back(&file);
  }
  if (changed.empty()) return Status::Ok();
  // One flush of the file system covers every menu; the folder is held
  // open from before the first write so that the flush reports any
  // write-back failure of them.
  TRY_ASSIGN(File folder, dos.OpenFolder(changed.front()->path.Parent()));
  for (const MenuFileSpans* file : changed) TRY(ApplyToFile(dos, *file, side));
  TRY(folder.SyncFileSystem());
  return folder.Close();
}

}  // namespace tambriel
