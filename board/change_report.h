// TAMBRIEL.RPT and MENUS.ERR, written from a change: the one writer of
// both, for a rebuild and an undo alike.  The report has one line for each
// area whose number changed, then one for each menu entry the change
// rewrites, as the commit's proof reads it, then one for each entry
// reported and left alone; the log, of a rebuild that reports any, an
// entry for each of those.  Both are written beside the old files and take
// their places once the change stands: a change that is put back leaves
// the older ones as they were.
#pragma once

#include <string>
#include <string_view>

#include "areadata/text_file.h"
#include "board/board_change.h"
#include "board/commit.h"

namespace tambriel {

class ChangeReport : public ChangeWatcher {
 public:
  ChangeReport(TextFile& report, TextFile& log, std::string contact_line)
      : report_(report), log_(log), contact_line_(std::move(contact_line)) {}

  // The commit's flush of the file system they are on will make them
  // durable: they need no flush of their own.
  void FlushedByCommit() { flushed_by_commit_ = true; }

  // Creates the report and writes the areas the change's map moves, named
  // as FILECFG.DAT named them before the change.
  Status Begin(const BoardChange& change);
  Status Rewritten(const MenuChange& menu, int64_t record, std::string_view before,
                   std::string_view after) override;
  // The reported entries, in the report and (for a rebuild) in MENUS.ERR;
  // both are then made durable and left open, for their Close() to put
  // them in place once the change stands.
  Status Proved(const BoardChange& change) override;

 private:
  TextFile& report_;
  TextFile& log_;
  std::string contact_line_;
  bool flushed_by_commit_ = false;
  std::string line_;  // a line too long to be made in place, kept for its room
  std::string shown_[3];  // names and texts with their control bytes shown, kept likewise
};

}  // namespace tambriel
