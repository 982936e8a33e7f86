// The import's own endings: the two restores and the refusals.  Each shows
// its messages first and then leaves the board as it was.
#pragma once

#include <string>

#include "areadata/record_file.h"
#include "areadata/text_file.h"
#include "phases/endings.h"
#include "phases/run.h"

namespace tambriel {

// The files an import holds open.
struct ImportFiles {
  ImportFiles(Dos& dos, const Locations& where)
      : dat(dos, where.filecfg_dat),
        idx(dos, where.filecfg_idx),
        tmp(dos, where.filecfg_tmp),
        count(dos, where.count_file) {}

  RecordFile dat;
  TextFile idx;
  RecordFile tmp;
  TextFile count;  // TAMBRIEL.NUM, outside /C
};

// A line of FILECFG.IDX names no area left in the work copy; |named_twice|
// when an earlier line took the area of that name.
[[noreturn]] void RestoreAfterMissingName(Run& run, ImportFiles& files, const std::string& line,
                                          bool named_twice);
// The rebuilt count, |placed|, differs from the count file's, |counted|.
[[noreturn]] void RestoreAfterCountMismatch(Run& run, ImportFiles& files, int placed, int counted);
// A named area of the work copy, |name|, is missing from the rebuild.
[[noreturn]] void RestoreAfterUnplacedArea(Run& run, ImportFiles& files, const std::string& name);

// The refusals, which change nothing.
Refusal MissingFilecfg();
Refusal MissingWorkFiles();
// FILECFG.DAT no longer holds what the export copied into the work copy:
// one of the two has changed since (|work_copy_edited|: the work copy).
Refusal StaleExport(bool work_copy_edited);
// Whether the work copy is the one that changed: FILECFG.DAT, |filecfg|,
// still holds what the export's backup holds.
bool WorkCopyEdited(Run& run, const std::vector<uint8_t>& filecfg);
// The index places more areas than FILECFG.DAT has room for, from repeated
// or empty lines, or because the work copy has more than 200 named areas.
Refusal TooManyAreas(bool too_many_named);
// The menu folder cannot be found or listed.
Refusal BadMenuPath(const Location& menus, const Status& why);
// The lock file has been removed or replaced since this run took it.
Refusal LockLost(const HostPath& lock);

}  // namespace tambriel
