#include "menus/menu_plan.h"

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

using FileIdentity = std::pair<uint64_t, uint64_t>;  // device, inode

// |records| is the buffer every file is read into in turn, and |spans| the
// list every file's spans are made in, to be copied into its change at
// their size: a list that grew in each change would be allocated anew many
// times a file.  A file in |planned| already, reached by another name, is
// planned once: |*again| is set and no change is made.  A file with spans
// is held open while |*hold_open| allows, and counted off it.
Result<MenuChange> PlanMenuFile(Dos& dos, const HostPath& path, const std::string& name,
                                const RenumberContext& context, std::vector<uint8_t>& records,
                                SpanList& spans, std::set<FileIdentity>& planned, bool* again,
                                size_t* hold_open) {
  MenuChange file;
  file.name = name;
  file.path = path;

  // Write access is asked for even to read: a file that cannot be written
  // must stop the run before anything has changed, not halfway through.
  TRY_ASSIGN(File menu, dos.OpenNoFollow(path, true));
  file.seen = *menu.OpenedInfo();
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
    RenumberMenuRecord(records.data() + i * kMenuRecordSize, static_cast<int64_t>(i), context,
                       ref, spans, file.reports);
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

// A file of the menu folder by its DOS name, for the messages.
DosPath NameIn(const DosPath& folder, const std::string& name) {
  const std::string& d = folder.str();
  const bool ends = d.back() == '\\' || d.back() == '/' || d.back() == ':';
  return DosPath(d + (ends ? "" : "\\") + name);
}

// Two menu names that differ only in letter case are one name to DOS, and
// to whatever looks a menu up by its name later (the put-back of a commit
// that failed, a recovery, an undo): it could tell neither apart, and the
// board would stay half rebuilt.  Such a folder is refused before anything
// changes.
Status NoNamesDifferingInCase(const HostPath& folder, const DosPath& folder_dos,
                              const std::vector<DirEntry>& entries) {
  std::map<std::string, std::string> seen;  // upper-case name -> the first name
  for (const DirEntry& entry : entries) {
    auto [it, added] = seen.emplace(UpperAscii(entry.name), entry.name);
    if (added) continue;
    Status ambiguous = Status(doserr::kAccessDenied, Op::kFind, folder.Join(it->second))
                           .WithDetail("Ambiguous Name " + it->first + " In " + folder.Shown() +
                                       ": " + it->second + ", " + entry.name);
    if (!folder_dos.empty()) ambiguous.Named(NameIn(folder_dos, it->second));
    return ambiguous;
  }
  return Status::Ok();
}

}  // namespace

bool IsMenuName(std::string_view name) { return WildcardMatch("*.mnu", name); }

Status LinkStaysInRoom(const HostPath& link, const HostPath& target, const MenuLinkRoom& room) {
  for (const HostPath& folder : room.folders) {
    if (target.Parent().Within(folder)) return Status::Ok();
  }
  return std::move(Status::Refused(Op::kOpen, link)
                       .WithDetail("It Is A Link To " + target.Shown() +
                                   ", Outside The Board Folder And The Menu Folder"));
}

Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const std::vector<DirEntry>& entries,
                                     const RenumberContext& context, const MenuLinkRoom& room,
                                     const DosPath& folder_dos, size_t hold_open) {
  MenuPlan plan;
  plan.folder = folder;
  TRY(NoNamesDifferingInCase(folder, folder_dos, entries));
  std::vector<uint8_t> records;
  SpanList spans;
  // A file reached by two names (a link, a second hard link) is renumbered
  // once: twice would write its second spans over its first.
  std::set<FileIdentity> planned;
  for (const DirEntry& entry : entries) {
    if (!IsMenuName(entry.name)) continue;
    HostPath path = folder.Join(entry.name);
    // Only a regular file can be a menu file.  A folder named X.MNU would
    // stop the run at its open, and reading a FIFO would hang it.  The
    // listing says what most entries are; a link, or an entry it says
    // nothing of, is looked at.
    FileKind kind = entry.kind;
    Status failure;
    if (kind == FileKind::kLink || kind == FileKind::kMissing) {
      Result<FileInfo> here = dos.LinkStat(path);
      if (!here.ok()) return here.TakeStatus();
      kind = here->kind;
      if (kind == FileKind::kLink) {
        // A link is planned as the file it leads to, which must lie in
        // the board's folders: the commit writes the file, not the link.
        Result<FileInfo> target_info = dos.Stat(path);
        if (!target_info.ok()) return target_info.TakeStatus();
        kind = target_info->kind;
        if (kind != FileKind::kRegular) continue;
        Result<HostPath> target = dos.RealPath(path);
        if (!target.ok()) return target.TakeStatus();
        failure = LinkStaysInRoom(path, *target, room);
        path = *target;
      }
    }
    if (kind != FileKind::kRegular) continue;
    bool again = false;
    Result<MenuChange> file = failure.ok() ? PlanMenuFile(dos, path, entry.name, context,
                                                          records, spans, planned, &again,
                                                          &hold_open)
                                           : Result<MenuChange>(std::move(failure));
    if (file.ok() && again) {
      plan.names.push_back(entry.name);
      continue;
    }
    if (!file.ok()) {
      Status why = file.TakeStatus();
      if (!folder_dos.empty()) why.Named(NameIn(folder_dos, entry.name));
      return why;
    }
    plan.names.push_back(entry.name);
    plan.report_count += file->reports.size();
    plan.files.push_back(std::move(*file));
  }
  return plan;
}

}  // namespace tambriel
