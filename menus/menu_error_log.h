// The menu records whose reference cannot be read: one console line each,
// and an entry each in MENUS.ERR, under a header written at the first one.
#pragma once

#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/location.h"
#include "menus/menu_plan.h"

namespace tambriel {

// Writes the log and the console lines of every report of |plan|, in file
// order, as a pass over the folder that met them would.  An older log is
// replaced only when there is something to report.
Status ReportMenuProblems(Dos& dos, Console& console, const MenuPlan& plan, const Location& log,
                          const std::string& contact_line);

// The contact line of MENUS.ERR: TAMBRIEL_CONTACT when set, else a default.
std::string ContactLineSetting(const Environment& env);

}  // namespace tambriel
