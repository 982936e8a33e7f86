#include "menus/renumber_menus.h"

#include <algorithm>

#include "dos/dos.h"
#include "driver/endings.h"
#include "menus/open_menu_file.h"

namespace {

// The records from the first changed one to the last, the unchanged ones
// between them as read, so that one write carries all of a file's changes.
std::pair<const uint8_t*, size_t> ChangedSpan(const MenuFilePlan& file) {
  size_t first = static_cast<size_t>(file.changes.front().record) * kMenuRecordSize;
  size_t end = static_cast<size_t>(file.changes.back().record + 1) * kMenuRecordSize;
  return {file.records.data() + first, end - first};
}

}  // namespace

void WriteMenuChanges(Dos& dos, const MenuPlan& plan) {
  std::vector<const MenuFilePlan*> changed;
  for (const MenuFilePlan& file : plan.files) {
    if (!file.changes.empty()) changed.push_back(&file);
  }
  if (changed.empty()) return;
  // The new FILECFG.DAT is already in place: a rewritten menu that a power
  // cut could still lose would point at the old numbers.  One flush of the
  // file system covers every menu; the folder is held open from before the
  // first write so that the flush reports any write-back failure of them.
  OpenMenuFile folder(dos);
  CheckIo(folder.OpenFolder(HostDirName(changed.front()->host_path)));
  for (const MenuFilePlan* file : changed) {
    auto [span, span_bytes] = ChangedSpan(*file);
    OpenMenuFile menu(dos);
    CheckIo(menu.Open(file->host_path));
    int64_t offset = file->changes.front().record * static_cast<int64_t>(kMenuRecordSize);
    CheckIo(dos.WriteAt(menu.fd(), span, span_bytes, offset));
    CheckIo(menu.Close());
  }
  CheckIo(dos.SyncFileSystemOf(folder.fd()));
  CheckIo(folder.Close());
}
