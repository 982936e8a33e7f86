#include "reorg/recovery.h"

#include "dos/interrupt.h"
#include "driver/endings.h"
#include "driver/run_state.h"
#include "reorg/board_commit.h"
#include "reorg/board_lock.h"

void RecoverBoard(RunState& run) {
  BoardFiles files = LocateBoardFiles(run);
  const bool journal_left = HostFileExists(run.dos, files.journal);
  if (!journal_left && !HostFileExists(run.dos, files.rebuilt)) return;

  const bool had_lock = !run.lock_path.empty();
  long holder = 0;
  if (!TakeBoardLock(run, files, &holder)) return;  // that run is mid-commit
  InterruptHold hold;

  if (journal_left) {
    std::vector<uint8_t> bytes;
    CheckIo(ReadWholeFile(run.dos, files.journal, &bytes));
    Journal journal;
    if (DecodeJournal(bytes, &journal)) {
      CheckIo(PutBoardBack(run.dos, files, journal));
      run.console.DeferUntilBanner(
          "An Unfinished Rebuild Was Undone: FILECFG.DAT And The Menus Are As They Were");
    } else {
      // Cut short while it was written: the commit never began.
      CheckIo(run.dos.UnlinkHost(files.journal));
      CheckIo(run.dos.SyncDir(files.dir));
      // Within one screen row: the notice must read whole on an 80-column screen.
      run.console.DeferUntilBanner(
          "An Unfinished Rebuild Left A Partial Journal: Removed, The Board Is Unchanged");
    }
  }
  if (HostFileExists(run.dos, files.rebuilt)) CheckIo(run.dos.UnlinkHost(files.rebuilt));
  if (!had_lock) ReleaseBoardLock(run);
}
