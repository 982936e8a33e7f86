// What the whole run shares, handed to every phase: the services, where
// every file is, the run flags and the export's name count.  Files are
// opened and closed by the phase that uses them.
#pragma once

#include <cstdint>
#include <string>

#include "areadata/record_file.h"
#include "board/board_lock.h"
#include "board/locations.h"
#include "board/scratch_files.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"

namespace tambriel {

struct RunFlags {
  bool export_phase = false;
  bool import_phase = false;
  bool list_phase = false;
  bool undo_phase = false;
  bool compress = false;  // /C: the export and the import in one run
};

struct Run {
  Dos& dos;
  Console& console;
  const Environment& env;
  const Locations& where;
  BoardLock& lock;
  ScratchFiles& scratch;
  std::string contact_line;  // the last header line of MENUS.ERR

  RunFlags flags;
  bool rebuild_undone = false;  // this run put back an unfinished rebuild
  int16_t area_count = 0;  // named areas written to FILECFG.IDX by the export
  FileAccessMode access_mode = FileAccessMode::kReadWrite;
};

}  // namespace tambriel
