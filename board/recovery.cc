#include "board/recovery.h"

#include <optional>
#include <vector>

#include "areadata/records.h"
#include "board/change_codec.h"
#include "board/commit.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/undo.h"
#include "board/whole_file.h"
#include "dos/interrupt.h"
#include "dos/names.h"

namespace tambriel {

namespace {

Result<bool> Exists(Dos& dos, const HostPath& path) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(path));
  return info.kind != FileKind::kMissing;
}

// Each temporary file is locked by its writer while it is being written,
// so one that nobody holds a lock on was left by a run that has ended.
// The names come from the listing of the start-up when there was one: a
// second listing of a board folder of many files costs more than the rest
// of a small rebuild.
Status RemoveLeftovers(Dos& dos, const Locations& where) {
  std::vector<std::string> names;
  if (where.board_temporaries) {
    names = *where.board_temporaries;
  } else {
    TRY_ASSIGN(names, dos.List(where.board_dir, "TAMBRIEL.*"));
  }
  for (const std::string& name : names) {
    if (IsOwnTemporary(name)) TRY(RemoveIfLeftover(dos, where.board_dir.Join(name)));
  }
  // A killed run's replacements in the start folder would otherwise stay
  // for good, and take the names the next runs there write under.  They
  // are only in the way: one that cannot be removed stops nothing.
  if (where.start_temporaries) {
    for (const std::string& name : *where.start_temporaries) {
      RemoveIfLeftover(dos, where.start_dir.Join(name)).Ignore();
    }
  }
  return Status::Ok();
}

// A journal that does not decode was cut short while it was written, or
// damaged since.  Its whole is no proof of anything, so it goes only where
// the board file shows that the commit never replaced it: nothing is
// written in place before that.  The fields the commit writes first say
// what FILECFG.DAT held before; where they did not reach the disk either,
// the file is compared with the backup the rebuild made first, and with
// what the undo record says the last rebuild left (an undo's journal).
// A rebuilt file beside FILECFG.DAT proves nothing: the commit exchanges
// the two, and after the exchange the old file has the rebuilt file's name.
Result<Recovery> DropDamagedJournal(Dos& dos, const Locations& where,
                                    const std::vector<uint8_t>& journal) {
  TRY_ASSIGN(const HostPath target, FilecfgTarget(dos, where));
  std::vector<uint8_t> current;
  Status read = ReadWholeFile(dos, target, &current, kMostBoardFileBytes);
  const FileDigest now = DigestOf(current.data(), current.size());
  ChangeMaker maker = ChangeMaker::kRebuild;
  WholeFileChange opening;
  bool unchanged = false;
  if (DecodeOpening(journal, &maker, &opening)) {
    unchanged = read.ok() && now == opening.before_digest;
  } else if (read.ok()) {
    std::vector<uint8_t> backup;
    unchanged = where.filecfg_old.ok() &&
                ReadWholeFile(dos, where.filecfg_old.host, &backup, kMostBoardFileBytes).ok() &&
                current == backup;
    if (!unchanged) {
      Result<std::optional<BoardChange>> record = ReadUndoRecord(dos, where);
      unchanged = record.ok() && record->has_value() && (*record)->filecfg.after_digest == now;
    }
  }
  if (!unchanged) {
    return std::move(Status::Changed(Op::kRead, where.journal)
                         .Named(DosPath("TAMBRIEL.JNL"))
                         .WithDetail("The Journal Is Damaged, And FILECFG.DAT May Have Been "
                                     "Rebuilt"));
  }
  TRY(dos.Unlink(where.journal));
  TRY(dos.SyncDir(where.board_dir));
  return Recovery::kPartialJournal;
}

// The journal is of this board: its board file, and its menu folder.
Status OfThisBoard(const Locations& where, const BoardChange& journal) {
  if (!SameNameIgnoringCase(journal.filecfg.name, where.filecfg_dat.host.BaseName())) {
    return std::move(Status::Changed(Op::kRead, where.journal)
                         .Named(DosPath("TAMBRIEL.JNL"))
                         .WithDetail("The Journal Is For Another Board File: " +
                                     journal.filecfg.name));
  }
  bool spans = false;
  for (const MenuChange& m : journal.menus) spans = spans || !m.spans.empty();
  // The spans name records of the menus of the folder the commit's run
  // found; another folder's files are no proof of anything.
  if (spans && !SameMenuPath(journal.menu_path, where.menu_folder_name)) {
    return std::move(Status::Changed(Op::kRead, where.journal)
                         .Named(DosPath("TAMBRIEL.JNL"))
                         .WithDetail("MenuPath Is Not What It Was: " + journal.menu_path));
  }
  // Its node folders are those TAMBRIEL_NODES names: the recovery writes
  // in no folder the operator has not named a node's.
  return SameNodes(where, journal, where.journal, DosPath("TAMBRIEL.JNL"));
}

}  // namespace

Result<Recovered> RecoverBoard(Dos& dos, const Locations& where) {
  InterruptHold hold;
  TRY_ASSIGN(const bool journal_left, Exists(dos, where.journal));
  Recovered done;
  if (journal_left) {
    TRY_ASSIGN(const int64_t most, JournalLimit(dos, where));
    std::vector<uint8_t> bytes;
    TRY(std::move(ReadWholeFile(dos, where.journal, &bytes, most).Named(DosPath("TAMBRIEL.JNL"))));
    BoardChange journal;
    if (!DecodeJournal(bytes, &journal)) {
      TRY_ASSIGN(done.what, DropDamagedJournal(dos, where, bytes));
    } else {
      TRY(OfThisBoard(where, journal));
      TRY(PutBack(dos, where, journal, FindMenus::kFromBoard));
      done.what = Recovery::kPutBack;
      done.maker = journal.maker;
    }
  }
  TRY(RemoveLeftovers(dos, where));
  // The rebuilt file is looked for by its name as well, beside a linked
  // FILECFG.DAT's target and in the board folder alike: one that a run
  // holding the lock after the start-up's listing left would stand in the
  // way of this run's commit.
  Result<HostPath> target = FilecfgTarget(dos, where);
  if (target.ok()) TRY(RemoveIfLeftover(dos, RebuiltPath(*target)));
  // And beside each node's copy, where a run killed before its journal
  // stood left its rebuilt file.
  for (const NodeFolder& node : where.nodes) {
    if (!node.filecfg.ok()) continue;
    Result<HostPath> copy = dos.RealPath(node.filecfg.host);
    TRY(RemoveIfLeftover(dos, RebuiltPath(copy.ok() ? *copy : node.filecfg.host)));
  }
  return done;
}

Result<bool> RebuildWaiting(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const bool journal_left, Exists(dos, where.journal));
  if (!journal_left) return false;
  LockHolder holder;
  TRY_ASSIGN(const bool busy, BoardLock::HeldByAnother(dos, where.lock, &holder));
  // A run at work may be in the middle of its commit: its journal is its own.
  return !busy;
}

}  // namespace tambriel
