// TAMBRIEL.RPT, written by every rebuild (and by an undo) in the start
// folder beside MENUS.ERR: one line for each area whose number changed, then
// one for each menu entry whose reference was rewritten, then one for each
// entry that was reported and left alone.  An operator reads it instead of
// comparing two listings by hand.
#pragma once

#include <string>
#include <vector>

#include "areadata/records.h"
#include "areadata/text_file.h"
#include "menus/menu_error_log.h"
#include "menus/menu_plan.h"
#include "menus/renumber_map.h"

namespace tambriel {

struct RebuildReport {
  struct Area {
    int old_area = 0;
    int new_area = 0;
    std::string name;
  };
  struct Rewrite {
    std::string menu;
    int64_t record = 0;
    std::string before, after;
  };
  struct Reported {
    std::string menu;
    int64_t record = 0;
    std::string text;
  };
  std::vector<Area> areas;        // in the order of their new numbers
  std::vector<Rewrite> rewrites;  // in file and record order
  std::vector<Reported> reported;
};

// What a rebuild of the areas |before| (FILECFG.DAT's records as it found
// them) by |map|, with |plan| for the menus, moved.
RebuildReport ReportOf(const RenumberMap& map, const std::vector<AreaRecord>& before,
                       const MenuPlan& plan);

// Writes the report into |file|, created anew, and makes it durable; the
// file is left open, for its Close() to put it in place once the rebuild
// stands.
Status WriteRebuildReport(TextFile& file, const RebuildReport& report);

// MENUS.ERR and TAMBRIEL.RPT of a rebuild, written as its plan reads the
// menus, so that no menu's texts are kept: the report's areas first, then
// each rewritten entry as the plan finds it; the reported entries go to the
// log as they come (the log is made at the first) and to the report's end.
class RebuildOutputs : public MenuPlanListener {
 public:
  RebuildOutputs(TextFile& log, TextFile& report, std::string contact_line)
      : log_(log), report_(report), contact_line_(std::move(contact_line)) {}

  // Creates the report and writes the areas |map| moves; |before| is
  // FILECFG.DAT's records as the rebuild found them.
  Status Begin(const RenumberMap& map, const std::vector<AreaRecord>& before);
  Status Rewritten(const std::string& menu, int64_t record, std::string_view before,
                   std::string_view after) override;
  Status Reported(const std::string& menu, const MenuReport& report) override;
  // Ends the report and makes both files durable, left open for their
  // Close() to put them in place once the rebuild stands.  With
  // |flushed_by_commit|, the commit's flush of their file system will do
  // that before they are put in place.
  Status Finish(bool flushed_by_commit = false);

 private:
  TextFile& log_;
  TextFile& report_;
  std::string contact_line_;
  // The reported entries, for the report's last lines at Finish, kept
  // short: each its menu (an index into menus_), record and text.
  std::vector<std::string> menus_;
  std::string reported_;
  std::string line_;  // a line too long to be made in place, kept for its room
};

}  // namespace tambriel
