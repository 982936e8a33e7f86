#include "phases/import_endings.h"

#include <algorithm>

#include "areadata/records.h"
#include "board/proof.h"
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
// Returns whether the backup took FILECFG.DAT's place.
bool MoveBackupBack(Run& run) {
  const Locations& where = run.where;
  if (!where.filecfg_old.ok() || !where.filecfg_dat.ok()) return false;
  Result<HostPath> target = FilecfgTarget(run.dos, where);
  if (!target.ok()) return false;
  std::vector<uint8_t> backup, current;
  if (!ReadWholeFile(run.dos, where.filecfg_old.host, &backup, kMostBoardFileBytes).ok()) {
    return false;
  }
  if (!ReadWholeFile(run.dos, *target, &current, kMostBoardFileBytes).ok()) return false;
  if (!SameRecords(backup, current)) return false;
  Check(where.filecfg_dat.Named(run.dos.Replace(where.filecfg_old.host, *target)));
  return true;
}

// The index of an import is the operator's edit: it is kept, under a name
// of its own, for the next try.  A compress made its own, and it goes.
void KeepOrDeleteIndex(Run& run, ImportFiles& files) {
  if (run.flags.compress) {
    Check(files.idx.Delete());
    return;
  }
  const Locations& where = run.where;
  Check(where.filecfg_bak.Named(run.dos.Replace(where.filecfg_idx.host, where.filecfg_bak.host)));
}

// What the restore did, in a line of its own.
void ShowRestored(Run& run, bool put_back) {
  const std::string filecfg =
      put_back ? "FILECFG.DAT Was Put Back From FILECFG.OLD" : "FILECFG.DAT Was Never Changed";
  run.console.WriteLine(run.flags.compress ? filecfg
                                           : "Your Edit Is Kept As FILECFG.BAK; " + filecfg);
}

void CloseIfOpen(RecordFile& f) {
  if (f.is_open()) Check(f.Close());
}

void CloseIfOpen(TextFile& f) {
  if (f.is_open()) Check(f.Close());
}

}  // namespace

void RestoreAfterMissingName(Run& run, ImportFiles& files, const std::string& line,
                             bool named_twice) {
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
  if (named_twice) {
    c.WriteLine("That Name Is In FILECFG.DAT, But An Earlier Line Of FILECFG.IDX Took It");
  }

  CloseIfOpen(files.dat);
  CloseIfOpen(files.tmp);
  CloseIfOpen(files.idx);
  KeepOrDeleteIndex(run, files);
  Check(files.tmp.Delete());
  files.count.Delete().Ignore();  // an absent count file does not stop the restore
  ShowRestored(run, MoveBackupBack(run));
  EndRun(EndKind::kRefused);
}

namespace {

// The advice after a rebuild that would lose or add an area, then the
// restore.
[[noreturn]] void AdviseAndRestore(Run& run, ImportFiles& files) {
  Console& c = run.console;
  c.NewLine();
  c.SetTextColor(kWhite);
  c.WriteLine("You may not Add, Delete or Change Area Names");
  c.WriteLine("Please Re Run TAMBRIEL /O And ReEdit FILECFG.IDX");
  c.Beep();

  CloseIfOpen(files.dat);
  const bool put_back = MoveBackupBack(run);
  CloseIfOpen(files.idx);
  CloseIfOpen(files.count);
  CloseIfOpen(files.tmp);
  KeepOrDeleteIndex(run, files);
  Check(files.tmp.Delete());
  if (!run.flags.compress) Check(files.count.Delete());
  ShowRestored(run, put_back);
  EndRun(EndKind::kRefused);
}

}  // namespace

void RestoreAfterCountMismatch(Run& run, ImportFiles& files, int placed, int counted) {
  Console& c = run.console;
  c.NewLine();
  c.WriteLine("The Number Of New Areas Does Not Equal The Number Of Old Areas");
  c.WriteLine("FILECFG.IDX Names " + std::to_string(placed) + " Areas; TAMBRIEL.NUM Says " +
              std::to_string(counted));
  AdviseAndRestore(run, files);
}

void RestoreAfterUnplacedArea(Run& run, ImportFiles& files, const std::string& name) {
  Console& c = run.console;
  c.NewLine();
  c.SetTextColor(kWhite);
  c.Write("Area: ");
  c.SetTextColor(kYellow);
  c.Write("\"" + name + "\"");
  c.SetTextColor(kWhite);
  c.Write(" Of FILECFG.DAT Has No Line In FILECFG.IDX");
  c.NewLine();
  c.SetTextColor(kLightGrey);
  AdviseAndRestore(run, files);
}

Refusal MissingFilecfg() { return Refusal{.lines = {"Missing FILECFG.DAT"}}; }

Refusal MissingWorkFiles() {
  return Refusal{.lines = {"Missing File Created By Required First Run With /O Switch",
                           "Please Run TAMBRIEL /O To create This File"}};
}

Refusal StaleExport(bool work_copy_edited) {
  return Refusal{
      .lines = {std::string(work_copy_edited ? "FILECFG.TMP" : "FILECFG.DAT") +
                    " Has Changed Since FILECFG.IDX Was Made With The /O Switch",
                "Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit FILECFG.IDX"}};
}

bool WorkCopyEdited(Run& run, const std::vector<uint8_t>& filecfg) {
  // The export wrote the backup and the work copy from the same records:
  // a board file that still holds the backup's is not the one that changed.
  std::vector<uint8_t> backup;
  const Location& old = run.where.filecfg_old;
  return old.ok() && ReadWholeFile(run.dos, old.host, &backup, kMostBoardFileBytes).ok() &&
         SameRecords(backup, filecfg);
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

Refusal BadMenuPath(const Location& menus, const Status& why) {
  Refusal r;
  r.beep_first = false;
  r.lines.push_back("Bad Path to Menu Files!");
  std::string where = "MenuPath " + menus.dos.str();
  if (!why.host_path().empty()) where += " Leads To " + why.host_path().Shown();
  r.lines.push_back(where + ": " + ReasonFor(why));
  if (!why.detail().empty()) r.lines.push_back(why.detail());
  // A drive with no folder is set by a variable, not by the menu path.
  r.lines.push_back(why.blamed_setting().empty()
                        ? "Nothing Has Been Changed: Correct The Menu Path And Rerun"
                        : "Nothing Has Been Changed: Set " + why.blamed_setting() + " And Rerun");
  return r;
}

Refusal LockLost(const HostPath& lock) {
  Refusal r;
  r.lines = {"", "The Lock File Of This Run Has Been Removed Or Replaced", lock.Shown(),
             "Nothing Has Been Changed: Please Rerun When No Other Run Is Working"};
  return r;
}

}  // namespace tambriel
