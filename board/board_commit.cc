#include "board/board_commit.h"

#include <set>
#include <utility>

#include "areadata/records.h"
#include "board/undo.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/names.h"
#include "menus/menu_spans.h"

namespace tambriel {

namespace {

constexpr char kRebuiltName[] = "TAMBRIEL.NEW";

Status SyncFolders(Dos& dos, const HostPath& board, const HostPath& target) {
  TRY(dos.SyncDir(board));
  if (target.Parent() != board) TRY(dos.SyncDir(target.Parent()));
  return Status::Ok();
}

// Stage: nothing on the board has changed yet.  The rebuilt file stays
// open, and locked, until it has taken FILECFG.DAT's place: the folder of a
// FILECFG.DAT that is a link may be another board's as well, whose runs
// must not take it for a leftover.
Status Stage(Dos& dos, const Locations& where, const HostPath& target, const RebuildCommit& c,
             ScratchFiles& scratch, bool* journal_made, File* rebuilt) {
  // The rebuilt file keeps the permissions FILECFG.DAT had, for the board's
  // other programs.
  TRY_ASSIGN(const FileInfo old, dos.Stat(target));
  TRY_ASSIGN(*rebuilt, dos.CreateNew(RebuiltPath(target)));
  // Only now is it this run's to remove: a file of that name already
  // there may be another run's.
  scratch.Add(RebuiltPath(target));
  TRY_ASSIGN(const bool busy, rebuilt->Lock(LockRequest::kTryExclusive));
  (void)busy;  // a file just made is nobody else's
  rebuilt->SetMode(old.mode).Ignore();  // one that cannot take them keeps its own
  TRY(rebuilt->WriteAt(c.rebuilt.data(), c.rebuilt.size(), 0));
  // Where a flush of the file system keeps all that was written there, one
  // after the journal stands for the flushes of the rebuilt file, the
  // journal and their folders, each of which waits for the disk.
  const bool apart = target.Parent() != where.board_dir;
  const bool whole = dos.SyncsWholeFileSystem(where.board_dir) &&
                     (!apart || dos.SyncsWholeFileSystem(target.Parent()));
  if (!whole) TRY(rebuilt->Sync());
  // The journal goes to the disk a piece at a time as it is made.
  TRY_ASSIGN(File journal, dos.CreateNew(where.journal));
  *journal_made = true;
  int64_t at = 0;
  const JournalSink write = [&journal, &at](const uint8_t* bytes, size_t n) {
    TRY(journal.WriteAt(bytes, n, at));
    at += static_cast<int64_t>(n);
    return Status::Ok();
  };
  TRY(EncodeJournal(JournalPartsOf(where, c), write));
  if (whole) {
    // Through the rebuilt file, opened before either was written, so that
    // the flush reports the write-back failures of both; and through the
    // journal for the board folder's file system, where FILECFG.DAT lies
    // in a folder apart.
    TRY(rebuilt->SyncFileSystem());
    if (apart) TRY(journal.SyncFileSystem());
    return journal.Close();
  }
  TRY(journal.Sync());
  TRY(journal.Close());
  return SyncFolders(dos, where.board_dir, target);
}

// Commit: from the rename on, the journal is what puts the board back, and
// the commit stands once the journal is gone.  A rebuild's journal becomes
// the undo record in the same step: it holds just what an undo must prove
// and put back.
Status Apply(const CommitServices& run, const HostPath& target, const RebuildCommit& c) {
  Dos& dos = run.dos;
  TRY(dos.Replace(RebuiltPath(target), target));
  run.scratch.Forget(RebuiltPath(target));
  SpanWriter menus(dos, SpanSide::kAfter);
  for (const MenuFilePlan& file : c.menus.files) {
    Status written = menus.Write(file.path, file.spans, file.held.get(), &file.seen);
    if (!written.ok()) {
      menus.Finish().Ignore();
      return written;
    }
  }
  TRY(menus.Finish());
  // The rename must be on the disk before the journal goes, and is: the
  // journal can put either side back until then.  The flush of the menus'
  // file system took it there already when the board file is on it.
  if (!menus.Flushed(c.original_seen.device)) TRY(dos.SyncDir(target.Parent()));
  if (c.undo == UndoRecord::kReplace) return dos.Replace(run.where.journal, run.where.undo);
  return dos.Unlink(run.where.journal);
}

enum class FilecfgState { kOriginal, kRebuilt };

Result<FilecfgState> StateOfFilecfg(Dos& dos, const Locations& where, const HostPath& target,
                                    const Journal& journal) {
  std::vector<uint8_t> bytes;
  TRY(where.filecfg_dat.Named(ReadWholeFile(dos, target, &bytes, kMostBoardFileBytes)));
  if (bytes == journal.original) return FilecfgState::kOriginal;
  if (bytes == journal.rebuilt) return FilecfgState::kRebuilt;
  return where.filecfg_dat.Named(Status::Changed(Op::kRead, target)
                                     .WithDetail("Neither The Areas Before Nor After The Rebuild"));
}

// The journal's menus in the menu folder as it is now.
// Each must be a file of its own: two names that reach one file (names in
// two cases, links, FILECFG.DAT named as a menu) would each be proved on
// their own and then written over one another.  No commit writes such a
// journal, but one could be found.
Result<std::vector<MenuFileSpans>> MenusOf(Dos& dos, const Locations& where,
                                           const Journal& journal, const HostPath& target) {
  if (journal.menus.empty()) return std::vector<MenuFileSpans>();
  if (!where.menu_dir.ok()) return Status(where.menu_dir.lookup);
  // The spans name records of the menus of the folder the commit's run
  // found; another folder's files are no proof of anything.
  if (!SameMenuPath(journal.menu_path, where.menu_folder_name)) {
    return Status::Changed(Op::kRead, where.journal)
        .Named(DosPath("TAMBRIEL.JNL"))
        .WithDetail("MenuPath Is Not What It Was: " + journal.menu_path);
  }
  TRY_ASSIGN(const FileInfo board_file, dos.Stat(target));
  std::set<std::pair<uint64_t, uint64_t>> files_seen = {{board_file.device, board_file.inode}};
  std::vector<MenuFileSpans> files;
  for (const JournalMenu& menu : journal.menus) {
    Result<Located> found = dos.Find(where.menu_dir.host, menu.name, PathUse::kExisting);
    if (!found.ok()) {
      return Status::Changed(Op::kFind, where.menu_dir.host.Join(menu.name))
          .WithDetail("The Menu File Is Missing");
    }
    if (!files_seen.insert({found->info.device, found->info.inode}).second) {
      return Status::Changed(Op::kRead, found->path)
          .WithDetail("The Journal Names This File Twice");
    }
    files.push_back({found->path, menu.spans});
  }
  return files;
}

// Flushes the file system of each of |paths| that |written| did not flush;
// where such a flush would not keep all of it, the file itself.
Status FlushFileSystems(Dos& dos, const std::vector<HostPath>& paths, const SpanWriter& written) {
  std::set<uint64_t> flushed;
  for (const HostPath& path : paths) {
    TRY_ASSIGN(File file, dos.OpenExisting(path, false));
    TRY_ASSIGN(const FileInfo info, file.Info());
    if (!written.Flushed(info.device)) {
      if (!dos.SyncsWholeFileSystem(path)) {
        TRY(file.Sync());
      } else if (flushed.insert(info.device).second) {
        TRY(file.SyncFileSystem());
      }
    }
    TRY(file.Close());
  }
  return Status::Ok();
}

// A file about to be put back must take the write: finding out halfway
// would leave the board half put back.
Status Writable(Dos& dos, const HostPath& path) {
  TRY_ASSIGN(File file, dos.OpenExisting(path, true));
  return file.Close();
}

// A file the commit is about to write must still be the one the run read.
Status StillAsRead(Dos& dos, const HostPath& path, const FileInfo& seen) {
  TRY_ASSIGN(const FileInfo now, dos.Stat(path));
  if (now.Unchanged(seen)) return Status::Ok();
  return Status::Changed(Op::kRead, path)
      .WithDetail("The File Changed While The Rebuild Ran");
}

Status ProveUnchanged(Dos& dos, const Locations& where, const HostPath& target,
                      const RebuildCommit& c) {
  TRY(where.filecfg_dat.Named(StillAsRead(dos, target, c.original_seen)));
  for (const MenuFilePlan& file : c.menus.files) {
    if (!file.spans.empty()) TRY(StillAsRead(dos, file.path, file.seen));
  }
  return Status::Ok();
}

// The menu files the plan kept open are the commit's to close, however it
// ends: one it never wrote is of no more use.
class ClosesHeldMenus {
 public:
  explicit ClosesHeldMenus(const MenuPlan& plan) : plan_(plan) {}
  ClosesHeldMenus(const ClosesHeldMenus&) = delete;
  ClosesHeldMenus& operator=(const ClosesHeldMenus&) = delete;
  ~ClosesHeldMenus() {
    for (const MenuFilePlan& file : plan_.files) {
      if (file.held && file.held->is_open()) file.held->Close().Ignore();
    }
  }

