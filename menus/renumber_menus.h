// Rewrites the "/F=" area references of the board's menu files after a
// rebuild, so every menu entry keeps naming the same area, and logs the
// references it cannot read to MENUS.ERR.
//
// The work is split so a rebuild can check everything before it changes
// anything: PlanMenuRenumbering() reads every menu file and works out each
// rewritten record and each report, changing nothing; WriteMenuChanges()
// writes the records, and ReportMenuProblems() the log and the screen lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "menus/renumber_map.h"

class Console;
class Dos;

constexpr size_t kMenuRecordSize = 167;
using MenuRecord = std::array<uint8_t, kMenuRecordSize>;

struct MenuChange {
  int64_t record;  // index from 0
  MenuRecord before;
  MenuRecord after;
};

struct MenuReport {
  int64_t record;
  uint8_t type;
  std::string text;  // EntryData as the log shows it
};

struct MenuFilePlan {
  std::string host_path;
  std::string name;  // the file name as the folder listing gives it
  std::vector<MenuChange> changes;  // in record order
  std::vector<MenuReport> reports;  // in record order
  // Every whole record of the file with the changes already applied: the
  // writes take their spans from here.
  std::vector<uint8_t> records;
};

struct MenuPlan {
  std::vector<MenuFilePlan> files;  // in byte order of their names
};

// What the references may point at besides the map.
struct RenumberContext {
  const RenumberMap* map = nullptr;
  int count = 0;  // entries of the map that are read
  // untaken_blank[n] is true when old area n was a blank area that no
  // index line took; a reference to it is reported, not rewritten.  Indexed
  // by area number (element 0 is never read); numbers beyond its end are
  // treated like any other number the map does not hold.
  std::vector<bool> untaken_blank;
};

// Reads every regular file matching *.mnu in the folder |menu_host_dir|
// and checks it can be opened for writing.  Changes nothing.  A file that
// cannot be opened or read ends the run through CheckIo.
MenuPlan PlanMenuRenumbering(Dos& dos, const std::string& menu_host_dir,
                             const RenumberContext& context);

// Writes the changed records of every file (each file's changes in one
// go) and has them made durable.  Ends the run through CheckIo on a failure.
void WriteMenuChanges(Dos& dos, const MenuPlan& plan);

// Writes MENUS.ERR under |start_dir| and one console line per report, in
// file order, as a call that met the reports would.
void ReportMenuProblems(Dos& dos, Console& console, const MenuPlan& plan,
                        const std::string& start_dir, const std::string& contact_line);

// The whole renumbering in one call: plan, write, report.
void RenumberMenus(Dos& dos, Console& console, const std::string& menu_host_dir,
                   const RenumberContext& context, const std::string& start_dir,
                   const std::string& contact_line);

// The contact line of MENUS.ERR: TAMBRIEL_CONTACT when set, else a default.
struct Environment;
std::string ContactLineSetting(const Environment& env);
