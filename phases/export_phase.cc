#include "phases/export_phase.h"

#include <cstdint>
#include <string_view>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "areadata/text_file.h"
#include "phases/endings.h"

namespace tambriel {

namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlinkingYellow = 128 + 14;

[[noreturn]] void Refuse(Run& run, std::string first, std::string second, const Status& why) {
  Refusal r;
  r.lines = {std::move(first), std::move(second)};
  // Why a name could not be resolved (two names that differ only in case,
  // say), which the lines above can't tell.
  for (std::string& line : WhyLines(why)) r.lines.push_back(std::move(line));
  Refuse(run.console, r);
}

void WriteCountFile(Run& run) {
  TextFile count(run.dos, run.where.count_file);
  Check(count.Create());
  count.WriteInteger(run.area_count);
  count.WriteLineEnd();
  Check(count.TakeError());
  Check(count.Close());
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

void ExportPhase(Run& run) {
  ShowBanner(run.console);
  // Opened for writing although only read, so a board file that may not be
  // written is refused here rather than later by the import.
  RecordFile dat(run.dos, run.where.filecfg_dat);
  if (Status opened = dat.OpenExisting(kAreaRecordSize, run.access_mode); !opened.ok()) {
    Refuse(run, "Error Opening FILECFG.DAT ", "Please Correct Errors And Rerun", opened);
  }
  const int64_t records = Check(dat.Size());
  if (records > kMostAreaRecords) {
    Refuse(run, "FILECFG.DAT Has More Than 32767 Records!", "Please Correct Errors And Rerun",
           Status());
  }
  // The backup is written whole beside the old one and takes its place
  // once it is complete and on the disk.
  RecordFile old(run.dos, run.where.filecfg_old);
  if (Status created = old.Create(kAreaRecordSize); !created.ok()) {
    Refuse(run, "Undetected DOS Error!", "Cannot Create File On: " + run.where.host_dir, created);
  }
  TextFile idx(run.dos, run.where.filecfg_idx);
  RecordFile tmp(run.dos, run.where.filecfg_tmp);
  Check(idx.Create());
  Check(tmp.Create(kAreaRecordSize));
  if (run.flags.compress) {
    // The compress reads them back and removes them: nobody needs them
    // after a crash.
    idx.SkipDurability();
    tmp.SkipDurability();
  }

  WriteProgressLine(run.console, " Reading  :  FILECFG.DAT");
  WriteProgressLine(run.console, " Creating :  FILECFG.TMP");
  WriteProgressLine(run.console, " Creating :  FILECFG.IDX");

  AreaRecord record;
  for (int64_t i = 0; i < records; ++i) {
    Check(dat.Read(record.bytes.data()));
    if (!record.IsBlank()) {
      idx.WriteText(record.Name().view());
      idx.WriteLineEnd();
      Check(idx.TakeError());
      ++run.area_count;
    }
    Check(old.Write(record.bytes.data()));
    Check(tmp.Write(record.bytes.data()));
  }
  // A rebuild may replace the board file once this run or a later one
  // imports, and the backup is what the operator falls back on then: it
  // must be on the disk, under its name, before that can happen.
  Check(old.Close());
  // In a compress, the commit makes the board folder durable before it
  // changes anything, the backup's name with it.
  if (!run.flags.compress) Check(run.dos.SyncDir(run.where.filecfg_old.host.Parent()));

  if (!run.flags.compress) {
    WriteCountFile(run);
    ShowInstructions(run.console);
  }

  Check(idx.Close());
  Check(dat.Close());
  Check(tmp.Close());
}

}  // namespace tambriel
