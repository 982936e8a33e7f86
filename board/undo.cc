#include "board/undo.h"

#include <algorithm>
#include <vector>

#include "areadata/records.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"

namespace tambriel {

Status RemoveUndoRecord(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.undo));
  if (info.kind == FileKind::kMissing) return Status::Ok();
  TRY(dos.Unlink(where.undo));
  return dos.SyncDir(where.board_dir);
}

Result<int64_t> JournalLimit(Dos& dos, const Locations& where) {
  int64_t files = 0, records = 0;
  if (where.menu_dir.ok()) {
    Result<std::vector<std::string>> names = dos.List(where.menu_dir.host, "*.mnu");
    if (names.ok()) {
      for (const std::string& name : *names) {
        Result<FileInfo> info = dos.Stat(where.menu_dir.host.Join(name));
        if (!info.ok() || info->kind != FileKind::kRegular) continue;
        ++files;
        records += std::min(info->size / static_cast<int64_t>(kMenuRecordSize), kMostMenuRecords);
      }
    }
  }
  return MostJournalBytes(files, records);
}

Result<std::optional<Journal>> ReadUndoRecord(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.undo));
  if (info.kind == FileKind::kMissing) return std::optional<Journal>();
  TRY_ASSIGN(const int64_t most, JournalLimit(dos, where));
  std::vector<uint8_t> bytes;
  TRY(std::move(ReadWholeFile(dos, where.undo, &bytes, most).Named(DosPath("TAMBRIEL.UND"))));
  Journal rebuild;
  if (!DecodeJournal(bytes, &rebuild)) {
    return Status::Changed(Op::kRead, where.undo)
        .Named(DosPath("TAMBRIEL.UND"))
        .WithDetail("The Undo Record Is Damaged");
  }
  return std::optional<Journal>(std::move(rebuild));
}

Journal Inverse(const Journal& rebuild) {
  Journal undo = rebuild;
  std::swap(undo.original, undo.rebuilt);
  for (RenumberEntry& e : undo.map) std::swap(e.old_area, e.new_area);
  // In the order of the numbers the undo gives back, as a rebuild's map is
  // in the order of the numbers it gave.
  std::sort(undo.map.begin(), undo.map.end(),
            [](const RenumberEntry& a, const RenumberEntry& b) { return a.new_area < b.new_area; });
  for (JournalMenu& menu : undo.menus) {
    for (MenuSpan& span : menu.spans) std::swap(span.before, span.after);
  }
  return undo;
}

}  // namespace tambriel
