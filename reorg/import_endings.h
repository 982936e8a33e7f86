// The import's own endings: the two restores and the refusals.  Each shows
// its messages first and then leaves the board as it was.
#pragma once

#include <string>

struct RunState;
class TextFile;

// A line of FILECFG.IDX names no area left in the work copy.
[[noreturn]] void RestoreAfterMissingName(RunState& run, const std::string& line);
// The rebuilt count differs from the count file, or a named area of the
// work copy is missing from the rebuild.  |count_file| is null in /C.
[[noreturn]] void RestoreAfterCountMismatch(RunState& run, TextFile* count_file);
// FILECFG.DAT no longer holds what the export copied.
[[noreturn]] void RefuseStaleExport(RunState& run);
// The index places more areas than FILECFG.DAT has room for, from repeated
// or empty lines, or because the work copy has more than 200 named areas.
[[noreturn]] void RefuseTooManyAreas(RunState& run, bool too_many_named);
// The menu folder cannot be entered or listed.
[[noreturn]] void RefuseBadMenuPath(RunState& run, const std::string& note);
