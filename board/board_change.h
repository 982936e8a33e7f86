// A change to the board, as one value: the files it replaces whole
// (FILECFG.DAT), the spans it writes into the menu files, what each file
// holds before the change and after it, the menu files there are, and
// what made it.  A rebuild makes one from its rules and the menu plan; an
// undo makes the inverse of a stored one; a recovery decodes one from a
// journal.  One engine proves, commits and puts back every change
// (commit.h); the journal and the undo record are its encoding
// (change_codec.h); TAMBRIEL.RPT and MENUS.ERR are written from it
// (change_report.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/disk.h"
#include "dos/paths.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

// What made a change, which a journal says: the message after a crash
// depends on it.
enum class ChangeMaker : uint8_t {
  kRebuild = 1,  // /I or /C: its commit leaves the undo record
  kUndo = 2,     // /U: its commit removes the undo record
};

// A file the change replaces whole: FILECFG.DAT.
struct WholeFileChange {
  std::string name;  // in the board folder, as found there
  // The file the name resolves to (a link's target: a board file shared
  // by the folders of several nodes is rebuilt where it is), and the file
  // as it was read for the change.  Not kept by the encoding: a recovery
  // and an undo find the file from the board as it stands.
  HostPath target;
  FileInfo seen;
  std::vector<uint8_t> before, after;
  FileDigest before_digest, after_digest;
};

// A node folder's copy of FILECFG.DAT, replaced with it: it holds what
// the board's file holds before the change, and is given what the board's
// is given.
struct NodeCopy {
  std::string folder;  // the node folder as TAMBRIEL_NODES names it
  std::string name;    // FILECFG.DAT's name in it, as found there
  // The file the name resolves to, and the file as it was read for the
  // change.  Not kept by the encoding, as for FILECFG.DAT.
  HostPath target;
  FileInfo seen;
};

struct BoardChange {
  ChangeMaker maker = ChangeMaker::kRebuild;
  WholeFileChange filecfg;
  std::string menu_path;  // the menu folder as the change's run named it
  RenumberMap map;        // which area moved where
  // Every menu file of the menu folder, in byte order of their names:
  // those the change writes (with spans) and those it leaves.
  std::vector<MenuChange> menus;
  // The name of every menu file the folder lists, those of files reached
  // by another name among them, in byte order.
  std::vector<std::string> menu_names;
  // The node folders' copies of FILECFG.DAT, in the order TAMBRIEL_NODES
  // names them.
  std::vector<NodeCopy> nodes;

  size_t report_count() const {
    size_t n = 0;
    for (const MenuChange& m : menus) n += m.reports.size();
    return n;
  }
};

}  // namespace tambriel
