#include "menus/menu_plan.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "dos/dos_error.h"
#include "dos/names.h"
#include "menus/area_reference.h"
#include "menus/menu_record.h"

namespace tambriel {

namespace {

// What the plan keeps when no one listens: everything, in the file's plan.
class KeepAll : public MenuPlanListener {
 public:
  explicit KeepAll(MenuFilePlan* file) : file_(file) {}
  Status Rewritten(const std::string&, int64_t record, std::string_view before,
                   std::string_view after) override {
    file_->rewrites.push_back({record, std::string(before), std::string(after)});
    return Status::Ok();
  }
  Status Reported(const std::string&, const MenuReport& report) override {
    file_->reports.push_back(report);
    return Status::Ok();
  }

 private:
  MenuFilePlan* file_;
};

using FileIdentity = std::pair<uint64_t, uint64_t>;  // device, inode

// |records| is the buffer every file is read into in turn, and |spans| the
// list every file's spans are made in, to be copied into its plan at their
// size: a list that grew in each plan would be allocated anew many times a
// file.  A file in
// |planned| already, reached by another name, is planned once: its plan
// here is left empty, with |*again| set.  A file with spans is held open
// while |*hold_open| allows, and counted off it.
Result<MenuFilePlan> PlanMenuFile(Dos& dos, const HostPath& path, const std::string& name,
                                  const RenumberContext& context, MenuPlanListener* listener,
                                  std::vector<uint8_t>& records, SpanList& spans,
                                  std::set<FileIdentity>& planned, bool* again,
                                  size_t* hold_open) {
  MenuFilePlan file;
  file.name = name;
  file.path = path;
  KeepAll keep(&file);
  MenuPlanListener& out = listener ? *listener : keep;

  // Write access is asked for even to read: a file that cannot be written
  // must stop the run before anything has changed, not halfway through.
  TRY_ASSIGN(File menu, dos.OpenExisting(path, true));
  if (const FileInfo* info = menu.OpenedInfo()) {
    file.seen = *info;
  } else {
    TRY_ASSIGN(file.seen, menu.Info());
  }
  *again = !planned.insert({file.seen.device, file.seen.inode}).second;
  if (*again) {
    TRY(menu.Close());
    return file;
  }
  const int64_t size = file.seen.size;
  if (size > kMostMenuFileBytes) return TooLarge(path, size, kMostMenuFileBytes);
  // A partial last record is never read, so it is never written either.
  const size_t count = static_cast<size_t>(size) / kMenuRecordSize;
  records.resize(count * kMenuRecordSize);
  if (!records.empty()) {
    size_t got = 0;
    TRY(menu.ReadAt(records.data(), records.size(), 0, &got));
    if (got != records.size()) return Status(doserr::kDiskRead, Op::kRead, path);
  }

  spans.Clear();
  ReferenceOutcome ref;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = records.data() + i * kMenuRecordSize;
    if (!MayHoldReference(record)) continue;
    // What RenumberMenuRecord does, with the change packed straight into
    // the file's spans: most records of a board that change pass here.
    const auto index = static_cast<int64_t>(i);
    RenumberReference(EntryDataText(record), context, ref);
    if (ref.reported) {
      ++file.report_count;
      TRY(out.Reported(name,
                       MenuReport{index, record[kEntryTypeOffset], std::move(ref.logged_text)}));
    }
    if (!ref.rewritten) continue;
    const FieldChange change = ChangeOfField(record, ref.new_text);
    if (change.empty()) continue;
    TRY(out.Rewritten(name, index, EntryDataText(record), ref.new_text));
    spans.Add(index, change.offset(), change.Before(record), change.After(), change.size());
  }
  if (!spans.empty()) file.spans = spans;
  if (!file.spans.empty() && *hold_open > 0) {
    file.held = std::make_shared<File>(std::move(menu));
    --*hold_open;
  } else {
    TRY(menu.Close());
  }
  return file;
}

// Two menu names that differ only in letter case are one name to DOS, and
// to whatever looks a menu up by its name later (the put-back of a commit
// that failed, a recovery, an undo): it could tell neither apart, and the
// board would stay half rebuilt.  Such a folder is refused before anything
// changes.
Status NoNamesDifferingInCase(const HostPath& folder, const std::vector<DirEntry>& entries) {
  std::map<std::string, std::string> seen;  // upper-case name -> the first name
  for (const DirEntry& entry : entries) {
    auto [it, added] = seen.emplace(UpperAscii(entry.name), entry.name);
    if (added) continue;
    return Status(doserr::kAccessDenied, Op::kFind, folder.Join(it->second))
        .WithDetail("Ambiguous Name " + it->first + " In " + folder.str() + ": " + it->second +
                    ", " + entry.name);
  }
  return Status::Ok();
}

}  // namespace

std::vector<MenuFileSpans> MenuPlan::Changes() const {
  std::vector<MenuFileSpans> changes;
  for (const MenuFilePlan& file : files) {
    if (!file.spans.empty()) changes.push_back(file.Changes());
  }
  return changes;
}

Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const RenumberContext& context, const DosPath& folder_dos,
                                     MenuPlanListener* listener, size_t hold_open) {
  // A listing that fails here, after the caller found the folder good,
  // must not pass for a folder without menus: the rebuild would go ahead
  // and leave every menu pointing at the old numbers.
  TRY_ASSIGN(const std::vector<DirEntry> entries, dos.ListEntries(folder, "*.mnu"));
  return PlanMenuRenumbering(dos, folder, entries, context, folder_dos, listener, hold_open);
}

Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const std::vector<DirEntry>& entries,
                                     const RenumberContext& context, const DosPath& folder_dos,
                                     MenuPlanListener* listener, size_t hold_open) {
  MenuPlan plan;
  plan.folder = folder;
  TRY(NoNamesDifferingInCase(folder, entries));
  std::vector<uint8_t> records;
  SpanList spans;
  // A file reached by two names (a link, a second hard link) is renumbered
  // once: twice would write its second spans over its first.
  std::set<FileIdentity> planned;
  for (const DirEntry& entry : entries) {
    const HostPath path = folder.Join(entry.name);
    // Only a regular file can be a menu file.  A folder named X.MNU would
    // stop the run at its open, and reading a FIFO would hang it.  The
    // listing says what most entries are; a link, or an entry it says
    // nothing of, is looked at.
    FileKind kind = entry.kind;
    if (kind == FileKind::kLink || kind == FileKind::kMissing) {
      TRY_ASSIGN(const FileInfo info, dos.Stat(path));
      kind = info.kind;
    }
    if (kind != FileKind::kRegular) continue;
    bool again = false;
    Result<MenuFilePlan> file =
        PlanMenuFile(dos, path, entry.name, context, listener, records, spans, planned,
                     &again, &hold_open);
    if (file.ok() && again) continue;
    if (!file.ok()) {
      Status failure = file.TakeStatus();
      if (!folder_dos.empty()) {
        const std::string& d = folder_dos.str();
        const bool ends = d.back() == '\\' || d.back() == '/' || d.back() == ':';
        failure.Named(DosPath(d + (ends ? "" : "\\") + entry.name));
      }
      return failure;
    }
    plan.files.push_back(std::move(*file));
  }
  return plan;
}

}  // namespace tambriel
