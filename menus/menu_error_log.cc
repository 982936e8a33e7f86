/*
 * Reports the menu records a plan could not process, in a log file and on the console. Both walk
 * the plan's files in order, but the log takes its entries from each file's reports, while the
 * screen needs only report_count. The log is created, filled, checked for errors and prepared
 * here; no Close is called.
 */
#include "menus/menu_error_log.h"

#include "areadata/text_file.h"

namespace tambriel {

namespace {

constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kReportMark = 0x10;

}  // namespace

void WriteMenuErrorHeader(TextFile& log, const std::string& contact_line) {
  log.WriteLineEnd();
  log.WriteText("The Following Menu Records Could Not Be Processed.");
  log.WriteLineEnd();
  log.WriteText("Please Attempt To Correct These Errors And Rerun The Program");
  log.WriteLineEnd();
  log.WriteLineEnd();
  log.WriteText("If Errors Persist Please Send Offending Menu To: ");
  log.WriteLineEnd();
  log.WriteText(contact_line);
  log.WriteLineEnd();
}

void WriteMenuErrorEntry(TextFile& log, const std::string& menu_name, const MenuReport& report) {
  log.WriteLineEnd();
  log.WriteText("Error On Menu:");
  log.WriteText(menu_name);
  log.WriteLineEnd();
  log.WriteText("Error On Menu Entry #");
  // MenuReport counts records from 0, so the first entry of a menu is logged as #0.
  log.WriteInteger(report.record);
  log.WriteLineEnd();
  log.WriteText("Error On Type:");
  log.WriteInteger(report.type);
  log.WriteLineEnd();
  log.WriteText("Current Data :");
  log.WriteText(report.text);
  log.WriteLineEnd();
  log.WriteLineEnd();
}

bool HasReports(const MenuPlan& plan) {
  for (const MenuFilePlan& file : plan.files) {
    if (file.report_count > 0) return true;
  }
  return false;
}

Status WriteMenuErrorLog(TextFile& log, const MenuPlan& plan, const std::string& contact_line) {
  // Returning before Create means a plan with nothing to report starts no log.
  if (!HasReports(plan)) return Status::Ok();
  TRY(log.Create());
  WriteMenuErrorHeader(log, contact_line);
  for (const MenuFilePlan& file : plan.files) {
    for (const MenuReport& report : file.reports) WriteMenuErrorEntry(log, file.name, report);
  }
  // The write calls above hand back no status, so a failure in any of them is picked up here,
  // before Prepare.
  TRY(log.TakeError());
  return log.Prepare();
}

// Shows one identical line and beep per report, so a file with three reports gives three; the
// details are only in the log. The colour goes back to light grey after each line.
void ShowMenuReports(Console& console, const MenuPlan& plan) {
  for (const MenuFilePlan& file : plan.files) {
    for (size_t i = 0; i < file.report_count; ++i) {
      console.SetTextColor(kLightCyan);
      console.Beep();
      console.WriteByte(kReportMark);
      console.Write(" Error Processing Menu Record!");
      console.Write(" See File MENUS.ERR For More Information");
      console.NewLine();
      console.SetTextColor(kLightGrey);
    }
  }
}

std::string ContactLineSetting(const Environment& env) {
  // An empty value is taken as unset: a header line that names no one
  // helps nobody.
  std::optional<std::string> contact = env.Get("TAMBRIEL_CONTACT");
  if (contact && !contact->empty()) return *contact;
  return "The Person Who Looks After This Board's Menus";
}

}  // namespace tambriel
