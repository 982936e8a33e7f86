#include "phases/undo_phase.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "areadata/text_file.h"
#include "board/board_commit.h"
#include "board/undo.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/names.h"
#include "menus/menu_record.h"
#include "menus/menu_spans.h"
#include "phases/endings.h"
#include "phases/import_endings.h"
#include "phases/rebuild_report.h"

namespace tambriel {

namespace {

[[noreturn]] void NothingToUndo(Run& run) {
  Refusal r;
  r.lines = {"There Is Nothing To Undo: No Rebuild Left An Undo Record TAMBRIEL.UND",
             "Nothing Has Been Changed"};
  Refuse(run.console, r);
}

// Something has changed since the rebuild: putting its old bytes back now
// would undo more, or other, than the rebuild did.
[[noreturn]] void ChangedSince(Run& run, const Status& why) {
  Refusal r;
  r.lines = {"The Last Rebuild Cannot Be Undone: A File Has Changed Since", FileNamed(why)};
  if (!why.detail().empty()) r.lines.push_back(why.detail());
  r.lines.push_back("Nothing Has Been Changed");
  Refuse(run.console, r);
}

Status NotAsLeft(const HostPath& path, const MenuSpan& span) {
  return Status::Changed(Op::kRead, path)
      .WithDetail("Record #" + std::to_string(span.record) + " Is Not As The Rebuild Left It");
}

// A menu of the undo, with what it is now and what the undo makes of each
// of its entries, or why it does not hold |side| of every span.
Result<MenuFilePlan> MenuToUndo(Run& run, const JournalMenu& menu, SpanState side) {
  const Location& folder = run.where.menu_dir;
  if (!folder.ok()) return Status(folder.lookup);
  Result<Located> found = run.dos.Find(folder.host, menu.name, PathUse::kExisting);
  if (!found.ok()) {
    return Status::Changed(Op::kFind, folder.host.Join(menu.name))
        .WithDetail("The Menu File Is Missing");
  }
  MenuFilePlan plan;
  plan.name = found->path.BaseName();
  plan.path = found->path;
  std::vector<MenuSpan> spans = menu.spans;
  // A menu the undo will write must take the write now, before anything
  // has changed, not halfway through.
  TRY_ASSIGN(File file, run.dos.OpenExisting(found->path, side == SpanState::kAfter));
  if (const FileInfo* opened = file.OpenedInfo()) {
    plan.seen = *opened;
  } else {
    TRY_ASSIGN(plan.seen, file.Info());
  }
  // The records from the first span's to the last's, in one read: the
  // spans are in the order of the file.
  std::vector<uint8_t> records;
  size_t got = 0;
  const int64_t first = spans.empty() ? 0 : spans.front().record;
  if (!spans.empty()) {
    records.resize(static_cast<size_t>(spans.back().record - first + 1) * kMenuRecordSize);
    TRY(file.ReadAt(records.data(), records.size(), first * int64_t{kMenuRecordSize}, &got));
  }
  for (MenuSpan& span : spans) {
    MenuRecord record;
    const size_t at = static_cast<size_t>(span.record - first) * kMenuRecordSize;
    if (at + record.size() > got) return NotAsLeft(found->path, span);
    std::copy_n(records.data() + at, record.size(), record.begin());
    if (StateOf(span, record.data() + span.offset) != side) return NotAsLeft(found->path, span);
    MenuRecord before = record;
    std::copy(span.before.begin(), span.before.end(), before.begin() + span.offset);
    plan.rewrites.push_back({span.record, std::string(EntryDataText(record.data())),
                             std::string(EntryDataText(before.data()))});
    // The undo writes the rebuild's before-bytes over its after-bytes.
    std::swap(span.before, span.after);
  }
  TRY(file.Close());
  plan.spans = SpanList(spans);
  return plan;
}

// Whether every menu of |rebuild| holds what the rebuild found.
bool MenusAsBefore(Run& run, const Journal& rebuild) {
  for (const JournalMenu& menu : rebuild.menus) {
    if (!MenuToUndo(run, menu, SpanState::kBefore).ok()) return false;
  }
  return true;
}

// The board already is as it was before the rebuild: an undo put it back
// and was cut short before it could remove the record.  Only the record
// goes.
void AlreadyUndone(Run& run) {
  Check(RemoveUndoRecord(run.dos, run.where));
  Console& c = run.console;
  c.NewLine();
  c.WriteLine("The Last Rebuild Was Already Undone: FILECFG.DAT And The Menus Are As Before It");
  c.WriteLine("Its Undo Record TAMBRIEL.UND Has Been Removed");
}

// The undo of |rebuild|, once the board is proved to be exactly as the
// rebuild left it; none when it already is as it was before the rebuild.
std::optional<RebuildCommit> PlanUndo(Run& run, const Journal& rebuild) {
  if (!SameNameIgnoringCase(rebuild.filecfg_name, run.where.filecfg_dat.host.BaseName())) {
    ChangedSince(run, Status::Changed(Op::kRead, run.where.undo)
                          .Named(DosPath("TAMBRIEL.UND"))
                          .WithDetail("It Is For Another Board File: " + rebuild.filecfg_name));
  }
  const HostPath target = Check(FilecfgTarget(run.dos, run.where));
  RebuildCommit undo;
  // Looked at as it is read: what the commit later proves unchanged is
  // the file these bytes came from.
  Status read = run.where.filecfg_dat.Named(ReadWholeFile(
      run.dos, target, &undo.original, kMostBoardFileBytes, &undo.original_seen));
  if (!read.ok() && read.error() != doserr::kFileNotFound) Check(read);
  if (read.ok() && undo.original != rebuild.rebuilt && undo.original == rebuild.original &&
      MenusAsBefore(run, rebuild)) {
    return std::nullopt;
  }
  if (!read.ok() || undo.original != rebuild.rebuilt) {
    ChangedSince(run, run.where.filecfg_dat.Named(
                          Status::Changed(Op::kRead, target)
                              .WithDetail("It Does Not Hold The Areas The Rebuild Wrote")));
  }
  if (!rebuild.menus.empty() && !SameMenuPath(rebuild.menu_path, run.where.menu_folder_name)) {
    ChangedSince(run, Status::Changed(Op::kRead, run.where.undo)
                          .Named(DosPath("TAMBRIEL.UND"))
                          .WithDetail("MenuPath Is Not What It Was: " + rebuild.menu_path));
  }
  undo.menus.folder = run.where.menu_dir.host;
  // Each menu a file of its own, and none of them FILECFG.DAT: proved one
  // by one, two names of one file would be written over one another.
  std::set<std::pair<uint64_t, uint64_t>> files = {
      {undo.original_seen.device, undo.original_seen.inode}};
  for (const JournalMenu& menu : rebuild.menus) {
    Result<MenuFilePlan> file = MenuToUndo(run, menu, SpanState::kAfter);
    if (!file.ok()) {
      if (!IsRefusal(file.status())) Check(file.status());
      ChangedSince(run, file.status());
    }
    if (!files.insert({file->seen.device, file->seen.inode}).second) {
      ChangedSince(run, Status::Changed(Op::kRead, file->path)
                            .WithDetail("Another Name Of The Undo Record Is This File Too"));
    }
    undo.menus.files.push_back(std::move(*file));
  }
  undo.rebuilt = rebuild.original;
  undo.map = Inverse(rebuild).map;
  // The record goes last, once the report is in place: an undo cut short
  // before then is finished by the next /U (AlreadyUndone).
  undo.undo = UndoRecord::kKeep;
  return undo;
}

}  // namespace

void UndoPhase(Run& run) {
  Console& c = run.console;
  ShowBanner(c);
  if (run.rebuild_undone) {
    // The rebuild the operator would undo never finished, and putting it
    // back was the undo: the record left is of the rebuild before it.
    c.WriteLine("The Unfinished Rebuild Was Undone Above: Nothing More Has Been Changed");
    return;
  }
  WriteProgressLine(c, " Reading     :  TAMBRIEL.UND");
  std::optional<Journal> rebuild = Check(ReadUndoRecord(run.dos, run.where));
  if (!rebuild) NothingToUndo(run);

  // The board must still be exactly as the rebuild left it.
  std::optional<RebuildCommit> undo = PlanUndo(run, *rebuild);
  if (!undo) {
    AlreadyUndone(run);
    return;
  }
  TextFile report(run.dos, run.where.report);
  Check(WriteRebuildReport(report,
                           ReportOf(undo->map, AreaRecordsOf(rebuild->rebuilt), undo->menus)));

  WriteProgressLine(c, " Restoring   :  FILECFG.DAT");
  WriteProgressLine(c, " Updating Menu Files");
  // A Ctrl-C from here on waits until the undo is done and the screen says so.
  InterruptHold hold;
  const CommitServices services{run.dos, run.where, run.lock, run.scratch};
  if (Check(CommitRebuild(services, *undo)) == CommitEnd::kLockLost) {
    Refuse(c, LockLost(run.lock.path()));
  }
  Check(report.Close());
  Check(RemoveUndoRecord(run.dos, run.where));
  c.NewLine();
  c.WriteLine("The Last Rebuild Has Been Undone: FILECFG.DAT And The Menus Are As Before It");
  c.WriteLine("Do Not Forget To Copy The New FILECFG.DAT To All Node Directories");
}

}  // namespace tambriel
