// Rewrites the "/F=" area references of the board's menu files after a
// rebuild, so every menu entry keeps naming the same area, and reports the
// references it cannot read.
//
// The work is split so a rebuild can check everything before it changes
// anything: PlanMenuRenumbering() reads every menu file and works out each
// span and each report, changing nothing; SpanWriter (menu_spans.h)
// writes the spans, and the error log (menu_error_log.h) the reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

// A rewritten entry as the report of a rebuild shows it.
struct MenuRewrite {
  int64_t record = 0;
  std::string before;  // its data text before the rebuild
  std::string after;   // and after
};

struct MenuFilePlan {
  std::string name;  // the file name as the folder listing gives it
  HostPath path;
  FileInfo seen;   // the file as the plan read it
  SpanList spans;  // in record order
  // The file as the plan opened it for writing, kept open for the commit's
  // write when it has spans and the plan may hold files open; else none.
  std::shared_ptr<File> held;

  MenuFileSpans Changes() const { return {path, spans.Spans()}; }

  size_t report_count = 0;  // records reported
  // Without a MenuPlanListener, every rewrite (one a span) and every
  // report, in record order; with one, they went to it instead.
  std::vector<MenuRewrite> rewrites;
  std::vector<MenuReport> reports;
};

// Takes what the plan finds beyond the spans, file by file and record by
// record, as it finds it: the log and the report of a rebuild are written
// as the menus are read, and no menu's texts are kept.  A failure stops
// the plan.
class MenuPlanListener {
 public:
  virtual ~MenuPlanListener() = default;
  virtual Status Rewritten(const std::string& menu, int64_t record, std::string_view before,
                           std::string_view after) = 0;
  virtual Status Reported(const std::string& menu, const MenuReport& report) = 0;
};

struct MenuPlan {
  HostPath folder;
  std::vector<MenuFilePlan> files;  // in byte order of their names

  // The spans of every file that has any.
  std::vector<MenuFileSpans> Changes() const;
};

// Reads every regular file matching *.mnu in |folder| and checks that it
// can be opened for writing.  Changes nothing.  Fails on a folder that
// cannot be listed and on a menu file that cannot be opened or read; such
// a failure names the file within |folder_dos|, the folder as the run named
// it, when that is given.  Up to |hold_open| of the files with spans stay
// open in their plans (MenuFilePlan::held).
Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const RenumberContext& context,
                                     const DosPath& folder_dos = DosPath(),
                                     MenuPlanListener* listener = nullptr,
                                     size_t hold_open = 0);

// The same on |entries|, the caller's listing of *.mnu in |folder|
// (Dos::ListEntries): a run that has listed the folder once to check it
// does not list it again.
Result<MenuPlan> PlanMenuRenumbering(Dos& dos, const HostPath& folder,
                                     const std::vector<DirEntry>& entries,
                                     const RenumberContext& context, const DosPath& folder_dos,
                                     MenuPlanListener* listener, size_t hold_open);

}  // namespace tambriel