 private:
  const MenuPlan& plan_;
};

}  // namespace

bool SameMenuPath(std::string a, std::string b) {
  for (std::string* p : {&a, &b}) {
    while (p->size() > 1 && (p->back() == '\\' || p->back() == '/') &&
           (*p)[p->size() - 2] != ':') {
      p->pop_back();
    }
  }
  return SameNameIgnoringCase(a, b);
}

Status RemoveIfLeftover(Dos& dos, const HostPath& path) {
  Result<File> file = dos.OpenLockFile(path, false);
  if (!file.ok()) {
    // Gone meanwhile, or a link or folder that is no file of ours.
    return Status::Ok();
  }
  TRY_ASSIGN(const FileInfo info, file->Info());
  if (info.kind != FileKind::kRegular) return Status::Ok();
  TRY_ASSIGN(const bool busy, file->Lock(LockRequest::kTest));
  if (busy) return Status::Ok();
  return dos.Unlink(path);
}

JournalParts JournalPartsOf(const Locations& where, const RebuildCommit& c) {
  JournalParts j;
  j.filecfg_name = where.filecfg_dat.host.BaseName();
  j.original = &c.original;
  j.rebuilt = &c.rebuilt;
  j.menu_path = where.menu_folder_name;
  j.map = &c.map;
  for (const MenuFilePlan& file : c.menus.files) {
    if (!file.spans.empty()) j.menus.push_back({file.name, nullptr, &file.spans});
  }
  return j;
}

Journal JournalOf(const Locations& where, const RebuildCommit& c) {
  const JournalParts parts = JournalPartsOf(where, c);
  Journal j;
  j.filecfg_name = parts.filecfg_name;
  j.original = *parts.original;
  j.rebuilt = *parts.rebuilt;
  j.menu_path = std::string(parts.menu_path);
  j.map = *parts.map;
  for (const JournalParts::Menu& menu : parts.menus) {
    j.menus.push_back({std::string(menu.name), menu.packed->Spans()});
  }
  return j;
}

Result<HostPath> FilecfgTarget(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.filecfg_dat.host));
  if (info.kind != FileKind::kLink) return where.filecfg_dat.host;
  return dos.RealPath(where.filecfg_dat.host);
}

