// The proof every write to the board rests on, for the commit of a
// change, its put-back and an undo alike: the file written is the regular
// file the change planned on, found from the board as it stands, never
// through a link it did not plan to follow and never by a path a record
// holds; at the moment of the write it is still as it was read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/locations.h"
#include "dos/dos.h"
#include "menus/menu_plan.h"

namespace tambriel {

// The file a rebuild replaces: FILECFG.DAT, or where it points.
Result<HostPath> FilecfgTarget(Dos& dos, const Locations& where);

// Where a menu that is a link may lead: the board folder and the menu
// folder, or below them, links followed.
MenuLinkRoom MenuRoom(Dos& dos, const Locations& where);

// The menu files of the menu folder as it stands: every *.mnu entry that
// is a regular file, or a link to one, in byte order of their names.
struct MenuFolder {
  HostPath folder;
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
};
Result<MenuFolder> ListMenuFolder(Dos& dos, const HostPath& folder);

// The file |name| stands for in |listed| now: the entry of that name, or
// the file it links to in |room|.  A name that is not a menu's, that the
// folder does not list, or that is not a regular file there, is refused
// (kChanged for one that is gone, kRefused for the others): a record may
// name only a menu of the board.
Result<HostPath> ResolveMenu(Dos& dos, const MenuFolder& listed, const std::string& name,
                             const MenuLinkRoom& room);

// |file| is open, and it and what |path| names now (no link followed) are
// the file |planned| describes, unchanged since (kChanged otherwise).
Status StillAsPlanned(Dos& dos, File& file, const HostPath& path, const FileInfo& planned);

// What a change is about to write must be files of their own: two names
// of one file would each be proved on their own and then written over one
// another.  Each file is added as it is opened, before it is read.
class DistinctFiles {
 public:
  // kRefused when |file| is one added before, under another name.
  Status Add(const FileInfo& file, const HostPath& path);

 private:
  std::map<std::pair<uint64_t, uint64_t>, HostPath> seen_;
};

}  // namespace tambriel
