// Works out what a rebuild does to the "/F=" area references of the
// board's menu files, so every menu entry keeps naming the same area, and
// which references it cannot read.  Changes nothing: the board's change
// (board/board_change.h) carries the plan to the commit, which proves and
// writes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

struct MenuPlan {
  HostPath folder;
  // Every menu file of the folder, in byte order of their names, with its
  // spans and reports.  A file reached by two names is planned once, under
  // the first.
  std::vector<MenuChange> files;
  // The name of every menu file the folder lists, those of files planned
  // under another name among them, in byte order.
  std::vector<std::string> names;
  size_t report_count = 0;  // records reported, in all files
};

// Where the folders a menu may be a link into are, links followed: the
// board folder and the menu folder.  A menu that is a link to a file
// elsewhere is refused, for a rebuild would write there.
struct MenuLinkRoom {
  std::vector<HostPath> folders;
};

// Reads every regular file matching *.mnu among |entries| (the caller's
// listing of |folder|) and checks that it can be opened for writing.
// Changes nothing.  Fails on a menu file that cannot be opened or read and
// on one that is a link out of |room| (kRefused, naming the link and its
// target); such a failure names the file within |folder_dos|, the folder
// as the run named it, when that is given.  Up to |hold_open| of the files
// with spans stay open in their changes (MenuChange::held).
Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const std::vector<DirEntry>& entries,
                                     const RenumberContext& context, const MenuLinkRoom& room,
                                     const DosPath& folder_dos = DosPath(), size_t hold_open = 0);

// The folder the target of a menu link lies in must be one of |room|'s, or
// below one: else kRefused, naming the link and where it leads.
Status LinkStaysInRoom(const HostPath& link, const HostPath& target, const MenuLinkRoom& room);

// Whether |name| is a menu file's: *.mnu, letter case aside.
bool IsMenuName(std::string_view name);

}  // namespace tambriel
