#include "menus/menu_error_log.h"

#include "areadata/text_file.h"

namespace tambriel {

namespace {

constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kReportMark = 0x10;

Status WriteHeader(TextFile& log, const std::string& contact_line) {
  TRY(log.Create());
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
  TRY(log.TakeError());
  return log.Close();
}

void ShowReportLine(Console& console) {
  console.SetTextColor(kLightCyan);
  console.Beep();
  console.WriteByte(kReportMark);
  console.Write(" Error Processing Menu Record!");
  console.Write(" See File MENUS.ERR For More Information");
  console.NewLine();
  console.SetTextColor(kLightGrey);
}

// The log is closed after every entry, so it is complete up to the last
// report even when a later failure ends the run.
Status AppendEntry(TextFile& log, const std::string& menu_name, const MenuReport& report) {
  TRY(log.OpenAppend());
  log.WriteLineEnd();
  log.WriteText("Error On Menu:");
  log.WriteText(menu_name);
  log.WriteLineEnd();
  log.WriteText("Error On Menu Entry #");
  log.WriteInteger(report.record);
  log.WriteLineEnd();
  log.WriteText("Error On Type:");
  log.WriteInteger(report.type);
  log.WriteLineEnd();
  log.WriteText("Current Data :");
  log.WriteText(report.text);
  log.WriteLineEnd();
  log.WriteLineEnd();
  TRY(log.TakeError());
  return log.Close();
}

}  // namespace

Status ReportMenuProblems(Dos& dos, Console& console, const MenuPlan& plan, const Location& where,
                          const std::string& contact_line) {
  TextFile log(dos, where);
  int reported = 0;
  for (const MenuFilePlan& file : plan.files) {
    for (const MenuReport& report : file.reports) {
      if (reported == 0) TRY(WriteHeader(log, contact_line));
      ++reported;
      ShowReportLine(console);
      TRY(AppendEntry(log, file.name, report));
    }
  }
  return Status::Ok();
}

std::string ContactLineSetting(const Environment& env) {
  // An empty value is taken as unset: a header line that names no one
  // helps nobody.
  std::optional<std::string> contact = env.Get("TAMBRIEL_CONTACT");
  if (contact && !contact->empty()) return *contact;
  return "The Person Who Looks After This Board's Menus";
}

}  // namespace tambriel
