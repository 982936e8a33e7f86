#include "phases/board_guard.h"

#include <string>

#include "board/recovery.h"
#include "phases/endings.h"

namespace tambriel {

void RecoverUnfinishedRebuild(Run& run) {
  switch (Check(RecoverBoard(run.dos, run.where, run.lock))) {
    case Recovery::kUndone:
      run.console.AddNotice(
          "An Unfinished Rebuild Was Undone: FILECFG.DAT And The Menus Are As They Were");
      break;
    case Recovery::kPartialJournal:
      // Within one screen row: the notice must read whole on an 80-column screen.
      run.console.AddNotice(
          "An Unfinished Rebuild Left A Partial Journal: Removed, The Board Is Unchanged");
      break;
    case Recovery::kNothingLeft:
    case Recovery::kHeldByOther:
    case Recovery::kRebuiltRemoved:
      break;
  }
}

void LockBoardOrRefuse(Run& run) {
  long holder = 0;
  if (Check(run.lock.Take(&holder))) return;
  Refusal r;
  r.banner = true;
  r.lines = {"Another TAMBRIEL Run (Process " + std::to_string(holder) + ") Is Working On This Board",
             "Its Lock File Is " + run.lock.path().str(), "Please Rerun When It Has Finished"};
  Refuse(run.console, r);
}

}  // namespace tambriel
