#include "phases/export_phase.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "areadata/text_file.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "phases/endings.h"
#include "phases/node_notes.h"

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
  r.lines.push_back("Nothing Has Been Changed");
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

// What an index from an earlier export holds, when there is one: the
// operator may have edited it, and this run is about to write another.
std::optional<std::vector<uint8_t>> IndexThere(Run& run) {
  const Location& idx = run.where.filecfg_idx;
  if (!idx.ok()) return std::nullopt;
  // A link or anything else but a file under that name is replaced, as
  // every file this run writes is, not read.
  const FileInfo there = Check(run.dos.LinkStat(idx.host));
  if (there.kind != FileKind::kRegular) return std::nullopt;
  std::vector<uint8_t> bytes;
  Status read = ReadWholeFile(run.dos, idx.host, &bytes, kMostIndexBytes);
  if (read.kind() == StatusKind::kDosError && read.error() == doserr::kFileNotFound) {
    return std::nullopt;
  }
  Check(idx.Named(std::move(read)));
  return bytes;
}

// An index that is not the one this run writes is kept under the name an
// import keeps an edit under, before the new one takes its place.
void KeepEditedIndex(Run& run, const std::optional<std::vector<uint8_t>>& there,
                     const std::string& written) {
  if (!there || std::equal(there->begin(), there->end(), written.begin(), written.end())) return;
  const Locations& where = run.where;
  Check(where.filecfg_bak.Named(run.dos.Replace(where.filecfg_idx.host, where.filecfg_bak.host)));
  Check(run.dos.SyncDir(where.filecfg_bak.host.Parent()));
  // Shown again after the banner of a compress's import.
  const std::string line = "An Edited FILECFG.IDX Was There: It Is Kept As FILECFG.BAK";
  run.console.AddNotice(line);
  run.console.WriteLine(line);
  run.console.NoticesShown();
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
  NoteBoard(run, BoardSoFar::kUnchanged);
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
  const std::optional<std::vector<uint8_t>> index_there = IndexThere(run);
  std::string written;  // the new index, as it is written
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
      written.append(record.Name().view()).append("\r\n");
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
  KeepEditedIndex(run, index_there, written);

  if (!run.flags.compress) {
    WriteCountFile(run);
    ShowInstructions(run.console);
  }

  Check(idx.Close());
  Check(dat.Close());
  Check(tmp.Close());
  // A compress's import refuses node copies that would not do, and says why.
  if (!run.flags.compress) ShowNodeCopiesNotLikeTheBoards(run);
  // A compress's work files are its own: whatever ends the run before the
  // import half removes them, they go with it.
  if (run.flags.compress) {
    run.scratch.Add(run.where.filecfg_idx.host);
    run.scratch.Add(run.where.filecfg_tmp.host);
  }
}

}  // namespace tambriel
