/*
 * Turns the stored record of the last rebuild into a change that takes the rebuild back.
 * ReadUndoRecord loads the record within the size JournalLimit allows, and PlanUndo holds it
 * against the files now on disk. The outcome is a change for the caller to commit, word that the
 * board already is as it was before the rebuild, or a failure naming a file that differs.
 * RemoveUndoRecord drops the record once it is of no more use.
 */
#include "board/undo.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "areadata/records.h"
#include "board/change_codec.h"
#include "board/commit.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

Status RecordSays(const Locations& where, std::string why) {
  return std::move(Status::Changed(Op::kRead, where.undo)
                       .Named(DosPath("TAMBRIEL.UND"))
                       .WithDetail(std::move(why)));
}

// The map that takes a rebuild back: each area to its old number, in the
// order of the numbers it gives back.
RenumberMap InverseMap(const RenumberMap& map) {
  // The swap comes first, so sorting by new_area sorts by the numbers from before the rebuild: 3
  // to 2 and 2 to 5 become 5 to 2, then 2 to 3.
  RenumberMap back = map;
  for (RenumberEntry& e : back) std::swap(e.old_area, e.new_area);
  std::sort(back.begin(), back.end(),
            [](const RenumberEntry& a, const RenumberEntry& b) { return a.new_area < b.new_area; });
  return back;
}

// The menu folder holds the menu files the rebuild left, by name: one made
// since holds entries with the new numbers, which the undo would not give
// back; one gone would keep its entries pointing at the new areas.
Status SameMenuFiles(const MenuFolder& listed, const BoardChange& record) {
  // Both sets hold upper-case names, so a file that differs only in case still matches. The first
  // pass finds files the record lacks and fills the second set, which the last pass uses to find
  // recorded files that are gone.
  std::set<std::string> recorded;
  for (const std::string& name : record.menu_names) recorded.insert(UpperAscii(name));
  std::set<std::string> there;
  for (const std::string& name : listed.names) {
    there.insert(UpperAscii(name));
    if (!recorded.count(UpperAscii(name))) {
      return std::move(Status::Changed(Op::kList, listed.folder.Join(name))
                           .WithDetail(name + " Was Made After The Rebuild: Its Entries Use The "
                                              "New Numbers"));
    }
  }
  for (const std::string& name : record.menu_names) {
    if (!there.count(UpperAscii(name))) {
      return std::move(Status::Changed(Op::kList, listed.folder.Join(name))
                           .WithDetail(name + " Was Removed Or Renamed After The Rebuild"));
    }
  }
  return Status::Ok();
}

// Whether |bytes| hold the before-bytes of every span: the menu as the
// rebuild found it, where it wrote.
bool HoldsBefore(const std::vector<uint8_t>& bytes, const SpanList& spans) {
  // The end of the span is tested before its bytes are compared, so a menu that has become shorter
  // is never read past its end. An empty list gives true, which is why the caller judges a menu
  // without spans by its digest instead.
  for (const SpanView& s : spans) {
    if (s.FileEnd() > static_cast<int64_t>(bytes.size()) ||
        std::memcmp(bytes.data() + s.FileOffset(), s.before, s.size) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

Status RemoveUndoRecord(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.undo));
  // No record counts as success, so this may be called again after a run that was cut short.
  if (info.kind == FileKind::kMissing) return Status::Ok();
  TRY(dos.Unlink(where.undo));
  return dos.SyncDir(where.board_dir);
}

// The sum is taken from the folder as it is now. A menu folder that cannot be listed adds nothing
// and is no error, and neither is a file that cannot be examined: the limit just comes out
// smaller.
Result<int64_t> JournalLimit(Dos& dos, const Locations& where) {
  int64_t files = 0, records = 0, names = 0;
  if (where.menu_dir.ok()) {
    Result<std::vector<std::string>> listed = dos.List(where.menu_dir.host, "*.mnu");
    if (listed.ok()) {
      for (const std::string& name : *listed) {
        Result<FileInfo> info = dos.Stat(where.menu_dir.host.Join(name));
        if (!info.ok() || info->kind != FileKind::kRegular) continue;
        ++files;
        names += static_cast<int64_t>(name.size());
        // Whole records only, and no more for one file than the most a menu may hold, so one
        // oversized file cannot raise the limit without bound.
        records += std::min(info->size / static_cast<int64_t>(kMenuRecordSize), kMostMenuRecords);
      }
    }
  }
  int64_t node_bytes = 0;
  for (const NodeFolder& node : where.nodes) {
    node_bytes += static_cast<int64_t>(node.named.size() + node.filecfg.host.BaseName().size());
  }
  return MostJournalBytes(files, records, names, static_cast<int64_t>(where.nodes.size()),
                          node_bytes);
}

Result<std::optional<BoardChange>> ReadUndoRecord(Dos& dos, const Locations& where) {
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.undo));
  if (info.kind == FileKind::kMissing) return std::optional<BoardChange>();
  TRY_ASSIGN(const int64_t most, JournalLimit(dos, where));
  std::vector<uint8_t> bytes;
  TRY(std::move(ReadWholeFile(dos, where.undo, &bytes, most).Named(DosPath("TAMBRIEL.UND"))));
  BoardChange record;
  // A record that decodes but was made by an undo is refused as well: only a rebuild can be taken
  // back.
  if (!DecodeUndoRecord(bytes, &record) || record.maker != ChangeMaker::kRebuild) {
    return RecordSays(where, "The Undo Record Is Damaged");
  }
  return std::optional<BoardChange>(std::move(record));
}

