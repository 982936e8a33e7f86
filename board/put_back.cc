// The put-back of a change: after a commit that failed halfway, and after
// a crash, from the journal.  Everything is proved before anything is
// written, and a put-back needs no new room on the disk: the menus' ranges
// were given theirs before the journal stood, and the old FILECFG.DAT is
// exchanged back where the commit kept it.
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "board/commit.h"
#include "board/flusher.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/whole_file.h"
#include "dos/interrupt.h"

namespace tambriel {

namespace {

enum class FilecfgState { kBefore, kAfter };

// A file the change replaced whole, as the put-back finds it: FILECFG.DAT,
// or a node's copy of it.
struct WholeBack {
  HostPath target;
  DosPath dos;
  FilecfgState state = FilecfgState::kBefore;
  bool old_kept = false;
};

Result<FilecfgState> StateOfFilecfg(Dos& dos, const HostPath& target, const DosPath& name,
                                    const WholeFileChange& f) {
  std::vector<uint8_t> bytes;
  TRY(std::move(ReadWholeFile(dos, target, &bytes, kMostBoardFileBytes).Named(name)));
  const FileDigest now = DigestOf(bytes.data(), bytes.size());
  if (now == f.before_digest) return FilecfgState::kBefore;
  if (now == f.after_digest) return FilecfgState::kAfter;
  return std::move(Status::Changed(Op::kRead, target)
                       .Named(name)
                       .WithDetail("It Holds Neither The Areas Before Nor Those After The Rebuild"));
}

// A node's copy as the put-back finds it: the one its change names when
// the run that made the change puts it back, else the one its node
// folder's FILECFG.DAT leads to now.  A node folder TAMBRIEL_NODES does
// not name is no proof of anything.
Result<WholeBack> NodeBack(Dos& dos, const Locations& where, const NodeCopy& n, FindMenus find) {
  WholeBack back;
  const NodeFolder* node = NodeNamed(where, n.folder);
  back.dos = node ? node->filecfg.dos : DosPath(n.folder);
  if (find == FindMenus::kAsPlanned) {
    back.target = n.target;
    return back;
  }
  if (node == nullptr || !node->filecfg.ok() || !node->filecfg.existed) {
    return std::move(Status::Changed(Op::kFind, node ? node->folder.host : HostPath())
                         .Named(back.dos)
                         .WithDetail("Node Folder " + n.folder + " Holds No FILECFG.DAT"));
  }
  TRY_ASSIGN(back.target, NodeCopyTarget(dos, *node));
  return back;
}

// Whether the old FILECFG.DAT the commit kept beside the new one is there
// to be exchanged back: a regular file of that name that holds what
// FILECFG.DAT held, and that no run at work holds locked.  A run of
// another board whose FILECFG.DAT is the same shared file writes its
// rebuilt file under that name, and it may hold the same bytes; the file
// is then rewritten instead.
bool OldFileKept(Dos& dos, const HostPath& kept, const WholeFileChange& f) {
  Result<File> file = dos.OpenLockFile(kept, false);
  if (!file.ok()) return false;
  Result<bool> busy = file->Lock(LockRequest::kTest);
  if (!busy.ok() || *busy) return false;
  std::vector<uint8_t> bytes;
  return ReadWholeFile(dos, kept, &bytes, kMostBoardFileBytes).ok() &&
         DigestOf(bytes.data(), bytes.size()) == f.before_digest;
}

// A menu to be put back: the file, opened for the write, and its bytes
// from the first span to put back to the last, as they will be.
struct MenuBack {
  HostPath path;
  File file;
  FileInfo info;
  int64_t first = 0;
  std::vector<uint8_t> bytes;
};

// What |m|'s file holds now, span by span.  Each span must hold either its
// before-bytes or its after-bytes, and the file with the after-bytes in
// every span must be the file the change made: then nothing else in it
// changed, and the before-bytes give back the file the change found.
Result<bool> ProveMenuBack(File& file, const HostPath& path, const MenuChange& m,
                           MenuBack* back) {
  const FileInfo& info = *file.OpenedInfo();
  std::vector<uint8_t> now(static_cast<size_t>(info.size));
  size_t got = 0;
  TRY(file.ReadAt(now.data(), now.size(), 0, &got));
  now.resize(got);
  std::vector<uint8_t> after = now;
  int64_t first = -1, end = -1;
  for (const SpanView& s : m.spans) {
    const auto at = static_cast<size_t>(s.FileOffset());
    if (at + s.size > now.size()) {
      return std::move(Status::Changed(Op::kRead, path)
                           .WithDetail("The File Is Shorter Than Its Records To Be Put Back"));
    }
    const bool before = std::memcmp(now.data() + at, s.before, s.size) == 0;
    const bool written = std::memcmp(now.data() + at, s.after, s.size) == 0;
    if (!before && !written) {
      return std::move(Status::Changed(Op::kRead, path)
                           .WithDetail("Record #" + std::to_string(s.record) +
                                       " Holds Neither What It Held Nor What The Rebuild Wrote"));
    }
    std::memcpy(after.data() + at, s.after, s.size);
    if (written && !before) {
      if (first < 0) first = s.FileOffset();
      end = s.FileEnd();
    }
  }
  // A file the commit never wrote is left as it is, whatever else wrote it.
  if (first < 0) return false;
  if (!m.after.taken() || DigestOf(after.data(), after.size()) != m.after) {
    return std::move(Status::Changed(Op::kRead, path)
                         .WithDetail("It Has Changed Outside The Records The Rebuild Wrote"));
  }
  back->path = path;
  back->info = info;
  back->first = first;
  back->bytes.assign(now.begin() + first, now.begin() + end);
  for (const SpanView& s : m.spans) {
    if (s.FileOffset() < first || s.FileEnd() > end) continue;
    std::memcpy(back->bytes.data() + (s.FileOffset() - first), s.before, s.size);
  }
  return true;
}

// Flushes the file system of each of |paths| that |written| did not flush;
// where such a flush would not keep all of it, the file itself.  What was
// found put back already may be so in the cache alone: a put-back cut off
// before its flush wrote it.  It goes to the disk before the journal that
// could put it back again.
Status FlushFoundBack(Dos& dos, const std::vector<HostPath>& paths, const Flusher& written) {
  std::set<uint64_t> flushed;
  for (const HostPath& path : paths) {
    TRY_ASSIGN(File file, dos.OpenNoFollow(path, false));
    const uint64_t device = file.OpenedInfo()->device;
    if (!written.Flushed(device)) {
      if (!dos.SyncsWholeFileSystem(path)) {
        TRY(file.Sync());
      } else if (flushed.insert(device).second) {
        TRY(file.SyncFileSystem());
      }
    }
    TRY(file.Close());
  }
  return Status::Ok();
}

// Puts the old FILECFG.DAT back in |target|'s place: exchanged back where
// the commit kept it, else rewritten from the bytes the change holds.
Status PutFilecfgBack(Dos& dos, const HostPath& target, const WholeFileChange& f, bool old_kept) {
  const HostPath kept = RebuiltPath(target);
  if (old_kept) {
    Status exchanged = dos.Exchange(kept, target);
    if (exchanged.ok()) return dos.SyncDir(target.Parent());
    if (!Dos::CannotExchange(exchanged)) return exchanged;
  }
  TRY_ASSIGN(Replacement old, dos.BeginReplacement(target));
  TRY(old.file().WriteAt(f.before.data(), f.before.size(), 0));
  TRY(old.Finish());
  return dos.SyncDir(target.Parent());
}

}  // namespace

Status PutBack(Dos& dos, const Locations& where, const BoardChange& c, FindMenus find,
               const LeftAlone& left) {
  InterruptHold hold;
  // Everything is looked at before anything is written.
  std::vector<WholeBack> wholes;
  if (!left.filecfg) {
    WholeBack board;
    TRY_ASSIGN(board.target, FilecfgTarget(dos, where));
    board.dos = where.filecfg_dat.dos;
    wholes.push_back(std::move(board));
  }
  for (size_t i = 0; i < c.nodes.size(); ++i) {
    if (left.Node(i)) continue;
    TRY_ASSIGN(WholeBack node, NodeBack(dos, where, c.nodes[i], find));
    wholes.push_back(std::move(node));
  }
  DistinctFiles files;
  for (WholeBack& w : wholes) {
    TRY_ASSIGN(w.state, StateOfFilecfg(dos, w.target, w.dos, c.filecfg));
    if (w.state == FilecfgState::kAfter) {
      w.old_kept = OldFileKept(dos, RebuiltPath(w.target), c.filecfg);
    }
    TRY_ASSIGN(const FileInfo info, dos.LinkStat(w.target));
    TRY(files.Add(info, w.target));
    // The kept file is about to take the whole file's place: a menu that
    // leads to it would be proved on a file that is gone by its write.
    if (w.old_kept) {
      TRY_ASSIGN(const FileInfo kept, dos.LinkStat(RebuiltPath(w.target)));
      TRY(files.Add(kept, RebuiltPath(w.target)));
    }
  }
  MenuFolder listed;
  const MenuLinkRoom room = MenuRoom(dos, where);
  bool any_spans = false;
  for (const MenuChange& m : c.menus) any_spans = any_spans || !m.spans.empty();
  if (find == FindMenus::kFromBoard && any_spans) {
    if (!where.menu_dir.ok()) return Status(where.menu_dir.lookup);
    TRY_ASSIGN(listed, ListMenuFolder(dos, where.menu_dir.host));
  }
  std::vector<MenuBack> to_write;
  std::vector<HostPath> found_back;  // the files that hold their before-bytes already
  for (const MenuChange& m : c.menus) {
    if (m.spans.empty()) continue;
    HostPath path = m.path;
    if (find == FindMenus::kFromBoard) {
      TRY_ASSIGN(path, ResolveMenu(dos, listed, m.name, room));
    }
    TRY_ASSIGN(File file, dos.OpenNoFollow(path, false));
    TRY(files.Add(*file.OpenedInfo(), path));
    MenuBack back;
    TRY_ASSIGN(const bool writes, ProveMenuBack(file, path, m, &back));
    TRY(file.Close());
    if (!writes) {
      found_back.push_back(path);
      continue;
    }
    // A file about to be put back must take the write: finding out halfway
    // would leave the board half put back.  It is the file just read.
    TRY_ASSIGN(back.file, dos.OpenNoFollow(path, true));
    TRY(StillAsPlanned(dos, back.file, path, back.info));
    to_write.push_back(std::move(back));
  }

  for (const WholeBack& w : wholes) {
    if (w.state != FilecfgState::kAfter) continue;
    TRY(std::move(PutFilecfgBack(dos, w.target, c.filecfg, w.old_kept).Named(w.dos)));
  }
  Flusher flusher(dos);
  Status written;
  for (MenuBack& back : to_write) {
    written = StillAsPlanned(dos, back.file, back.path, back.info);
    if (written.ok()) written = back.file.WriteAt(back.bytes.data(), back.bytes.size(), back.first);
    if (written.ok()) written = flusher.Written(std::move(back.file), back.path, back.info.device);
    if (!written.ok()) break;
  }
  Status flushed = flusher.Finish();
  TRY(written);
  TRY(flushed);
  TRY(FlushFoundBack(dos, found_back, flusher));
  for (const WholeBack& w : wholes) {
    if (w.state == FilecfgState::kBefore) TRY(dos.SyncDir(w.target.Parent()));
    // A rebuilt file that never took the whole file's place, or one
    // exchanged back out of it, goes before the journal, should it be this
    // program's and nobody's at work.
    TRY(RemoveIfLeftover(dos, RebuiltPath(w.target)));
  }
  TRY_ASSIGN(const FileInfo journal, dos.LinkStat(where.journal));
  if (journal.kind != FileKind::kMissing) TRY(dos.Unlink(where.journal));
  TRY(dos.SyncDir(where.board_dir));
  for (const WholeBack& w : wholes) {
    if (w.target.Parent() != where.board_dir) TRY(dos.SyncDir(w.target.Parent()));
  }
  return Status::Ok();
}

}  // namespace tambriel
