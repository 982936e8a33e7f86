#include "menus/menu_plan.h"

#include <algorithm>

#include "dos/dos_error.h"
#include "menus/menu_record.h"

namespace tambriel {

namespace {

Result<MenuFilePlan> PlanMenuFile(Dos& dos, const HostPath& path, const std::string& name,
                                  const RenumberContext& context) {
  MenuFilePlan file;
  file.name = name;
  file.changes.path = path;

  // Write access is asked for even to read: a file that cannot be written
  // must stop the run before anything has changed, not halfway through.
  TRY_ASSIGN(File menu, dos.OpenExisting(path, true));
  TRY_ASSIGN(file.seen, menu.Info());
  const int64_t size = file.seen.size;
  if (size > kMostMenuFileBytes) return TooLarge(path, size, kMostMenuFileBytes);
  // A partial last record is never read, so it is never written either.
  const size_t count = static_cast<size_t>(size) / kMenuRecordSize;
  std::vector<uint8_t> records(count * kMenuRecordSize);
  if (!records.empty()) {
    size_t got = 0;
    TRY(menu.ReadAt(records.data(), records.size(), 0, &got));
    if (got != records.size()) return Status(doserr::kDiskRead, Op::kRead, path);
  }
  TRY(menu.Close());

  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = records.data() + i * kMenuRecordSize;
    if (!MayHoldReference(record)) continue;
    MenuRecordOutcome outcome = RenumberMenuRecord(record, static_cast<int64_t>(i), context);
    if (outcome.report) file.reports.push_back(std::move(*outcome.report));
    if (outcome.span) {
      MenuRecord after;
      std::copy_n(record, kMenuRecordSize, after.begin());
      std::copy(outcome.span->after.begin(), outcome.span->after.end(),
                after.begin() + outcome.span->offset);
      file.rewrites.push_back({static_cast<int64_t>(i), std::string(EntryDataText(record)),
                               std::string(EntryDataText(after.data()))});
      file.changes.spans.push_back(std::move(*outcome.span));
    }
  }
  return file;
}

}  // namespace

std::vector<MenuFileSpans> MenuPlan::Changes() const {
  std::vector<MenuFileSpans> changes;
  for (const MenuFilePlan& file : files) {
    if (!file.changes.spans.empty()) changes.push_back(file.changes);
  }
  return changes;
}

Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const RenumberContext& context, const DosPath& folder_dos) {
  MenuPlan plan;
  plan.folder = folder;
  // A listing that fails here, after the caller found the folder good,
  // must not pass for a folder without menus: the rebuild would go ahead
  // and leave every menu pointing at the old numbers.
  TRY_ASSIGN(std::vector<std::string> names, dos.List(folder, "*.mnu"));
  for (const std::string& name : names) {
    const HostPath path = folder.Join(name);
    // Only a regular file can be a menu file.  A folder named X.MNU would
    // stop the run at its open, and reading a FIFO would hang it.
    TRY_ASSIGN(FileInfo info, dos.Stat(path));
    if (info.kind != FileKind::kRegular) continue;
    Result<MenuFilePlan> file = PlanMenuFile(dos, path, name, context);
    if (!file.ok()) {
      Status failure = file.TakeStatus();
      if (!folder_dos.empty()) {
        const std::string& d = folder_dos.str();
        const bool ends = d.back() == '\\' || d.back() == '/' || d.back() == ':';
        failure.Named(DosPath(d + (ends ? "" : "\\") + name));
      }
      return failure;
    }
    plan.files.push_back(std::move(*file));
  }
  return plan;
}

}  // namespace tambriel
