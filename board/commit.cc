#include "board/commit.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "board/change_codec.h"
#include "board/flusher.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/self_check.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/names.h"
#include "menus/menu_record.h"

namespace tambriel {

namespace {

constexpr char kRebuiltName[] = "TAMBRIEL.NEW";

// The bytes of a menu file from its first span to the end of its last:
// the one range a commit writes.
struct Range {
  int64_t first = 0;
  int64_t end = 0;
  size_t size() const { return static_cast<size_t>(end - first); }
};

Range RangeOf(const SpanList& spans) {
  return {spans.front().FileOffset(), spans.back().FileEnd()};
}

// The menu files the plan kept open are the commit's to close, however it
// ends: one it never wrote is of no more use.
class ClosesHeldMenus {
 public:
  explicit ClosesHeldMenus(const BoardChange& change) : change_(change) {}
  ClosesHeldMenus(const ClosesHeldMenus&) = delete;
  ClosesHeldMenus& operator=(const ClosesHeldMenus&) = delete;
  ~ClosesHeldMenus() {
    for (const MenuChange& m : change_.menus) {
      if (m.held && m.held->is_open()) m.held->Close().Ignore();
    }
  }

 private:
  const BoardChange& change_;
};

// Takes |digest| of |bytes| when the change does not hold it yet, and
// proves it where it does: an undo knows what each file must hold.
Status TakeDigest(FileDigest* digest, const uint8_t* bytes, size_t n, const HostPath& path,
                  const char* side) {
  const FileDigest got = DigestOf(bytes, n);
  if (!digest->taken()) {
    *digest = got;
    return Status::Ok();
  }
  if (got == *digest) return Status::Ok();
  return std::move(Status::Changed(Op::kRead, path)
                       .WithDetail(std::string("It Does Not Hold What It Held ") + side));
}

// The file a menu of the change is written through: the one the plan
// kept open, or the file the path names, opened now without following a
// link.
Result<File> OpenMenu(Dos& dos, MenuChange& m) {
  if (m.held && m.held->is_open()) {
    File file = std::move(*m.held);
    return file;
  }
  return dos.OpenNoFollow(m.path, !m.spans.empty());
}

// A menu that is a link names the file it led to when the change was made.
Status LinkStillLeadsThere(Dos& dos, const HostPath& folder, const MenuChange& m) {
  const HostPath named = folder.Join(m.name);
  if (named == m.path) return Status::Ok();
  TRY_ASSIGN(const HostPath now, dos.RealPath(named));
  if (now == m.path) return Status::Ok();
  return std::move(Status::Changed(Op::kFind, named)
                       .WithDetail("The Link Leads Elsewhere Than When It Was Read: " + now.Shown()));
}

// The proof of one menu file, through |file|: the file read, unchanged,
// each span holding its before-bytes, both digests, the self-check, and
// room on the disk for the range the commit writes.
Status ProveMenu(Dos& dos, const HostPath& folder, MenuChange& m, File& file,
                 const SelfCheck& check, ChangeWatcher* watcher, std::vector<uint8_t>& before,
                 std::vector<uint8_t>& after) {
  TRY(LinkStillLeadsThere(dos, folder, m));
  TRY(StillAsPlanned(dos, file, m.path, m.seen));
  const int64_t size = m.seen.size;
  if (size > kMostMenuFileBytes) return TooLarge(m.path, size, kMostMenuFileBytes);
  before.resize(static_cast<size_t>(size));
  size_t got = 0;
  TRY(file.ReadAt(before.data(), before.size(), 0, &got));
  if (got != before.size()) {
    return std::move(
        Status::Changed(Op::kRead, m.path).WithDetail("The File Is Shorter Than When It Was Read"));
  }
  const size_t records = before.size() / kMenuRecordSize;
  after = before;
  for (const SpanView& s : m.spans) {
    if (s.FileEnd() > static_cast<int64_t>(records * kMenuRecordSize) ||
        std::memcmp(before.data() + s.FileOffset(), s.before, s.size) != 0) {
      return std::move(Status::Changed(Op::kRead, m.path)
                           .WithDetail("Record #" + std::to_string(s.record) +
                                       " Is Not As It Was Read"));
    }
    std::memcpy(after.data() + s.FileOffset(), s.after, s.size);
  }
  if (m.before.taken() || m.spans.empty()) {
    TRY(TakeDigest(&m.before, before.data(), before.size(), m.path, "Before"));
  }
  if (m.spans.empty()) {
    m.after = m.before;
  } else {
    TRY(TakeDigest(&m.after, after.data(), after.size(), m.path, "After"));
  }
  if (!dos.disk().TimesShowEveryWrite()) m.proved = DigestOf(before.data(), before.size());
  TRY(check.Menu(m, before.data(), after.data(), records));
  if (watcher) {
    for (const SpanView& s : m.spans) {
      const int64_t at = s.record * static_cast<int64_t>(kMenuRecordSize);
      TRY(watcher->Rewritten(m, s.record, EntryDataText(before.data() + at),
                             EntryDataText(after.data() + at)));
    }
  }
  if (m.spans.empty()) return Status::Ok();
  // A hole in the range would need new room on the disk at the write, and
  // again to put it back: a full disk must show before the journal does.
  const Range r = RangeOf(m.spans);
  TRY_ASSIGN(const int64_t hole, file.NextHole(r.first));
  if (hole >= r.end) return Status::Ok();
  Status room = file.Allocate(r.first, static_cast<int64_t>(r.size()));
  if (!room.ok() && room.host_errno() != EOPNOTSUPP) return room;
  if (!room.ok()) {
    // Where the file system cannot give room alone, the bytes as they are
    // written back take it.
    TRY(file.WriteAt(before.data() + r.first, r.size(), r.first));
  }
  // Giving room counts as a write to the file: what it is now is what the
  // commit proves again at its write, once the bytes are seen unchanged.
  TRY_ASSIGN(const FileInfo now, file.Info());
  std::vector<uint8_t> again(r.size());
  TRY(file.ReadAt(again.data(), again.size(), r.first, &got));
  if (got != again.size() || std::memcmp(again.data(), before.data() + r.first, r.size()) != 0 ||
      !now.SameFile(m.seen)) {
    return std::move(Status::Changed(Op::kWrite, m.path)
                         .WithDetail("Another Program Wrote The File While The Run Was At Work"));
  }
  m.seen = now;
  return Status::Ok();
}

// The proof, before anything is written.  |files| are the menus to be
// written that stay open for their writes.
Status Prove(const CommitServices& run, BoardChange& c, ChangeWatcher* watcher,
             std::vector<File>* files) {
  Dos& dos = run.dos;
  WholeFileChange& f = c.filecfg;
  TRY_ASSIGN(const HostPath target, FilecfgTarget(dos, run.where));
  if (target != f.target) {
    return std::move(Status::Changed(Op::kFind, run.where.filecfg_dat.host)
                         .Named(run.where.filecfg_dat.dos)
                         .WithDetail("It Leads Elsewhere Than When It Was Read: " + target.Shown()));
  }
  TRY_ASSIGN(const FileInfo now, dos.LinkStat(target));
  if (now.kind != FileKind::kRegular || !now.Unchanged(f.seen)) {
    return std::move(Status::Changed(Op::kRead, target)
                         .Named(run.where.filecfg_dat.dos)
                         .WithDetail("The File Changed While The Rebuild Ran"));
  }
  TRY(run.where.filecfg_dat.Named(
      TakeDigest(&f.before_digest, f.before.data(), f.before.size(), target, "Before")));
  TRY(TakeDigest(&f.after_digest, f.after.data(), f.after.size(), target, "After"));

  DistinctFiles files_of_change;
  TRY(files_of_change.Add(f.seen, target));
  // Each node's copy, found from its folder as FILECFG.DAT is, is the file
  // read, unchanged, and holds what the board's file holds.
  for (const NodeCopy& n : c.nodes) {
    const NodeFolder* node = NodeNamed(run.where, n.folder);
    if (node == nullptr || !node->filecfg.ok()) {
      return std::move(Status::Changed(Op::kFind, n.target)
                           .WithDetail("Node Folder " + n.folder + " Is Not What It Was"));
    }
    TRY_ASSIGN(const HostPath now_target, NodeCopyTarget(dos, *node));
    if (now_target != n.target) {
      return std::move(Status::Changed(Op::kFind, node->filecfg.host)
                           .Named(node->filecfg.dos)
                           .WithDetail("It Leads Elsewhere Than When It Was Read: " +
                                       now_target.Shown()));
    }
    std::vector<uint8_t> bytes;
    FileInfo seen;
    TRY(std::move(
        ReadWholeFile(dos, n.target, &bytes, kMostBoardFileBytes, &seen).Named(node->filecfg.dos)));
    if (!seen.Unchanged(n.seen) || bytes != f.before) {
      return std::move(Status::Changed(Op::kRead, n.target)
                           .Named(node->filecfg.dos)
                           .WithDetail("The File Changed While The Rebuild Ran"));
    }
    TRY(files_of_change.Add(n.seen, n.target));
  }
  for (const MenuChange& m : c.menus) TRY(files_of_change.Add(m.seen, m.path));

  const SelfCheck check(f.before, f.after);
  std::vector<uint8_t> before, after;
  files->clear();
  files->resize(c.menus.size());
  for (size_t i = 0; i < c.menus.size(); ++i) {
    MenuChange& m = c.menus[i];
    const bool was_held = m.held && m.held->is_open();
    TRY_ASSIGN(File file, OpenMenu(dos, m));
    TRY(ProveMenu(dos, run.where.menu_dir.host, m, file, check, watcher, before, after));
    // Held files stay open for their writes; the others are opened again
    // then, so that a board of thousands of menus never holds them all.
    if (was_held && !m.spans.empty()) {
      (*files)[i] = std::move(file);
    } else {
      TRY(file.Close());
    }
  }
  if (watcher) TRY(watcher->Proved(c));
  return Status::Ok();
}

Status SyncFolders(Dos& dos, const HostPath& board, const HostPath& target) {
  TRY(dos.SyncDir(board));
  if (target.Parent() != board) TRY(dos.SyncDir(target.Parent()));
  return Status::Ok();
}

// A file the change replaces whole: FILECFG.DAT, or a node's copy of it.
// Every one holds FILECFG.DAT's bytes before the change and is given its
// bytes after it.
struct WholeFile {
  const HostPath* target;
  const FileInfo* seen;
  DosPath dos;  // for the messages
};

std::vector<WholeFile> WholeFilesOf(const BoardChange& c, const Locations& where) {
  std::vector<WholeFile> files = {{&c.filecfg.target, &c.filecfg.seen, where.filecfg_dat.dos}};
  for (const NodeCopy& n : c.nodes) {
    const NodeFolder* node = NodeNamed(where, n.folder);
    files.push_back({&n.target, &n.seen, node ? node->filecfg.dos : DosPath(n.folder)});
  }
  return files;
}

// What the stage left for the steps after it.
struct Staged {
  // TAMBRIEL.NEW beside each whole file, held (and locked) until the
  // change stands: FILECFG.DAT's first.
  std::vector<File> rebuilt;
  std::vector<FileInfo> rebuilt_info;
  File journal;  // TAMBRIEL.JNL, cut back to the undo record at the end
  int64_t first_part = 0;
  bool journal_made = false;
};

// How each whole file came out of the placing: the old file kept beside
// it as TAMBRIEL.NEW, or a save by another program in its place, which
// the put-back leaves as it is.
struct Placed {
  bool old_kept = false;
  bool saved = false;
};

// A name of this program's in the board's folders that is not one of its
// files (a FIFO, a device, a link) is in the way, and is named.
Status InTheWay(Dos& dos, const HostPath& path, const Status& failure) {
  Result<FileInfo> there = dos.LinkStat(path);
  if (!there.ok() || there->kind == FileKind::kRegular || there->kind == FileKind::kMissing) {
    return failure;
  }
  return std::move(Status::Refused(Op::kCreate, path)
                       .WithDetail("The Name Is Taken By Something That Is Not A File Of This "
                                   "Program's: Please Remove It"));
}

// The new bytes written whole as TAMBRIEL.NEW beside |file|, with its
// permissions.  Only once it is made is it this run's to remove: a file of
// that name already there may be another run's.
Status StageRebuilt(const CommitServices& run, const BoardChange& c, const WholeFile& file,
                    Staged* out) {
  Dos& dos = run.dos;
  const HostPath rebuilt_path = RebuiltPath(*file.target);
  Result<File> made = dos.CreateNew(rebuilt_path);
  if (!made.ok()) return InTheWay(dos, rebuilt_path, made.TakeStatus().AtHost(rebuilt_path));
  out->rebuilt.push_back(std::move(*made));
  File& rebuilt = out->rebuilt.back();
  run.scratch.Add(rebuilt_path);
  TRY_ASSIGN(const bool busy, rebuilt.Lock(LockRequest::kTryExclusive));
  (void)busy;  // a file just made is nobody else's
  // The rebuilt file keeps the permissions FILECFG.DAT had, for the
  // board's other programs; one that cannot take them keeps its own.
  rebuilt.SetMode(file.seen->mode).Ignore();
  TRY(rebuilt.WriteAt(c.filecfg.after.data(), c.filecfg.after.size(), 0));
  TRY_ASSIGN(const FileInfo info, rebuilt.Info());
  out->rebuilt_info.push_back(info);
  return Status::Ok();
}

// Nothing on the board has changed yet.  Each rebuilt file stays open, and
// locked, until it has taken its whole file's place: the folder of a
// FILECFG.DAT that is a link may be another board's as well, whose runs
// must not take it for a leftover.
Status Stage(const CommitServices& run, const BoardChange& c, Staged* out) {
  Dos& dos = run.dos;
  const Locations& where = run.where;
  const HostPath& target = c.filecfg.target;
  const std::vector<WholeFile> wholes = WholeFilesOf(c, where);
  for (const WholeFile& file : wholes) TRY(StageRebuilt(run, c, file, out));
  // Where a flush of the file system keeps all that was written there, one
  // after the journal stands for the flushes of the rebuilt file, the
  // journal and their folders, each of which waits for the disk.
  const bool apart = target.Parent() != where.board_dir;
  const bool whole = dos.SyncsWholeFileSystem(where.board_dir) &&
                     (!apart || dos.SyncsWholeFileSystem(target.Parent()));
  if (!whole) TRY(out->rebuilt[0].Sync());
  // A node's rebuilt file is flushed with the board's when it is on their
  // file system, else through a flush of its own file system where that
  // keeps all of it, else by itself.
  std::set<uint64_t> flushed;
  std::vector<size_t> node_flushes;
  for (size_t i = 1; i < wholes.size(); ++i) {
    const HostPath folder = wholes[i].target->Parent();
    if (dos.SyncsWholeFileSystem(folder)) {
      node_flushes.push_back(i);
    } else {
      TRY(out->rebuilt[i].Sync());
      TRY(dos.SyncDir(folder));
    }
  }
  // The journal goes to the disk a piece at a time as it is made.
  Result<File> journal = dos.CreateNew(where.journal);
  if (!journal.ok()) return InTheWay(dos, where.journal, journal.TakeStatus());
  out->journal = std::move(*journal);
  out->journal_made = true;
  int64_t at = 0;
  File& jnl = out->journal;
  const ChangeSink write = [&jnl, &at](const uint8_t* bytes, size_t n) {
    TRY(jnl.WriteAt(bytes, n, at));
    at += static_cast<int64_t>(n);
    return Status::Ok();
  };
  TRY(EncodeChange(c, write, &out->first_part));
  if (whole) {
    // Through the rebuilt file, opened before either was written, so that
    // the flush reports the write-back failures of both; and through the
    // journal for the board folder's file system, where FILECFG.DAT lies
    // in a folder apart.
    TRY(out->rebuilt[0].SyncFileSystem());
    flushed.insert(out->rebuilt_info[0].device);
    if (apart) {
      TRY(out->journal.SyncFileSystem());
      TRY_ASSIGN(const FileInfo journal_info, out->journal.Info());
      flushed.insert(journal_info.device);
    }
  } else {
    TRY(out->journal.Sync());
    TRY(SyncFolders(dos, where.board_dir, target));
  }
  for (size_t i : node_flushes) {
    if (!flushed.insert(out->rebuilt_info[i].device).second) continue;
    TRY(out->rebuilt[i].SyncFileSystem());
  }
  return Status::Ok();
}

// Whether the file now at |path| is the whole file as the change read it:
// the same file, the same size, not written since, the same bytes.  Its
// change time moves with every rename, its own among them.
Result<bool> IsAsRead(Dos& dos, const HostPath& path, const FileInfo& seen,
                      const std::vector<uint8_t>& before) {
  TRY_ASSIGN(const FileInfo now, dos.LinkStat(path));
  if (now.kind != FileKind::kRegular || !now.SameFile(seen) || now.size != seen.size ||
      now.modified_ns != seen.modified_ns) {
    return false;
  }
  std::vector<uint8_t> bytes;
  TRY(ReadWholeFile(dos, path, &bytes, kMostBoardFileBytes));
  return bytes == before;
}

Status SavedMeanwhile(const HostPath& target, const DosPath& dos_name) {
  return std::move(Status::Changed(Op::kRename, target)
                       .Named(dos_name)
                       .WithDetail("Another Program Saved It While The Rebuild Ran: "
                                   "That Save Is Kept"));
}

// Puts the new file in place of whole file |i|.  Where the file system
// can, the new file and the old are exchanged in one step, and the file
// exchanged out must be the one read: a save by another program that came
// just before is exchanged back and kept.  Elsewhere the old file is
// proved just before the new one is renamed over it.  The first whole file
// is FILECFG.DAT: a save there ends the commit with nothing changed.  A
// save in a node's copy, placed after it, is left as it is, and the rest
// is put back.
Status PlaceWholeFile(const CommitServices& run, const BoardChange& c, size_t i,
                      const WholeFile& file, Staged& staged, Placed* placed) {
  Dos& dos = run.dos;
  const HostPath& target = *file.target;
  const HostPath rebuilt = RebuiltPath(target);
  *placed = Placed{};
  auto saved_meanwhile = [&]() -> Status {
    if (i > 0) {
      placed->saved = true;
      return SavedMeanwhile(target, file.dos);
    }
    // Nothing was written: the save stays in place, the rebuilt files go,
    // and so does the journal.
    for (size_t k = 0; k < staged.rebuilt.size(); ++k) {
      staged.rebuilt[k].Close().Ignore();
    }
    for (const WholeFile& w : WholeFilesOf(c, run.where)) {
      TRY(dos.Unlink(RebuiltPath(*w.target)));
      run.scratch.Forget(RebuiltPath(*w.target));
    }
    TRY(dos.Unlink(run.where.journal));
    staged.journal_made = false;
    TRY(SyncFolders(dos, run.where.board_dir, target));
    return SavedMeanwhile(target, file.dos);
  };
  Status exchanged = dos.Exchange(rebuilt, target);
  if (exchanged.ok()) {
    run.scratch.Forget(rebuilt);
    TRY_ASSIGN(const bool as_read, IsAsRead(dos, rebuilt, *file.seen, c.filecfg.before));
    if (as_read) {
      placed->old_kept = true;
      return Status::Ok();
    }
    // Back as it was: the save in place, the rebuilt file under its own
    // name again.
    TRY(dos.Exchange(rebuilt, target));
    run.scratch.Add(rebuilt);
    return saved_meanwhile();
  }
  if (!Dos::CannotExchange(exchanged)) return exchanged;
  TRY_ASSIGN(const bool as_read, IsAsRead(dos, target, *file.seen, c.filecfg.before));
  if (!as_read) return saved_meanwhile();
  TRY(dos.Replace(rebuilt, target));
  run.scratch.Forget(rebuilt);
  return Status::Ok();
}

// Where a write need not show in a file's times, the bytes tell whether
// another program wrote the file since |proved| was taken of it.
Status StillAsProved(Dos& dos, const HostPath& path, const FileDigest& proved) {
  if (dos.disk().TimesShowEveryWrite()) return Status::Ok();
  std::vector<uint8_t> bytes;
  TRY(ReadWholeFile(dos, path, &bytes, kMostMenuFileBytes));
  if (DigestOf(bytes.data(), bytes.size()) == proved) return Status::Ok();
  return std::move(Status::Changed(Op::kWrite, path)
                       .WithDetail("Another Program Wrote The File While The Run Was At Work"));
}

// Each menu with spans, proved at its write to be the file read and
// unchanged, written from its first span to its last in one write.
Status WriteMenus(Dos& dos, BoardChange& c, std::vector<File>& files, Flusher& flusher) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < c.menus.size(); ++i) {
    MenuChange& m = c.menus[i];
    if (m.spans.empty()) continue;
    File file = std::move(files[i]);
    if (!file.is_open()) {
      TRY_ASSIGN(file, dos.OpenNoFollow(m.path, true));
    }
    TRY(StillAsPlanned(dos, file, m.path, m.seen));
    TRY(StillAsProved(dos, m.path, m.proved));
    const Range r = RangeOf(m.spans);
    bytes.resize(r.size());
    size_t got = 0;
    TRY(file.ReadAt(bytes.data(), bytes.size(), r.first, &got));
    for (const SpanView& s : m.spans) {
      uint8_t* at = bytes.data() + (s.FileOffset() - r.first);
      if (got != bytes.size() || std::memcmp(at, s.before, s.size) != 0) {
        return std::move(Status::Changed(Op::kWrite, m.path)
                             .WithDetail("Another Program Wrote The File While The Run Was At "
                                         "Work"));
      }
      std::memcpy(at, s.after, s.size);
    }
    TRY(file.WriteAt(bytes.data(), bytes.size(), r.first));
    TRY(flusher.Written(std::move(file), m.path, m.seen.device));
  }
  return Status::Ok();
}

