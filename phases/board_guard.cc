#include "phases/board_guard.h"

#include <string>

#include "board/recovery.h"
#include "phases/endings.h"

namespace tambriel {

void LockBoardOrRefuse(Run& run) {
  LockHolder holder;
  if (Check(run.lock.Take(&holder))) return;
  std::string who = "Another TAMBRIEL Run";
  if (holder.pid > 0) {
    who += " (Process " + std::to_string(holder.pid);
    if (!holder.host.empty()) who += " On " + holder.host;
    who += ")";
  }
  Refusal r;
  r.banner = true;
  r.lines = {who + " Is Working On This Board", "Its Lock File Is " + run.lock.path().Shown(),
             "Nothing Has Been Changed: Please Rerun When It Has Finished"};
  Refuse(run.console, r);
}

void RecoverUnfinishedRebuild(Run& run) {
  Result<Recovered> recovered = RecoverBoard(run.dos, run.where);
  if (!recovered.ok()) {
    const Status& why = recovered.status();
    if (!IsRefusal(why)) Check(why);
    Refusal r;
    r.banner = true;
    r.lines = {"An Unfinished Rebuild Cannot Be Undone Safely", FileNamed(why), why.detail(),
               "Nothing Has Been Changed, And The Journal TAMBRIEL.JNL Is Kept"};
    if (why.blamed_setting() == "TAMBRIEL_NODES") {
      // The journal can still put every node back: removing it would leave
      // the node copies it names as the rebuild left them.
      r.lines.push_back("Set TAMBRIEL_NODES As It Was For That Run And Rerun: Do Not Remove");
      r.lines.push_back("TAMBRIEL.JNL, It Puts The Board And Its Node Folders Back");
    } else {
      r.lines.push_back(
          "FILECFG.OLD Holds The Areas From Before The Rebuild: Put Back What Is Needed,");
      r.lines.push_back("Then Remove TAMBRIEL.JNL From The Board Folder And Rerun");
    }
    Refuse(run.console, r);
  }
  switch (recovered->what) {
    case Recovery::kPutBack:
      NoteBoard(run, BoardSoFar::kPutBack);
      if (recovered->maker == ChangeMaker::kUndo) {
        // The board is as the rebuild left it again, and its record is
        // still there: a /U may undo it anew.
        run.console.AddNotice(
            "An Unfinished Undo Was Taken Back: The Board Is As The Last Rebuild Left It");
        break;
      }
      run.rebuild_undone = true;
      run.console.AddNotice(
          "An Unfinished Rebuild Was Undone: FILECFG.DAT And The Menus Are As They Were");
      break;
    case Recovery::kPartialJournal:
      // Within one screen row: the notice must read whole on an 80-column screen.
      run.console.AddNotice(
          "An Unfinished Rebuild Left A Partial Journal: Removed, The Board Is Unchanged");
      break;
    case Recovery::kNothingLeft:
      break;
  }
}

void NoteWaitingRebuild(Run& run) {
  if (Check(RebuildWaiting(run.dos, run.where))) {
    run.console.AddNotice("An Unfinished Rebuild Is Waiting: TAMBRIEL /O, /I, /C Or /U Will Undo It");
  }
}

}  // namespace tambriel
