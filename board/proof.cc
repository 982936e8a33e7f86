/*
 * Finds the files a change may write, starting from the board's own folders, and proves them
 * unchanged and distinct. For menus, a caller lists the folder once with ListMenuFolder, then
 * resolves each name against that listing and the room MenuRoom gives. DistinctFiles gathers the
 * identities of the files, and StillAsPlanned compares an open file with what was seen of it
 * earlier.
 */
#include "board/proof.h"

#include <map>
#include <set>
#include <utility>

#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

Result<HostPath> FilecfgTarget(Dos& dos, const Locations& where) {
  // A name the start-up could not look up (two names that differ only in
  // letter case, a folder on the way missing) leaves no path to go by.
  if (!where.filecfg_dat.ok()) return Status(where.filecfg_dat.lookup);
  TRY_ASSIGN(const FileInfo info, dos.LinkStat(where.filecfg_dat.host));
  if (info.kind != FileKind::kLink) return where.filecfg_dat.host;
  return dos.RealPath(where.filecfg_dat.host);
}

MenuLinkRoom MenuRoom(Dos& dos, const Locations& where) {
  MenuLinkRoom room;
  for (const HostPath& folder : {where.board_dir, where.menu_dir.host}) {
    // An empty path names no folder and must not count as a place links may lead to. The others
    // are resolved because ResolveMenu holds them against a resolved target.
    if (folder.empty()) continue;
    Result<HostPath> real = dos.RealPath(folder);
    room.folders.push_back(real.ok() ? *real : folder);
  }
  return room;
}

Result<MenuFolder> ListMenuFolder(Dos& dos, const HostPath& folder) {
  MenuFolder listed;
  listed.folder = folder;
  TRY_ASSIGN(listed.entries, dos.ListEntries(folder, "*.mnu"));
  for (const DirEntry& entry : listed.entries) {
    FileKind kind = entry.kind;
    // Stat follows the link, so the target's kind decides. An entry that fails this test is
    // missing from |names| but stays in |entries|, where ResolveMenu can still find it and say
    // what is wrong.
    if (kind == FileKind::kLink || kind == FileKind::kMissing) {
      TRY_ASSIGN(const FileInfo info, dos.Stat(folder.Join(entry.name)));
      kind = info.kind;
    }
    if (kind == FileKind::kRegular) listed.names.push_back(entry.name);
  }
  return listed;
}

Result<HostPath> ResolveMenu(Dos& dos, const MenuFolder& listed, const std::string& name,
                             const MenuLinkRoom& room) {
  const HostPath named = listed.folder.Join(name);
  if (!IsMenuName(name)) {
    return std::move(Status::Refused(Op::kFind, named).WithDetail("It Is Not A Menu File's Name"));
  }
  const DirEntry* found = nullptr;
  // The search goes on after a match, since a second one must be noticed: MAIN.MNU beside main.mnu
  // is refused.
  for (const DirEntry& entry : listed.entries) {
    if (!SameNameIgnoringCase(entry.name, name)) continue;
    // DOS, and whatever looks the menu up by its name, can tell neither
    // apart from the other.
    if (found != nullptr) {
      return std::move(Status::Refused(Op::kFind, named)
                           .WithDetail("Ambiguous Name: " + found->name + " And " + entry.name));
    }
    found = &entry;
  }
  if (found == nullptr) {
    return std::move(Status::Changed(Op::kFind, named).WithDetail("The Menu File Is Missing"));
  }
  // From here on the folder's own spelling is used, as the host may tell letter case apart. The
  // kind is asked for afresh, since the listing may be older.
  const HostPath path = listed.folder.Join(found->name);
  TRY_ASSIGN(const FileInfo here, dos.LinkStat(path));
  if (here.kind == FileKind::kRegular) return path;
  if (here.kind == FileKind::kMissing) {
    return std::move(Status::Changed(Op::kFind, path).WithDetail("The Menu File Is Missing"));
  }
  if (here.kind != FileKind::kLink) {
    return std::move(Status::Refused(Op::kFind, path).WithDetail("It Is Not A File"));
  }
  TRY_ASSIGN(const FileInfo target_info, dos.Stat(path));
  if (target_info.kind != FileKind::kRegular) {
    return std::move(
        Status::Refused(Op::kFind, path).WithDetail("It Is A Link That Leads To No File"));
  }
  TRY_ASSIGN(const HostPath target, dos.RealPath(path));
  TRY(LinkStaysInRoom(path, target, room));
  return target;
}

Status StillAsPlanned(Dos& dos, File& file, const HostPath& path, const FileInfo& planned) {
  // Both looks are needed: when another file is renamed over |path|, the open handle still shows
  // the old one, and only the name gives it away.
  TRY_ASSIGN(const FileInfo open, file.Info());
  TRY_ASSIGN(const FileInfo named, dos.LinkStat(path));
  if (named.kind == FileKind::kRegular && open.Unchanged(planned) && named.Unchanged(planned)) {
    return Status::Ok();
  }
  const bool same = open.SameFile(planned) && named.SameFile(planned) &&
                    named.kind == FileKind::kRegular;
  return std::move(Status::Changed(Op::kWrite, path).WithDetail(
      same ? "Another Program Wrote The File While The Run Was At Work"
           : "Another File Has Taken Its Place Since It Was Read"));
}

Status DistinctFiles::Add(const FileInfo& file, const HostPath& path) {
  // An inode number is unique only within its device, so the key is the pair. emplace leaves an
  // earlier entry as it was, which gives the refusal the first path to name.
  auto [it, added] = seen_.emplace(std::make_pair(file.device, file.inode), path);
  if (added) return Status::Ok();
  return std::move(Status::Refused(Op::kFind, path)
                       .WithDetail("It Is The Same File As " + it->second.Shown() +
                                   ": One File Cannot Be Changed Under Two Names"));
}

}  // namespace tambriel
