// The menu records whose reference cannot be read: one console line each,
// and an entry each in MENUS.ERR, under one header.  The writer of a
// change's files (board/change_report.h) makes the log from the change.
#pragma once

#include <string>

#include "areadata/text_file.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"
#include "dos/location.h"
#include "menus/menu_change.h"

namespace tambriel {

// The log's head, and one entry.
void WriteMenuErrorHeader(TextFile& log, const std::string& contact_line);
void WriteMenuErrorEntry(TextFile& log, std::string_view menu_name, const ReportView& report);

// The console line of each of |count| reports.
void ShowMenuReports(Console& console, size_t count);

// The contact line of MENUS.ERR: TAMBRIEL_CONTACT when set, else a default.
std::string ContactLineSetting(const Environment& env);

}  // namespace tambriel
