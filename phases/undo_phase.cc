#include "phases/undo_phase.h"

#include <optional>
#include <utility>

#include "areadata/text_file.h"
#include "board/change_report.h"
#include "board/commit.h"
#include "board/undo.h"
#include "dos/interrupt.h"
#include "phases/endings.h"
#include "phases/import_endings.h"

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

}  // namespace

void UndoPhase(Run& run) {
  Console& c = run.console;
  ShowBanner(c);
  NoteBoard(run, BoardSoFar::kUnchanged);
  if (run.rebuild_undone) {
    // The rebuild the operator would undo never finished, and putting it
    // back was the undo: the record left is of the rebuild before it.
    c.WriteLine("The Unfinished Rebuild Was Undone Above: Nothing More Has Been Changed");
    return;
  }
  WriteProgressLine(c, " Reading     :  TAMBRIEL.UND");
  std::optional<BoardChange> record = Check(ReadUndoRecord(run.dos, run.where));
  if (!record) NothingToUndo(run);

  // The board must still be exactly as the rebuild left it.
  Result<UndoPlan> planned = PlanUndo(run.dos, run.where, *record);
  if (!planned.ok()) {
    if (planned.status().kind() != StatusKind::kChanged) Check(planned.status());
    ChangedSince(run, planned.status());
  }
  if (planned->already_undone) {
    AlreadyUndone(run);
    return;
  }
  BoardChange& undo = planned->change;
  TextFile log(run.dos, run.where.menus_err);
  TextFile report(run.dos, run.where.report);
  ChangeReport writer(report, log, run.contact_line);
  Check(writer.Begin(undo));

  WriteProgressLine(c, " Restoring   :  FILECFG.DAT");
  WriteProgressLine(c, " Updating Menu Files");
  // A Ctrl-C from here on waits until the undo is done and the screen says so.
  InterruptHold hold;
  const CommitServices services{run.dos, run.where, run.lock, run.scratch};
  Result<CommitEnd> done = CommitChange(services, undo, &writer);
  if (!done.ok() && done.status().kind() == StatusKind::kChanged) ChangedSince(run, done.status());
  if (Check(std::move(done)) == CommitEnd::kLockLost) Refuse(c, LockLost(run.lock.path()));
  NoteBoard(run, BoardSoFar::kUndone);
  Check(report.Close());
  // The record goes last, once the report is in place: an undo cut short
  // before then is finished by the next /U (AlreadyUndone).
  Check(RemoveUndoRecord(run.dos, run.where));
  c.NewLine();
  c.WriteLine("The Last Rebuild Has Been Undone: FILECFG.DAT And The Menus Are As Before It");
  c.WriteLine("TAMBRIEL.RPT Lists The Areas And Menu Entries Put Back");
  c.WriteLine(NodesLine(undo.nodes.size()));
}

}  // namespace tambriel
