#include <string>

#include "areadata/text_file.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/dos_path.h"
#include "driver/endings.h"
#include "menus/renumber_menus.h"

namespace {

void WriteHeader(TextFile& log, const std::string& contact_line) {
  CheckIo(log.Create());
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
  CheckIo(log.TakeError());
  CheckIo(log.Close());
}

void ShowReportLine(Console& console) {
  console.SetTextColor(11);
  console.Beep();
  console.WriteByte(0x10);
  console.Write(" Error Processing Menu Record!");
  console.Write(" See File MENUS.ERR For More Information");
  console.NewLine();
  console.SetTextColor(7);
}

// The log is closed after every entry, so it is complete up to the last
// report even when a later failure ends the run.
void AppendEntry(TextFile& log, const std::string& menu_name, const MenuReport& report) {
  CheckIo(log.OpenAppend());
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
  CheckIo(log.TakeError());
  CheckIo(log.Close());
}

}  // namespace

void ReportMenuProblems(Dos& dos, Console& console, const MenuPlan& plan,
                        const std::string& start_dir, const std::string& contact_line) {
  TextFile log(dos);
  // One separator, also when the start folder is a root.
  log.Assign(JoinDosPath(start_dir, "\\Menus.err"));
  int reported = 0;
  for (const MenuFilePlan& file : plan.files) {
    for (const MenuReport& report : file.reports) {
      // An older log is replaced only once this call has something to say.
      if (reported == 0) WriteHeader(log, contact_line);
      ++reported;
      ShowReportLine(console);
      AppendEntry(log, file.name, report);
    }
  }
}