// The last look before the change stands: each whole file still the new
// file, the menus the change left alone as they were, and the menu folder
// holds the menu files it planned on.  A menu made or changed there
// meanwhile would keep the old numbers in a renumbered board.
Status LastLook(Dos& dos, const Locations& where, const BoardChange& c, const Staged& staged,
                std::vector<Placed>& placed) {
  const std::vector<WholeFile> wholes = WholeFilesOf(c, where);
  for (size_t i = 0; i < wholes.size(); ++i) {
    TRY_ASSIGN(const FileInfo now, dos.LinkStat(*wholes[i].target));
    if (!now.SameFile(staged.rebuilt_info[i])) {
      placed[i].saved = true;
      return SavedMeanwhile(*wholes[i].target, wholes[i].dos);
    }
  }
  for (const MenuChange& m : c.menus) {
    if (!m.spans.empty()) continue;
    TRY_ASSIGN(const FileInfo info, dos.LinkStat(m.path));
    bool unchanged = info.Unchanged(m.seen);
    if (unchanged && !dos.disk().TimesShowEveryWrite()) {
      std::vector<uint8_t> bytes;
      TRY(ReadWholeFile(dos, m.path, &bytes, kMostMenuFileBytes));
      unchanged = DigestOf(bytes.data(), bytes.size()) == m.before;
    }
    if (!unchanged) {
      return std::move(Status::Changed(Op::kRead, m.path)
                           .WithDetail("Another Program Wrote The File While The Rebuild Ran"));
    }
  }
  TRY_ASSIGN(const MenuFolder listed, ListMenuFolder(dos, where.menu_dir.host));
  if (listed.names != c.menu_names) {
    std::set<std::string> planned(c.menu_names.begin(), c.menu_names.end());
    std::string name;
    for (const std::string& n : listed.names) {
      if (!planned.count(n)) name = n;
    }
    return std::move(
        Status::Changed(Op::kList, where.menu_dir.host.Join(name.empty() ? "*.MNU" : name))
            .WithDetail(name.empty() ? "A Menu File Was Removed While The Rebuild Ran"
                                     : "The Menu File Was Made While The Rebuild Ran"));
  }
  return Status::Ok();
}