HostPath RebuiltPath(const HostPath& target) { return target.Parent().Join(kRebuiltName); }

Status PutBoardBack(Dos& dos, const Locations& where, const Journal& journal) {
  InterruptHold hold;
  TRY_ASSIGN(const HostPath target, FilecfgTarget(dos, where));
  // Everything is looked at before anything is written.
  TRY_ASSIGN(const FilecfgState filecfg, StateOfFilecfg(dos, where, target, journal));
  TRY_ASSIGN(std::vector<MenuFileSpans> menus, MenusOf(dos, where, journal, target));
  // Only the files the commit wrote are opened again, for writing.
  std::vector<MenuFileSpans> written;
  std::vector<HostPath> found_back;  // the files that hold their before-bytes already
  for (MenuFileSpans& file : menus) {
    TRY_ASSIGN(const std::vector<SpanState> states, ReadSpanStates(dos, file));
    bool to_write = false;
    for (size_t i = 0; i < states.size(); ++i) {
      if (states[i] == SpanState::kChanged) {
        return Status::Changed(Op::kRead, file.path)
            .WithDetail("Record #" + std::to_string(file.spans[i].record));
      }
      to_write = to_write || states[i] == SpanState::kAfter;
    }
    if (to_write) {
      TRY(Writable(dos, file.path));
      written.push_back(std::move(file));
    } else {
      found_back.push_back(file.path);
    }
  }

  if (filecfg == FilecfgState::kRebuilt) {
    TRY_ASSIGN(Replacement old, dos.BeginReplacement(target));
    TRY(old.file().WriteAt(journal.original.data(), journal.original.size(), 0));
    TRY(old.Finish());
    TRY(dos.SyncDir(target.Parent()));
  }
  SpanWriter spans(dos, SpanSide::kBefore);
  for (const MenuFileSpans& file : written) {
    if (Status put = spans.Write(file); !put.ok()) {
      spans.Finish().Ignore();
      return put;
    }
  }
  TRY(spans.Finish());
  // What was found put back already may be so in the cache alone: a
  // put-back cut off before its flush wrote it.  It goes to the disk
  // before the journal that could put it back again.
  TRY(FlushFileSystems(dos, found_back, spans));
  if (filecfg == FilecfgState::kOriginal) TRY(dos.SyncDir(target.Parent()));
  // A rebuilt file that never took FILECFG.DAT's place goes before the
  // journal, should it be this program's and nobody's at work.
  TRY(RemoveIfLeftover(dos, RebuiltPath(target)));
  TRY(dos.Unlink(where.journal));
  return SyncFolders(dos, where.board_dir, target);
}

Result<CommitEnd> CommitRebuild(const CommitServices& run, const RebuildCommit& c) {
  const ClosesHeldMenus closes_held(c.menus);
  TRY_ASSIGN(const bool ours, run.lock.StillOurs());
  if (!ours) return CommitEnd::kLockLost;
  InterruptHold hold;
  Dos& dos = run.dos;
  TRY_ASSIGN(const HostPath target, FilecfgTarget(dos, run.where));
  TRY(ProveUnchanged(dos, run.where, target, c));

  bool journal_made = false;
  File rebuilt;
  if (Status staged = Stage(dos, run.where, target, c, run.scratch, &journal_made, &rebuilt);
      !staged.ok()) {
    // Only a journal of this run's own making is removed.
    if (journal_made) dos.Unlink(run.where.journal).Ignore();
    return staged;  // the ending removes the rebuilt file
  }
  Status applied = Apply(run, target, c);
  rebuilt.Close().Ignore();  // in FILECFG.DAT's place, or gone with the put-back
  if (!applied.ok()) {
    run.scratch.Forget(RebuiltPath(target));
    PutBoardBack(dos, run.where, JournalOf(run.where, c)).Ignore();
    return applied;
  }
  TRY(dos.SyncDir(run.where.board_dir));
  return CommitEnd::kDone;
}

}  // namespace tambriel
