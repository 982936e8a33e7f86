#include "reorg/board_commit.h"

#include <algorithm>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "driver/endings.h"
#include "driver/run_state.h"
#include "reorg/board_lock.h"

namespace {

void Forget(std::vector<std::string>* scratch, const std::string& path) {
  scratch->erase(std::remove(scratch->begin(), scratch->end(), path), scratch->end());
}

int PutMenuRecordsBack(Dos& dos, const JournalMenuFile& file) {
  int fd = -1;
  int err = dos.OpenExisting(file.host_path, true, &fd);
  // A menu file the operator has removed since has nothing left to put back.
  if (err == doserr::kFileNotFound) return 0;
  if (err) return err;
  for (const JournalMenuRecord& r : file.records) {
    err = dos.WriteAt(fd, r.bytes.data(), r.bytes.size(),
                      r.index * static_cast<int64_t>(kMenuRecordSize) + r.offset);
    if (err) break;
  }
  if (err == 0) err = dos.Sync(fd);
  int close_err = dos.Close(fd);
  return err ? err : close_err;
}

}  // namespace

int PutBoardBack(Dos& dos, const BoardFiles& files, const Journal& journal) {
  const std::string filecfg = files.dir + (files.dir == "/" ? "" : "/") + journal.filecfg_name;
  // The rebuilt file may be half written, or still waiting to be renamed.
  dos.UnlinkHost(files.rebuilt);
  if (int err = WriteDurableFile(dos, files.rebuilt, journal.filecfg)) return err;
  if (int err = dos.ReplaceHost(files.rebuilt, filecfg)) return err;
  if (int err = dos.SyncDir(files.dir)) return err;
  for (const JournalMenuFile& file : journal.menus) {
    if (int err = PutMenuRecordsBack(dos, file)) return err;
  }
  if (int err = dos.UnlinkHost(files.journal)) return err;
  return dos.SyncDir(files.dir);
}

void CommitRebuild(RunState& run, const RebuildCommit& c) {
  ConfirmBoardLock(run);
  InterruptHold hold;
  Dos& dos = run.dos;
  const Journal journal = JournalFor(HostBaseName(c.filecfg), c.original, c.menus);

  // Stage: nothing on the board has changed yet.
  run.scratch_files.push_back(c.files.rebuilt);
  try {
    CheckIo(WriteDurableFile(dos, c.files.rebuilt, c.rebuilt));
    CheckIo(WriteDurableFile(dos, c.files.journal, EncodeJournal(journal)));
    CheckIo(dos.SyncDir(c.files.dir));
  } catch (const IoFailure&) {
    dos.UnlinkHost(c.files.journal);
    throw;  // the exit cleanup removes the rebuilt file
  }

  // Commit: from the rename on, the journal is what puts the board back.
  try {
    CheckIo(dos.ReplaceHost(c.files.rebuilt, c.filecfg));
    Forget(&run.scratch_files, c.files.rebuilt);
    CheckIo(dos.SyncDir(c.files.dir));
    WriteMenuChanges(dos, c.menus);
    ReportMenuProblems(dos, run.console, c.menus, run.start_dir, run.contact_line);
    CheckIo(dos.UnlinkHost(c.files.journal));
  } catch (const IoFailure&) {
    Forget(&run.scratch_files, c.files.rebuilt);
    PutBoardBack(dos, c.files, journal);
    throw;
  }
  CheckIo(dos.SyncDir(c.files.dir));
}