// From the first write in place on: the journal is what puts the board
// back, and the change stands once the journal is gone.  A rebuild's
// journal becomes the undo record in the same step, cut back to what an
// undo needs.
Status Apply(const CommitServices& run, BoardChange& c, Staged& staged,
             std::vector<File>& files, std::vector<Placed>& placed) {
  Dos& dos = run.dos;
  const Locations& where = run.where;
  const std::vector<WholeFile> wholes = WholeFilesOf(c, where);
  placed.assign(wholes.size(), Placed{});
  for (size_t i = 0; i < wholes.size(); ++i) {
    TRY(PlaceWholeFile(run, c, i, wholes[i], staged, &placed[i]));
  }
  Flusher flusher(dos);
  Status written = WriteMenus(dos, c, files, flusher);
  Status flushed = flusher.Finish();
  TRY(written);
  TRY(flushed);
  TRY(LastLook(dos, where, c, staged, placed));
  // The renames must be on the disk before the journal goes, and are: the
  // journal can put either side back until then.  The flush of the menus'
  // file system took them there already where a whole file is on it.
  for (size_t i = 0; i < wholes.size(); ++i) {
    if (!flusher.Flushed(wholes[i].seen->device)) TRY(dos.SyncDir(wholes[i].target->Parent()));
  }
  // The old files go before the change stands, so that a failure to remove
  // one is the commit's, put back as any other.  A crash between the two
  // leaves the journal, which holds the old file's bytes, in the room the
  // removal gave back.
  for (size_t i = 0; i < wholes.size(); ++i) {
    if (!placed[i].old_kept) continue;
    TRY(dos.Unlink(RebuiltPath(*wholes[i].target)));
    placed[i].old_kept = false;
  }
  // The step that makes the change stand.
  if (c.maker == ChangeMaker::kRebuild) {
    TRY(dos.Replace(where.journal, where.undo));
  } else {
    TRY(dos.Unlink(where.journal));
  }
  staged.journal_made = false;
  if (c.maker == ChangeMaker::kRebuild) {
    // Cut back once it is the record.  A record that could not be cut, or
    // a crash before the cut reached the disk, leaves a whole journal as
    // the record, which reads as one.
    staged.journal.Truncate(staged.first_part).Ignore();
  }
  staged.journal.Close().Ignore();
  return Status::Ok();
}

