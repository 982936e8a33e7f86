#include "phases/list_phase.h"

#include <cstdint>
#include <string_view>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "areadata/text_file.h"
#include "phases/endings.h"
#include "phases/node_notes.h"

namespace tambriel {

namespace {

// Pads the number so that names line up at column 13 for areas 1 to 999.
std::string_view Separator(int64_t area) {
  if (area < 10) return "     ";
  if (area < 100) return "    ";
  return "   ";
}

[[noreturn]] void Refuse(Run& run, std::string reason, const Status& why) {
  Refusal r;
  r.banner = true;
  r.lines = {std::move(reason), "Please Correct Errors and Rerun"};
  // Why the board file could not be found, when the name alone can't say
  // (two names that differ only in case, say).
  for (std::string& line : WhyLines(why)) r.lines.push_back(std::move(line));
  Refuse(run.console, r);
}

}  // namespace

void ListPhase(Run& run) {
  // Read only and deny none: the board may hold the file open meanwhile,
  // and a read-only file lists as well.
  run.access_mode = FileAccessMode::kReadOnlyDenyNone;
  RecordFile dat(run.dos, run.where.filecfg_dat);
  if (Status opened = dat.OpenExisting(kAreaRecordSize, run.access_mode); !opened.ok()) {
    Refuse(run, "Error Opening FILECFG.DAT!", opened);
  }
  // Taken once: the listing has as many lines as the file had records when
  // it was opened, whatever the board does to it meanwhile.
  const int64_t records = Check(dat.Size());
  if (records > kMostAreaRecords) Refuse(run, "FILECFG.DAT Has More Than 32767 Records!", Status());

  TextFile lst(run.dos, run.where.filecfg_lst);
  Check(lst.Create());
  ShowBanner(run.console);
  WriteProgressLine(run.console, " Reading  : FILECFG.DAT");
  WriteProgressLine(run.console, " Writing  : FILECFG.LST");

  AreaRecord record;
  for (int64_t area = 1; area <= records; ++area) {
    Check(dat.Read(record.bytes.data()));
    AreaName name = record.Name();
    lst.WriteText("Area: ");
    lst.WriteInteger(area);
    lst.WriteText(Separator(area));
    lst.WriteText(name.empty() ? std::string_view("Area Not Defined") : name.view());
    lst.WriteLineEnd();
    Check(lst.TakeError());
  }

  run.console.NewLine();
  run.console.WriteLine("The contents Of FILECFG.DAT Are Now In FILECFG.LST");
  run.console.WriteLine("This Can Be Viewed With Your Favorite Text Editor");
  Check(dat.Close());
  Check(lst.Close());
  ShowNodeCopiesNotLikeTheBoards(run);
}

}  // namespace tambriel
