#include "reorg/import_endings.h"

#include "driver/endings.h"
#include "driver/run_state.h"
#include "reorg/board_files.h"

namespace {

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
void MoveBackupBack(RunState& run) {
  std::vector<uint8_t> backup, current;
  if (ReadWholeFile(run.dos, run.filecfg_old.name(), &backup) != 0) return;
  if (ReadWholeFile(run.dos, BoardPath(run, "\\FILECFG.DAT"), &current) != 0) return;
  if (!SameRecords(backup, current)) return;
  CheckIo(run.dos.Replace(run.filecfg_old.name(), BoardPath(run, "\\FILECFG.DAT")));
}

void CloseIfOpen(RecordFile& f) {
  if (f.is_open()) CheckIo(f.Close());
}

void CloseIfOpen(TextFile& f) {
  if (f.is_open()) CheckIo(f.Close());
}

}  // namespace

void RestoreAfterMissingName(RunState& run, const std::string& line) {
  Console& c = run.console;
  c.Beep();
  c.NewLine();
  c.SetTextColor(15);
  c.Write("Area: ");
  c.SetTextColor(14);
  c.Write("\"" + line + "\"");
  c.SetTextColor(15);
  c.Write(" Not Found In FILECFG.DAT");
  c.NewLine();
  c.SetTextColor(7);
  c.WriteLine("Probable Cause Is Area Name Change While Editing FILECFG.IDX");
  c.WriteLine("The Original FILECFG.DAT Has Been Restored");
  c.NewLine();
  c.WriteLine("Run TAMBRIEL /O and Re-Edit FILECFG.IDX");

  CloseIfOpen(run.filecfg_dat);
  CloseIfOpen(run.filecfg_tmp);
  CloseIfOpen(run.filecfg_idx);
  CheckIo(run.filecfg_idx.Delete());
  CheckIo(run.filecfg_tmp.Delete());
  TextFile count(run.dos);
  count.Assign("TAMBRIEL.NUM");
  (void)count.Delete();  // an absent count file does not stop the restore
  MoveBackupBack(run);
  EndRun(100);
}

void RestoreAfterCountMismatch(RunState& run, TextFile* count_file) {
  Console& c = run.console;
  c.NewLine();
  c.WriteLine("The Number Of New Areas Does Not Equal The Number Of Old Areas");
  c.NewLine();
  c.SetTextColor(15);
  c.WriteLine("You may not Add, Delete or Change Area Names");
  c.WriteLine("Please Re Run TAMBRIEL /O And ReEdit FILECFG.IDX");
  c.Beep();

  CloseIfOpen(run.filecfg_dat);
  MoveBackupBack(run);
  CloseIfOpen(run.filecfg_idx);
  if (count_file) CloseIfOpen(*count_file);
  CloseIfOpen(run.filecfg_tmp);
  CheckIo(run.filecfg_idx.Delete());
  CheckIo(run.filecfg_tmp.Delete());
  if (count_file) CheckIo(count_file->Delete());
  EndRun(100);
}

void RefuseStaleExport(RunState& run) {
  Console& c = run.console;
  c.Beep();
  c.WriteLine("FILECFG.DAT Has Changed Since FILECFG.IDX Was Made With The /O Switch");
  c.WriteLine("Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit FILECFG.IDX");
  EndRun(100);
}

void RefuseTooManyAreas(RunState& run, bool too_many_named) {
  Console& c = run.console;
  c.Beep();
  c.NewLine();
  c.WriteLine("FILECFG.IDX Places More Than 200 Areas; FILECFG.DAT Holds 200");
  // Editing the index cannot help a board that has more named areas than
  // the rebuilt file has room for.
  c.WriteLine(too_many_named
                  ? "Nothing Has Been Changed: FILECFG.DAT Has More Than 200 Named Areas"
                  : "Nothing Has Been Changed: Remove Repeated Or Empty Lines From FILECFG.IDX");
  EndRun(100);
}

void RefuseBadMenuPath(RunState& run, const std::string& note) {
  Console& c = run.console;
  c.WriteLine("Bad Path to Menu Files!");
  if (!note.empty()) c.WriteLine(note);
  c.WriteLine("Nothing Has Been Changed: Correct The Menu Path And Rerun");
  c.Beep();
  EndRun(100);
}
