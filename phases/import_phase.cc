#include "phases/import_phase.h"

#include <algorithm>
#include <cstring>

#include "board/change_report.h"
#include "board/commit.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/rebuild_rules.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/open_files.h"
#include "menus/menu_error_log.h"
#include "menus/menu_plan.h"
#include "phases/endings.h"
#include "phases/import_endings.h"

namespace tambriel {

namespace {

constexpr uint8_t kWhite = 15;

// The refusal, then which file it was and why, and that nothing changed.
[[noreturn]] void RefuseOpen(Run& run, Refusal refusal, const Status& why) {
  for (std::string& line : WhyLines(why)) refusal.lines.push_back(std::move(line));
  refusal.lines.push_back("Nothing Has Been Changed");
  Refuse(run.console, refusal);
}

void OpenInputs(Run& run, ImportFiles& files) {
  if (Status opened = files.dat.OpenExisting(kAreaRecordSize, run.access_mode); !opened.ok()) {
    RefuseOpen(run, MissingFilecfg(), opened);
  }
  // An editor on this host may have ended the lines of the operator's edit
  // with LF alone.  The index a compress wrote itself has CR LF ends, and
  // a name of the board file may hold an LF byte of its own.
  if (!run.flags.compress) files.idx.LfEndsLines();
  if (Status read = files.idx.OpenRead(kMostIndexBytes); !read.ok()) {
    if (IsRefusal(read)) Check(read);
    RefuseOpen(run, MissingWorkFiles(), read);
  }
  if (Status opened = files.tmp.OpenExisting(kAreaRecordSize, run.access_mode); !opened.ok()) {
    RefuseOpen(run, MissingWorkFiles(), opened);
  }
}

std::vector<std::string> ReadLines(TextFile& index) {
  std::vector<std::string> lines;
  while (!index.Eof()) {
    lines.push_back(index.ReadString(kNameCapacity));
    index.SkipRestOfLine();
  }
  return lines;
}

// The menu folder must be there and listable before anything changes.
// Its listing is the one the menus are planned from.
std::vector<DirEntry> CheckMenuFolder(Run& run) {
  const Location& menus = run.where.menu_dir;
  if (!menus.ok()) Refuse(run.console, BadMenuPath(menus, menus.lookup));
  Result<std::vector<DirEntry>> listed = run.dos.ListEntries(menus.host, "*.mnu");
  if (!listed.ok()) Refuse(run.console, BadMenuPath(menus, listed.status()));
  return std::move(*listed);
}

void CheckCount(Run& run, ImportFiles& files, const Placement& placed) {
  Check(files.count.OpenRead(kMostCountFileBytes));
  int32_t value = 0;
  Check(files.count.ReadInteger(&value));
  files.count.SkipRestOfLine();
  if (!CountAgrees(placed, value)) {
    RestoreAfterCountMismatch(run, files, placed.count, static_cast<int16_t>(value));
  }
  Check(files.count.Close());
}

// What a good import does to the start folder once its commit stands must
// be possible before it: the work files are removed then.
void CheckWorkFilesRemovable(Run& run) {
  const Locations& where = run.where;
  Check(where.filecfg_idx.Named(run.dos.CheckDeletable(where.filecfg_idx.host)));
  Check(where.filecfg_tmp.Named(run.dos.CheckDeletable(where.filecfg_tmp.host)));
  Check(where.count_file.Named(run.dos.CheckDeletable(where.count_file.host)));
}

// Whether the commit of |change| flushes the file system the log and the
// report are written on: it flushes that of every menu it writes, where
// such a flush keeps all of it.
bool FlushedByCommit(Run& run, const BoardChange& change) {
  if (!run.dos.SyncsWholeFileSystem(run.where.start_dir)) return false;
  Result<FileInfo> work = run.dos.Stat(run.where.start_dir);
  if (!work.ok()) return false;
  for (const MenuChange& m : change.menus) {
    if (!m.spans.empty() && m.seen.device == work->device) return true;
  }
  return false;
}

// One read of each file.  A board file without area 200, or a work copy
// without a first record, fails as the read of that record would; a work
// copy that is not the board file as it is now was exported from another.
RebuildInput ReadInputs(Run& run, ImportFiles& files, WholeFileChange& filecfg) {
  filecfg.seen = Check(files.dat.Info());
  Check(files.dat.ReadRaw(&filecfg.before, kMostBoardFileBytes));
  const std::vector<uint8_t>& original = filecfg.before;
  const size_t whole = original.size() / kAreaRecordSize * kAreaRecordSize;
  const Status short_read = run.where.filecfg_dat.Named(Status(doserr::kDiskRead, Op::kRead));
  if (whole < kBoardAreas * kAreaRecordSize) Check(short_read);
  RebuildInput input;
  std::copy_n(original.begin() + static_cast<long>(199 * kAreaRecordSize), kAreaRecordSize,
              input.area200.bytes.begin());

  Check(files.tmp.ReadAll(&input.work, kMostBoardFileBytes));
  if (input.work.empty()) {
    Check(run.where.filecfg_tmp.Named(Status(doserr::kDiskRead, Op::kRead)));
  }
  static_assert(sizeof(AreaRecord) == kAreaRecordSize);
  if (input.work.size() * kAreaRecordSize != whole ||
      std::memcmp(input.work.data(), original.data(), whole) != 0) {
    Refuse(run.console, StaleExport(WorkCopyEdited(run, original)));
  }
  return input;
}

// The index lines placed, with the screen's "Working..." and the look-ups;
// a line that names no area, or more areas than a board holds, end here.
Placement Place(Run& run, ImportFiles& files, RebuildInput& input) {
  Console& c = run.console;
  c.MoveCursor(1, 10);
  c.Write("Working...");
  input.lines = ReadLines(files.idx);
  Placement placed = PlaceAreas(input);
  // Every look-up ends on a cleared row 9.
  for (int i = 0; i < placed.lookups; ++i) {
    c.MoveCursor(1, 9);
    c.ClearToEndOfLine();
  }
  if (placed.outcome == Placing::kMissingName) {
    RestoreAfterMissingName(run, files, placed.missing_line, placed.named_twice);
  }
  if (placed.outcome == Placing::kTooManyAreas) Refuse(c, TooManyAreas(placed.too_many_named));
  return placed;
}

void RemoveWorkFiles(Run& run, ImportFiles& files) {
  Check(files.idx.Close());
  Check(files.tmp.Close());
  if (!run.flags.compress) Check(files.count.Delete());
  Check(files.idx.Delete());
  Check(files.tmp.Delete());
  run.scratch.Forget(run.where.filecfg_idx.host);
  run.scratch.Forget(run.where.filecfg_tmp.host);
}

// The commit, then what follows it once it stands: the log and the report
// in place, the reports on the screen, the work files gone.
void CommitAndFinish(Run& run, ImportFiles& files, BoardChange& change, ChangeReport& writer,
                     TextFile& log, TextFile& report) {
  Console& c = run.console;
  c.NewLine();
  WriteProgressLine(c, " Updating Menu Files");
  // A Ctrl-C from here on waits until the rebuild is done and the screen
  // says so.
  InterruptHold hold;
  // A compress made its work files itself, moments ago, and has read them
  // whole: nothing needs them again, whatever becomes of the commit (a
  // compress that is put back makes them anew when it is run again).  Gone
  // before the commit, they are not written out by its flush, which would
  // take as long as the board file again.  An import's work files are the
  // operator's, and stay until its commit stands.
  if (run.flags.compress) RemoveWorkFiles(run, files);
  const CommitServices services{run.dos, run.where, run.lock, run.scratch};
  if (Check(CommitChange(services, change, &writer)) == CommitEnd::kLockLost) {
    Refuse(c, LockLost(run.lock.path()));
  }
  NoteBoard(run, BoardSoFar::kRebuilt);
  if (log.is_open()) Check(log.Close());
  Check(report.Close());
  ShowMenuReports(c, change.report_count());

  c.NewLine();
  c.WriteLine("TAMBRIEL.RPT Lists The Areas And Menu Entries That Moved");
  c.WriteLine(NodesLine(change.nodes.size()));
  if (!run.flags.compress) RemoveWorkFiles(run, files);
}

}  // namespace

void ImportPhase(Run& run) {
  Console& c = run.console;
  ShowBanner(c);
  NoteBoard(run, BoardSoFar::kUnchanged);

  ImportFiles files(run.dos, run.where);
  OpenInputs(run, files);
  WriteProgressLine(c, " Re-Creating :  FILECFG.DAT");
  WriteProgressLine(c, " Reading     :  FILECFG.IDX");
  WriteProgressLine(c, " Searching   :  FILECFG.TMP");

  BoardChange change;
  change.maker = ChangeMaker::kRebuild;
  WholeFileChange& filecfg = change.filecfg;
  RebuildInput input = ReadInputs(run, files, filecfg);
  // Every node's copy must be the board's file as read, and take the new
  // one with it.
  change.nodes = Check(PlanNodeCopies(run.dos, run.where, filecfg.before));
  const std::vector<DirEntry> menu_files = CheckMenuFolder(run);
  Placement placed = Place(run, files, input);

  c.SetTextColor(kWhite);
  c.MoveCursor(1, 10);
  c.Write("Writing Out Blank Records Until 200 Records.");
  Check(files.dat.Close());

  if (!run.flags.compress) CheckCount(run, files, placed);
  if (const std::optional<size_t> lost = FirstNamedAreaUnplaced(placed, input.work)) {
    RestoreAfterUnplacedArea(run, files, input.work[*lost].Name().str());
  }

  const RenumberContext context = RenumberContextFor(placed, input.work);
  // Each menu file to be rewritten stays open from its read to its write.
  MenuPlan plan = Check(PlanMenuRenumbering(run.dos, run.where.menu_dir.host, menu_files, context,
                                            MenuRoom(run.dos, run.where), run.where.menu_dir.dos,
                                            FilesToHoldOpen()));
  filecfg.name = run.where.filecfg_dat.host.BaseName();
  filecfg.target = Check(FilecfgTarget(run.dos, run.where));
  filecfg.after = std::move(placed.rebuilt);
  change.menu_path = run.where.menu_folder_name;
  change.map = placed.map;
  change.menus = std::move(plan.files);
  change.menu_names = std::move(plan.names);
  // The log and the report of this rebuild are written beside the old
  // ones as the commit proves the change, and take their places once it
  // stands.
  TextFile log(run.dos, run.where.menus_err);
  TextFile report(run.dos, run.where.report);
  ChangeReport writer(report, log, run.contact_line);
  if (FlushedByCommit(run, change)) writer.FlushedByCommit();
  Check(writer.Begin(change));
  if (!run.flags.compress) CheckWorkFilesRemovable(run);

  CommitAndFinish(run, files, change, writer, log, report);
}

}  // namespace tambriel
