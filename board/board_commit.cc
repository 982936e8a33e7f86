#include "board/board_commit.h"

#include "board/whole_file.h"
#include "dos/interrupt.h"
#include "menus/menu_error_log.h"
#include "menus/menu_spans.h"

namespace tambriel {

namespace {

// Stage: nothing on the board has changed yet.
Status Stage(Dos& dos, const Locations& where, const RebuildCommit& c, const Journal& journal) {
  TRY(WriteDurableFile(dos, where.rebuilt, c.rebuilt));
  TRY(WriteDurableFile(dos, where.journal, EncodeJournal(journal)));
  return dos.SyncDir(where.board_dir);
}

// Commit: from the rename on, the journal is what puts the board back.
Status Apply(const CommitServices& run, const RebuildCommit& c) {
  Dos& dos = run.dos;
  TRY(dos.Replace(run.where.rebuilt, run.where.filecfg_dat.host));
  run.scratch.Forget(run.where.rebuilt);
  TRY(dos.SyncDir(run.where.board_dir));
  TRY(ApplySpans(dos, c.menus.Changes(), SpanSide::kAfter));
  TRY(ReportMenuProblems(dos, run.console, c.menus, run.where.menus_err, run.contact_line));
  return dos.Unlink(run.where.journal);
}

}  // namespace

Status PutBoardBack(Dos& dos, const Locations& where, const Journal& journal) {
  const HostPath filecfg = where.board_dir.Join(journal.filecfg_name);
  // The rebuilt file may be half written, or still waiting to be renamed.
  dos.Unlink(where.rebuilt).Ignore();
  TRY(WriteDurableFile(dos, where.rebuilt, journal.filecfg));
  TRY(dos.Replace(where.rebuilt, filecfg));
  TRY(dos.SyncDir(where.board_dir));
  TRY(ApplySpans(dos, journal.menus, SpanSide::kBefore));
  TRY(dos.Unlink(where.journal));
  return dos.SyncDir(where.board_dir);
}

Result<CommitOutcome> CommitRebuild(const CommitServices& run, const RebuildCommit& c) {
  CommitOutcome outcome;
  TRY_ASSIGN(bool ours, run.lock.StillOurs(&outcome.holder));
  if (!ours) {
    outcome.end = CommitEnd::kLockLost;
    return outcome;
  }
  InterruptHold hold;
  Dos& dos = run.dos;
  Journal journal;
  journal.filecfg_name = run.where.filecfg_dat.host.BaseName();
  journal.filecfg = c.original;
  journal.menus = c.menus.Changes();

  run.scratch.Add(run.where.rebuilt);
  if (Status staged = Stage(dos, run.where, c, journal); !staged.ok()) {
    dos.Unlink(run.where.journal).Ignore();
    return staged;  // the ending removes the rebuilt file
  }
  if (Status applied = Apply(run, c); !applied.ok()) {
    run.scratch.Forget(run.where.rebuilt);
    PutBoardBack(dos, run.where, journal).Ignore();
    return applied;
  }
  TRY(dos.SyncDir(run.where.board_dir));
  return outcome;
}

}  // namespace tambriel
