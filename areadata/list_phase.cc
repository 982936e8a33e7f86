#include "areadata/list_phase.h"

#include <cstdint>
#include <string_view>

#include "driver/endings.h"
#include "driver/run_state.h"

namespace {

// Pads the number so that names line up at column 13 for areas 1 to 999.
std::string_view Separator(int64_t area) {
  if (area < 10) return "     ";
  if (area < 100) return "    ";
  return "   ";
}

[[noreturn]] void Refuse(RunState& run, std::string_view reason) {
  ShowBanner(run.console);
  run.console.Beep();
  run.console.WriteLine(reason);
  run.console.WriteLine("Please Correct Errors and Rerun");
  // Why the board file could not be found, when the name alone can't say
  // (two names that differ only in case, say).
  std::string note = run.dos.TakeNote();
  if (!note.empty()) run.console.WriteLine(note);
  EndRun(100);
}

}  // namespace

void ListPhase(RunState& run) {
  // Read only and deny none: the board may hold the file open meanwhile,
  // and a read-only file lists as well.
  run.access_mode = FileAccessMode::kReadOnlyDenyNone;
  if (run.filecfg_dat.OpenExisting(kAreaRecordSize, run.access_mode) != 0) {
    Refuse(run, "Error Opening FILECFG.DAT!");
  }
  // Taken once: the listing has as many lines as the file had records when
  // it was opened, whatever the board does to it meanwhile.
  int64_t records = 0;
  CheckIo(run.filecfg_dat.Size(&records));
  if (records > kMostAreaRecords) Refuse(run, "FILECFG.DAT Has More Than 32767 Records!");

  CheckIo(run.filecfg_lst.Create());
  ShowBanner(run.console);
  WriteProgressLine(run.console, " Reading  : FILECFG.DAT");
  WriteProgressLine(run.console, " Writing  : FILECFG.LST");

  AreaRecord record;
  for (int64_t area = 1; area <= records; ++area) {
    CheckIo(run.filecfg_dat.Read(record.bytes.data()));
    AreaName name = record.Name();
    TextFile& lst = run.filecfg_lst;
    lst.WriteText("Area: ");
    lst.WriteInteger(area);
    lst.WriteText(Separator(area));
    lst.WriteText(name.empty() ? std::string_view("Area Not Defined") : name.view());
    lst.WriteLineEnd();
    CheckIo(lst.TakeError());
  }

  run.console.NewLine();
  run.console.WriteLine("The contents Of FILECFG.DAT Are Now In FILECFG.LST");
  run.console.WriteLine("This Can Be Viewed With Your Favorite Text Editor");
  CheckIo(run.filecfg_dat.Close());
  CheckIo(run.filecfg_lst.Close());
}
