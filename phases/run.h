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

// What a run has done to the board so far, for the last lines of a run
// that fails: an operator who sees a run end in an error must know whether
// the board changed.
enum class BoardSoFar {
  kNotLooked,    // no phase that may change it has begun: nothing to say
  kUnchanged,    // FILECFG.DAT and the menus are as the run found them
  kPutBack,      // as they were, once an unfinished rebuild was put back
  kRebuilt,      // the rebuild's commit stands
  kUndone,       // the undo's commit stands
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
  // Kept by the driver, which ends the run; none in a phase run alone.
  BoardSoFar* board = nullptr;
};

// Notes what the run has done to the board.  A phase that begins notes
// kUnchanged, which leaves a put-back already noted as it is.
inline void NoteBoard(Run& run, BoardSoFar now) {
  if (run.board == nullptr) return;
  if (now == BoardSoFar::kUnchanged && *run.board != BoardSoFar::kNotLooked) return;
  *run.board = now;
}

}  // namespace tambriel
