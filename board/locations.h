// Where every file of the run is.  The names are looked up once, at start-
// up, from one table: the board folder is where QUICK's QUICKCFG.DAT is,
// the work files are in the folder the run started in, and the menu folder
// is MenuPath.  From then on the run works on these host paths alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/location.h"

namespace tambriel {

// A node folder of a board of several nodes, and its copy of FILECFG.DAT
// (nodes.h).
struct NodeFolder {
  std::string named;  // as TAMBRIEL_NODES names it
  Location folder;
  Location filecfg;   // found without regard to case; failed when the folder is
};

struct Locations {
  HostPath start_dir;    // the current directory at start
  std::string host_dir;  // QUICK, verbatim: the board folder as the run names it
  Location quick_cfg;    // QUICK + "\quickcfg.dat"

  // In the board folder, which holds QUICKCFG.DAT.
  HostPath board_dir;
  Location filecfg_dat;  // also FILECFG.DAT's name when a restore puts it back
  Location filecfg_old;  // the backup
  // The program's own files there: the lock of a run that may change the
  // board, the journal of a commit, and the undo record of the last rebuild.
  HostPath lock;
  HostPath journal;
  HostPath undo;
  // The program's temporary files (IsOwnTemporary) the board folder held
  // when it was read at start-up; none when it could not be read then.
  // Only a run that holds the lock writes them, so a run that takes the
  // lock later finds no others but those a run that held it meanwhile left.
  std::optional<std::vector<std::string>> board_temporaries;
  // The replacements (IsReplacementName) the start folder held then, where
  // a run writes its work files, the list, the log and the report; none
  // when it is the board folder or could not be read.  Each is locked by
  // its writer while it is written, so one nobody holds was left by a run
  // that was killed.
  std::optional<std::vector<std::string>> start_temporaries;

  // In the start folder.
  Location filecfg_tmp;
  Location filecfg_idx;
  Location filecfg_lst;
  Location count_file;  // TAMBRIEL.NUM
  Location menus_err;
  Location filecfg_bak;  // an edited index kept when an import is undone
  Location report;       // TAMBRIEL.RPT: what the last rebuild moved

  // MenuPath's folder.  Only the import looks at it.
  Location menu_dir;
  // The menu folder as a journal or an undo record names it, to be told
  // again by a later run wherever it starts: MenuPath itself when it names
  // the folder from a drive's root or as a host path; else (a path from
  // the current folder or drive, or none) the folder as DOS names it from
  // its drive's root, or its host path when it is on no drive.
  std::string menu_folder_name;

  // The node folders other than the board folder, each once (nodes.h).
  std::vector<NodeFolder> nodes;
};

// Files a run of this program writes on its way to replacing another: the
// rebuilt FILECFG.DAT (TAMBRIEL.NEW) and the replacements of whole files
// (TAMBRIEL.$00 ...), by the names it writes them under.
bool IsOwnTemporary(std::string_view name);
// The replacements alone: TAMBRIEL.$00 ...
bool IsReplacementName(std::string_view name);

// The first step of the start-up: the start folder, QUICK, and where
// QUICKCFG.DAT is (a failed look-up is left in quick_cfg.lookup).  With
// |listings|, the folders read are kept for the next step.
Locations LocateQuickCfg(Dos& dos, const std::string& host_dir,
                         FolderListings* listings = nullptr);

// Once QUICKCFG.DAT has been read: every other file.  Needs a QUICKCFG.DAT
// that was found.  A name that leads nowhere keeps its failure in its
// Location, for the phase that uses the file to deal with.  |listings| are
// those of the first step, when nothing has changed in the folders since.
void LocateRunFiles(Dos& dos, const std::string& menu_path, Locations* where,
                    FolderListings* listings = nullptr);

}  // namespace tambriel
