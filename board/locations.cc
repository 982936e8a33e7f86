/*
 * Works out a run's paths in two steps that must come in order. LocateQuickCfg records the start
 * folder and finds quickcfg.dat; LocateRunFiles then takes the parent of that host path as the
 * board folder and fills in the rest through a table of names, the menu folder look-up and a scan
 * for temporaries. One set of folder listings is passed through the look-ups. A failed look-up
 * ends nothing here: its status stays in the Location concerned.
 */
#include "board/locations.h"

#include <algorithm>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

enum class Folder { kBoard, kStart };

// Pairs a Locations member with the folder and name to look up, so one loop in LocateRunFiles can
// fill them all.
struct Name {
  Location Locations::*field;
  Folder folder;
  std::string_view name;  // as the program writes it; found without regard to case
};

// The files of the run that live under a name the operator's folders may
// hold in any letter case.
constexpr Name kNames[] = {
    {&Locations::filecfg_dat, Folder::kBoard, "filecfg.dat"},
    {&Locations::filecfg_old, Folder::kBoard, "Filecfg.old"},
    {&Locations::filecfg_tmp, Folder::kStart, "Filecfg.tmp"},
    {&Locations::filecfg_idx, Folder::kStart, "Filecfg.idx"},
    {&Locations::filecfg_lst, Folder::kStart, "Filecfg.lst"},
    {&Locations::count_file, Folder::kStart, "TAMBRIEL.NUM"},
    {&Locations::menus_err, Folder::kStart, "Menus.err"},
    {&Locations::filecfg_bak, Folder::kStart, "FILECFG.BAK"},
    {&Locations::report, Folder::kStart, "TAMBRIEL.RPT"},
};

// These three are joined to the board folder exactly as spelt, without the look-up in any letter
// case that the table's names get.
constexpr std::string_view kLockName = "TAMBRIEL.LCK";
constexpr std::string_view kJournalName = "TAMBRIEL.JNL";
constexpr std::string_view kUndoName = "TAMBRIEL.UND";

Location Look(Dos& dos, FolderListings& listings, const HostPath& folder, DosPath dos_name,
              std::string_view name) {
  Location where;
  where.dos = std::move(dos_name);
  // Success does not mean the file is there: with kCreate a name still to be made also gets a host
  // path, so existed comes from the result.
  Result<Located> found = dos.Find(folder, name, PathUse::kCreate, &listings);
  if (found.ok()) {
    where.host = found->path;
    where.existed = found->exists;
  } else {
    where.lookup = found.TakeStatus();
    where.lookup.Named(where.dos);
  }
  return where;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// MenuPath without its closing separator (a path stored without one is
// used whole); an empty path is the start folder.  The separator of a root
// (\ or C:\) stays: without it the path would name the current folder, and
// the wrong menus would be renumbered.
Location LocateMenuFolder(Dos& dos, FolderListings& listings, const std::string& menu_path,
                          const HostPath& start_dir) {
  Location where;
  std::string path = menu_path;
  const size_t n = path.size();
  if (n > 1 && IsSeparator(path[n - 1]) && path[n - 2] != ':') path.pop_back();
  where.dos = DosPath(path);
  if (path.empty()) {
    where.host = start_dir;
    where.existed = true;
    return where;
  }
  Result<Located> found = dos.Resolve(where.dos, PathUse::kExisting, &listings);
  if (found.ok()) {
    where.host = found->path;
    where.existed = true;
  } else {
    where.lookup = found.TakeStatus();
    // The folder is the path here: missing, it is a missing path.
    if (where.lookup.error() == doserr::kFileNotFound) {
      where.lookup = Status(doserr::kPathNotFound, Op::kFind, where.lookup.host_path())
                         .Named(where.dos);
    }
  }
  return where;
}

std::string MenuFolderName(const Dos& dos, const Location& menu_dir) {
  const std::string& path = menu_dir.dos.str();
  const bool from_root = !path.empty() && path[0] == '/';
  const bool from_drive_root = path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]);
  // A path such as \MENUS depends on the current drive, so it is not returned as it stands but
  // rebuilt from the host path. After a failed look-up there is no host path to build from, and
  // MenuPath is kept.
  if (from_root || from_drive_root || !menu_dir.ok()) return path;
  const HostPath& host = menu_dir.host;
  const char drive = dos.drives().DriveOf(host);
  if (!drive) return host.Shown();
  const std::string& root = dos.drives().roots.at(drive).str();
  // With a drive C rooted at /dos/c, /dos/c/QUICK/MENUS leaves /QUICK/MENUS, which becomes
  // C:\QUICK\MENUS. A root that itself ends in a slash leaves no leading one, hence the test
  // before erasing.
  std::string rest = host.str().substr(root.size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return std::string(1, drive) + ":\\" + rest;
}

}  // namespace

Locations LocateQuickCfg(Dos& dos, const std::string& host_dir, FolderListings* listings) {
  Locations where;
  where.start_dir = dos.cwd();
  where.host_dir = host_dir;
  where.quick_cfg.dos = DosPath(host_dir + "\\quickcfg.dat");
  Result<Located> found = dos.Resolve(where.quick_cfg.dos, PathUse::kExisting, listings);
  if (found.ok()) {
    where.quick_cfg.host = found->path;
    where.quick_cfg.existed = true;
  } else {
    where.quick_cfg.lookup = found.TakeStatus();
  }
  return where;
}

bool IsReplacementName(std::string_view name) { return WildcardMatch("TAMBRIEL.$??", name); }

bool IsOwnTemporary(std::string_view name) {
  return name == "TAMBRIEL.NEW" || IsReplacementName(name);
}

void LocateRunFiles(Dos& dos, const std::string& menu_path, Locations* where,
                    FolderListings* shared) {
  where->board_dir = where->quick_cfg.host.Parent();
  // Each folder is read once for all the names looked up in it.
  FolderListings own;
  FolderListings& listings = shared ? *shared : own;
  for (const Name& n : kNames) {
    const bool board = n.folder == Folder::kBoard;
    DosPath dos_name(board ? where->host_dir + "\\" + std::string(n.name) : std::string(n.name));
    where->*n.field = Look(dos, listings, board ? where->board_dir : where->start_dir,
                           std::move(dos_name), n.name);
  }
  where->lock = where->board_dir.Join(kLockName);
  where->journal = where->board_dir.Join(kJournalName);
  where->undo = where->board_dir.Join(kUndoName);
  where->menu_dir = LocateMenuFolder(dos, listings, menu_path, where->start_dir);
  where->menu_folder_name = MenuFolderName(dos, where->menu_dir);
  const Result<std::vector<DirEntry>>& listed = listings.Of(dos.disk(), where->board_dir);
  if (listed.ok()) {
    // Engaged before the scan, so a folder that was read but held no temporaries gives an empty
    // list, distinct from the unset value of one that could not be read.
    std::vector<std::string>& found = where->board_temporaries.emplace();
    for (const DirEntry& entry : *listed) {
      if (IsOwnTemporary(entry.name)) found.push_back(entry.name);
    }
  }
  // The board scan has already taken the replacement names, since IsOwnTemporary includes them; a
  // second list would name the same files twice.
  if (where->start_dir == where->board_dir) return;
  const Result<std::vector<DirEntry>>& work = listings.Of(dos.disk(), where->start_dir);
  if (work.ok()) {
    std::vector<std::string>& found = where->start_temporaries.emplace();
    for (const DirEntry& entry : *work) {
      if (IsReplacementName(entry.name)) found.push_back(entry.name);
    }
  }
}

}  // namespace tambriel
