// The menu records whose reference cannot be read: one console line each,
// and an entry each in MENUS.ERR, under one header.  The log is written
// with the plan, as a replacement of the old one (text_file.h), and takes
// the old one's place only once the rebuild it reports on stands: a
// rebuild that is undone leaves an older log as it was.
#pragma once

#include <string>

#include "areadata/text_file.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/location.h"
#include "menus/menu_plan.h"

namespace tambriel {

// Whether the plan reports any record.
bool HasReports(const MenuPlan& plan);

// The log's head, and one entry, for a log written as the plan goes.
void WriteMenuErrorHeader(TextFile& log, const std::string& contact_line);
void WriteMenuErrorEntry(TextFile& log, const std::string& menu_name, const MenuReport& report);

// Writes every report of |plan| (made without a listener) into |log|,
// created anew, in file order;
// the log is made durable and left open, for its Close() to put it in
// place.  A plan without reports leaves the log alone: an older one is
// replaced only when there is something to report.
Status WriteMenuErrorLog(TextFile& log, const MenuPlan& plan, const std::string& contact_line);

// The console line of every report, in file order.
void ShowMenuReports(Console& console, const MenuPlan& plan);

// The contact line of MENUS.ERR: TAMBRIEL_CONTACT when set, else a default.
std::string ContactLineSetting(const Environment& env);

}  // namespace tambriel
