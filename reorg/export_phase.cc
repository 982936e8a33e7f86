#include "reorg/export_phase.h"

#include <cstdint>
#include <string_view>

#include "driver/endings.h"
#include "driver/run_state.h"

namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlinkingYellow = 128 + 14;

[[noreturn]] void Refuse(RunState& run, std::string_view first, std::string_view second) {
  run.console.Beep();
  run.console.WriteLine(first);
  run.console.WriteLine(second);
  // Why a name could not be resolved (two names that differ only in case,
  // say), which the lines above can't tell.
  std::string note = run.dos.TakeNote();
  if (!note.empty()) run.console.WriteLine(note);
  EndRun(100);
}

void WriteCountFile(RunState& run) {
  TextFile count(run.dos);
  count.Assign("TAMBRIEL.NUM");
  CheckIo(count.Create());
  count.WriteInteger(run.area_count);
  count.WriteLineEnd();
  CheckIo(count.TakeError());
  CheckIo(count.Close());
}

void ShowInstructions(Console& console) {
  console.NewLine();
  console.WriteLine("Edit FILECFG.IDX With Your Favorite Text Editor");
  console.WriteLine("And Then Re-Run with the /I switch to re create FILECFG.DAT");
  console.SetTextColor(kBlinkingYellow);
  console.Write("*WARNING*");
  console.SetTextColor(kWhite);
  console.Write("  Please DO NOT Change OR Delete The Area Names  ");
  console.SetTextColor(kBlinkingYellow);
  console.Write("*WARNING*");
  console.NewLine();
}

}  // namespace

void ExportPhase(RunState& run) {
  ShowBanner(run.console);
  // Opened for writing although only read, so a board file that may not be
  // written is refused here rather than later by the import.
  if (run.filecfg_dat.OpenExisting(kAreaRecordSize, run.access_mode) != 0) {
    Refuse(run, "Error Opening FILECFG.DAT ", "Please Correct Errors And Rerun");
  }
  int64_t records = 0;
  CheckIo(run.filecfg_dat.Size(&records));
  if (records > kMostAreaRecords) {
    Refuse(run, "FILECFG.DAT Has More Than 32767 Records!", "Please Correct Errors And Rerun");
  }
  if (run.filecfg_old.Create(kAreaRecordSize) != 0) {
    Refuse(run, "Undetected DOS Error!", "Cannot Create File On: " + run.host_dir);
  }
  CheckIo(run.filecfg_idx.Create());
  CheckIo(run.filecfg_tmp.Create(kAreaRecordSize));

  WriteProgressLine(run.console, " Reading  :  FILECFG.DAT");
  WriteProgressLine(run.console, " Creating :  FILECFG.TMP");
  WriteProgressLine(run.console, " Creating :  FILECFG.IDX");

  AreaRecord record;
  for (int64_t i = 0; i < records; ++i) {
    CheckIo(run.filecfg_dat.Read(record.bytes.data()));
    if (!record.IsBlank()) {
      run.filecfg_idx.WriteText(record.Name().view());
      run.filecfg_idx.WriteLineEnd();
      CheckIo(run.filecfg_idx.TakeError());
      ++run.area_count;
    }
    CheckIo(run.filecfg_old.Write(record.bytes.data()));
    CheckIo(run.filecfg_tmp.Write(record.bytes.data()));
  }
  // A rebuild may replace the board file once this run or a later one
  // imports, and the backup is what the operator falls back on then: it
  // must be on the disk before that can happen.
  CheckIo(run.filecfg_old.Sync());
  CheckIo(run.dos.SyncDir(HostDirName(run.filecfg_old.host_path())));

  if (!run.compress_mode) {
    WriteCountFile(run);
    ShowInstructions(run.console);
  }

  CheckIo(run.filecfg_idx.Close());
  CheckIo(run.filecfg_dat.Close());
  CheckIo(run.filecfg_tmp.Close());
  // FILECFG.OLD stays open to the end of the run; the exit cleanup closes it.
}