Status PutBackAfter(const CommitServices& run, const BoardChange& c,
                    const std::vector<Placed>& placed) {
  LeftAlone left;
  left.filecfg = !placed.empty() && placed[0].saved;
  for (size_t i = 1; i < placed.size(); ++i) left.nodes.push_back(placed[i].saved);
  return PutBack(run.dos, run.where, c, FindMenus::kAsPlanned, left);
}

}  // namespace

HostPath RebuiltPath(const HostPath& target) { return target.Parent().Join(kRebuiltName); }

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
    // Gone meanwhile, or a link that is no file of ours.
    return Status::Ok();
  }
  TRY_ASSIGN(const FileInfo info, file->Info());
  if (info.kind != FileKind::kRegular) return Status::Ok();
  TRY_ASSIGN(const bool busy, file->Lock(LockRequest::kTest));
  if (busy) return Status::Ok();
  return dos.Unlink(path);
}

Result<CommitEnd> CommitChange(const CommitServices& run, BoardChange& c, ChangeWatcher* watcher) {
  const ClosesHeldMenus closes_held(c);
  TRY_ASSIGN(const bool ours, run.lock.StillOurs());
  if (!ours) return CommitEnd::kLockLost;
  InterruptHold hold;
  Dos& dos = run.dos;
  std::vector<File> files;
  TRY(Prove(run, c, watcher, &files));

  Staged staged;
  if (Status done = Stage(run, c, &staged); !done.ok()) {
    // Only a journal of this run's own making is removed.
    if (staged.journal_made) {
      staged.journal.Close().Ignore();
      dos.Unlink(run.where.journal).Ignore();
    }
    return done;  // the ending removes the rebuilt file
  }
  std::vector<Placed> placed;
  Status applied = Apply(run, c, staged, files, placed);
  // In their files' places, or gone with the put-back.
  for (File& rebuilt : staged.rebuilt) rebuilt.Close().Ignore();
  files.clear();
  if (!applied.ok()) {
    if (!staged.journal_made) return applied;  // nothing to put back
    staged.journal.Close().Ignore();
    Status back = PutBackAfter(run, c, placed);
    // The old file of one another program saved over is of no more use.
    const std::vector<WholeFile> wholes = WholeFilesOf(c, run.where);
    for (size_t i = 0; back.ok() && i < placed.size(); ++i) {
      if (placed[i].saved && placed[i].old_kept) dos.Unlink(RebuiltPath(*wholes[i].target)).Ignore();
    }
    return std::move(applied.FollowedBy(back));
  }
  TRY(SyncFolders(dos, run.where.board_dir, c.filecfg.target));
  for (const NodeCopy& n : c.nodes) TRY(dos.SyncDir(n.target.Parent()));
  return CommitEnd::kDone;
}

}  // namespace tambriel
