#include "phases/import_endings.h"

#include <algorithm>

#include "areadata/records.h"
#include "board/board_commit.h"
#include "board/whole_file.h"
#include "phases/endings.h"

namespace tambriel {

namespace {

constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;

// Two files hold the same records when they have as many whole records and
// each is the same byte for byte.
bool SameRecords(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = a.size() / kAreaRecordSize;
  return n == b.size() / kAreaRecordSize &&
         std::equal(a.begin(), a.begin() + static_cast<long>(n * kAreaRecordSize), b.begin());
}

// Moves the backup back over FILECFG.DAT in one rename, but only when the
// backup holds what FILECFG.DAT holds: a stale or partial backup must never
// replace a good board file, and a missing one leaves FILECFG.DAT alone.
// A FILECFG.DAT that is a link keeps its link: the backup takes the place
// of the file it points at.
void MoveBackupBack(Run& run) {
  const Locations& where = run.where;
  if (!where.filecfg_old.ok() || !where.filecfg_dat.ok()) return;
  Result<HostPath> target = FilecfgTarget(run.dos, where);
  if (!target.ok()) return;
  std::vector<uint8_t> backup, current;
  if (!ReadWholeFile(run.dos, where.filecfg_old.host, &backup, kMostBoardFileBytes).ok()) return;
  if (!ReadWholeFile(run.dos, *target, &current, kMostBoardFileBytes).ok()) return;
  if (!SameRecords(backup, current)) return;
  Check(where.filecfg_dat.Named(run.dos.Replace(where.filecfg_old.host, *target)));
}

void CloseIfOpen(RecordFile& f) {
  if (f.is_open()) Check(f.Close());
}

void CloseIfOpen(TextFile& f) {
  if (f.is_open()) Check(f.Close());
}

}  // namespace

void RestoreAfterMissingName(Run& run, ImportFiles& files, const std::string& line) {
  Console& c = run.console;
  c.Beep();
  c.NewLine();
  c.SetTextColor(kWhite);
  c.Write("Area: ");
  c.SetTextColor(kYellow);
  c.Write("\"" + line + "\"");
  c.SetTextColor(kWhite);
  c.Write(" Not Found In FILECFG.DAT");
  c.NewLine();
  c.SetTextColor(kLightGrey);
  c.WriteLine("Probable Cause Is Area Name Change While Editing FILECFG.IDX");
  c.WriteLine("The Original FILECFG.DAT Has Been Restored");
  c.NewLine();
  c.WriteLine("Run TAMBRIEL /O and Re-Edit FILECFG.IDX");

  CloseIfOpen(files.dat);
  CloseIfOpen(files.tmp);
  CloseIfOpen(files.idx);
  Check(files.idx.Delete());
  Check(files.tmp.Delete());
  files.count.Delete().Ignore();  // an absent count file does not stop the restore
  MoveBackupBack(run);
  EndRun(EndKind::kRefused);
}

void RestoreAfterCountMismatch(Run& run, ImportFiles& files) {
  Console& c = run.console;
  c.NewLine();
  c.WriteLine("The Number Of New Areas Does Not Equal The Number Of Old Areas");
  c.NewLine();
  c.SetTextColor(kWhite);
  c.WriteLine("You may not Add, Delete or Change Area Names");
  c.WriteLine("Please Re Run TAMBRIEL /O And ReEdit FILECFG.IDX");
  c.Beep();

  CloseIfOpen(files.dat);
  MoveBackupBack(run);
  CloseIfOpen(files.idx);
  CloseIfOpen(files.count);
  CloseIfOpen(files.tmp);
  Check(files.idx.Delete());
  Check(files.tmp.Delete());
  if (!run.flags.compress) Check(files.count.Delete());
  EndRun(EndKind::kRefused);
}

Refusal MissingFilecfg() { return Refusal{.lines = {"Missing FILECFG.DAT"}}; }

Refusal MissingWorkFiles() {
  return Refusal{.lines = {"Missing File Created By Required First Run With /O Switch",
                           "Please Run TAMBRIEL /O To create This File"}};
}

Refusal StaleExport() {
  return Refusal{
      .lines = {"FILECFG.DAT Has Changed Since FILECFG.IDX Was Made With The /O Switch",
                "Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit FILECFG.IDX"}};
}

Refusal TooManyAreas(bool too_many_named) {
  // Editing the index cannot help a board that has more named areas than
  // the rebuilt file has room for.
  return Refusal{
      .lines = {"", "FILECFG.IDX Places More Than 200 Areas; FILECFG.DAT Holds 200",
                too_many_named
                    ? "Nothing Has Been Changed: FILECFG.DAT Has More Than 200 Named Areas"
                    : "Nothing Has Been Changed: Remove Repeated Or Empty Lines From FILECFG.IDX"}};
}

Refusal BadMenuPath(const Status& why) {
  Refusal r;
  r.beep_first = false;
  r.beep_last = true;
  r.lines.push_back("Bad Path to Menu Files!");
  if (!why.detail().empty()) r.lines.push_back(why.detail());
  r.lines.push_back("Nothing Has Been Changed: Correct The Menu Path And Rerun");
  return r;
}

Refusal LockLost(const HostPath& lock) {
  Refusal r;
  r.lines = {"", "The Lock File Of This Run Has Been Removed Or Replaced", lock.str(),
             "Nothing Has Been Changed: Please Rerun When No Other Run Is Working"};
  return r;
}

}  // namespace tambriel