// First the record is matched to this board, then every file it names is read and compared, and
// only then is the outcome chosen. Differing contents are noted in first_change and not returned
// at once, because a board that is already undone differs from the rebuild's digests too, and that
// is known only after the last file.
Result<UndoPlan> PlanUndo(Dos& dos, const Locations& where, const BoardChange& record) {
  if (!SameNameIgnoringCase(record.filecfg.name, where.filecfg_dat.host.BaseName())) {
    return RecordSays(where, "It Is For Another Board File: " + record.filecfg.name);
  }
  // A record that names no menus does not depend on the menu folder, so a changed path is let
  // pass.
  if (!record.menu_names.empty() && !SameMenuPath(record.menu_path, where.menu_folder_name)) {
    return RecordSays(where, "MenuPath Is Not What It Was: " + record.menu_path);
  }
  TRY(SameNodes(where, record, where.undo, DosPath("TAMBRIEL.UND")));
  UndoPlan plan;
  BoardChange& undo = plan.change;
  undo.maker = ChangeMaker::kUndo;
  WholeFileChange& f = undo.filecfg;
  f.name = where.filecfg_dat.host.BaseName();
  TRY_ASSIGN(f.target, FilecfgTarget(dos, where));
  // For the undo, "before" is what the disk holds now, the rebuild's result. The bytes from before
  // the rebuild become its "after" further down.
  Status read = ReadWholeFile(dos, f.target, &f.before, kMostBoardFileBytes, &f.seen);
  if (read.kind() == StatusKind::kDosError && read.error() == doserr::kFileNotFound) {
    return where.filecfg_dat.Named(
        std::move(Status::Changed(Op::kRead, f.target).WithDetail("It Is Missing")));
  }
  TRY(where.filecfg_dat.Named(std::move(read)));
  const FileDigest filecfg = DigestOf(f.before.data(), f.before.size());

  MenuFolder listed;
  if (where.menu_dir.ok()) {
    TRY_ASSIGN(listed, ListMenuFolder(dos, where.menu_dir.host));
  } else if (!record.menu_names.empty()) {
    return Status(where.menu_dir.lookup);
  }
  // A different set of files fails at once: it fits neither the board before the rebuild nor the
  // one after it.
  TRY(SameMenuFiles(listed, record));
  const MenuLinkRoom room = MenuRoom(dos, where);
  bool as_before = filecfg == record.filecfg.before_digest;
  bool as_left = filecfg == record.filecfg.after_digest;
  Status first_change;
  if (!as_left) {
    first_change = where.filecfg_dat.Named(std::move(
        Status::Changed(Op::kRead, f.target)
            .WithDetail("It Does Not Hold The Areas The Rebuild Wrote")));
  }
  // Each node's copy must hold what the rebuild left in it too, and take
  // the write.
  std::vector<uint8_t> bytes;
  for (const NodeCopy& n : record.nodes) {
    // The result is used without a null test. It relies on SameNodes above having matched the
    // record's folders with the configured ones.
    const NodeFolder* node = NodeNamed(where, n.folder);
    NodeCopy u;
    u.folder = n.folder;
    if (!node->filecfg.ok() || !node->filecfg.existed) {
      return std::move(Status::Changed(Op::kRead, node->folder.host)
                           .Named(node->folder.dos)
                           .WithDetail("The FILECFG.DAT Of Node Folder " + n.folder +
                                       " Is Missing"));
    }
    u.name = node->filecfg.host.BaseName();
    TRY_ASSIGN(u.target, NodeCopyTarget(dos, *node));
    TRY(std::move(ReadWholeFile(dos, u.target, &bytes, kMostBoardFileBytes, &u.seen)
                      .Named(node->filecfg.dos)));
    const FileDigest now = DigestOf(bytes.data(), bytes.size());
    // The copies are held against the digests of the main FILECFG.DAT, since the record keeps one
    // pair for all of them.
    as_before = as_before && now == record.filecfg.before_digest;
    if (now != record.filecfg.after_digest) {
      as_left = false;
      if (first_change.ok()) {
        first_change = std::move(Status::Changed(Op::kRead, u.target)
                                     .Named(node->filecfg.dos)
                                     .WithDetail("The FILECFG.DAT Of Node Folder " + n.folder +
                                                 " Is Not As The Rebuild Left It"));
      }
      // Skipping the rest leaves the change incomplete, but first_change is set by now, so it
      // cannot be returned as an undo to commit.
      continue;
    }
    TRY_ASSIGN(File writable, dos.OpenNoFollow(u.target, true));
    TRY(writable.Close());
    undo.nodes.push_back(std::move(u));
  }
  for (const MenuChange& m : record.menus) {
    MenuChange u;
    u.name = m.name;
    TRY_ASSIGN(u.path, ResolveMenu(dos, listed, m.name, room));
    // A menu the undo will write must take the write now, before anything
    // has changed, not halfway through.
    TRY_ASSIGN(File file, dos.OpenNoFollow(u.path, !m.spans.empty()));
    // Taken from the open file, so it describes the same file whose bytes are read below.
    u.seen = *file.OpenedInfo();
    if (u.seen.size > kMostMenuFileBytes) return TooLarge(u.path, u.seen.size, kMostMenuFileBytes);
    bytes.resize(static_cast<size_t>(u.seen.size));
    size_t got = 0;
    TRY(file.ReadAt(bytes.data(), bytes.size(), 0, &got));
    bytes.resize(got);
    TRY(file.Close());
    const FileDigest now = DigestOf(bytes.data(), bytes.size());
    // Where the rebuild wrote spans, only those bytes are compared with the old ones. A menu it
    // left alone must match its whole digest.
    as_before = as_before && (m.spans.empty() ? now == m.before : HoldsBefore(bytes, m.spans));
    if (now != m.after) {
      as_left = false;
      if (first_change.ok()) {
        first_change = std::move(
            Status::Changed(Op::kRead, u.path)
                .WithDetail(m.name + " Is Not As The Rebuild Left It"));
      }
      continue;
    }
    // The two sides trade places: what the rebuild left is what the undo starts from. A menu
    // without spans is not written, so its digest is the same on both sides.
    u.before = m.after;
    if (m.spans.empty()) u.after = m.after;
    for (const SpanView& s : m.spans) {
      // Within the file: its digest is the rebuild's.
      u.spans.Add(s.record, s.offset, bytes.data() + s.FileOffset(), s.before, s.size);
    }
    u.reports = m.reports;
    undo.menus.push_back(std::move(u));
  }
  // This must come before the test of first_change, which is normally set on a board that is
  // already undone. A board only partly put back fails here and is refused below.
  if (as_before) {
    plan.already_undone = true;
    return plan;
  }
  if (!first_change.ok()) return first_change;

  // The old contents come from the record itself, and the digests are swapped to match. The bytes
  // on disk were proved above to have the digest now called "before".
  f.after = record.filecfg.before;
  f.before_digest = record.filecfg.after_digest;
  f.after_digest = record.filecfg.before_digest;
  undo.menu_path = where.menu_folder_name;
  undo.map = InverseMap(record.map);
  undo.menu_names = record.menu_names;
  return plan;
}

}  // namespace tambriel
