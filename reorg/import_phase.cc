#include "reorg/import_phase.h"

#include <algorithm>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "driver/endings.h"
#include "driver/run_state.h"
#include "menus/renumber_menus.h"
#include "reorg/board_commit.h"
#include "reorg/find_area.h"
#include "reorg/import_endings.h"

namespace {

void MissingWorkFiles(RunState& run) {
  run.console.Beep();
  run.console.WriteLine("Missing File Created By Required First Run With /O Switch");
  run.console.WriteLine("Please Run TAMBRIEL /O To create This File");
  EndRun(100);
}

void OpenInputs(RunState& run) {
  if (run.filecfg_dat.OpenExisting(kAreaRecordSize, run.access_mode) != 0) {
    run.console.Beep();
    run.console.WriteLine("Missing FILECFG.DAT");
    EndRun(100);
  }
  if (run.filecfg_idx.OpenRead() != 0) MissingWorkFiles(run);
  if (run.filecfg_tmp.OpenExisting(kAreaRecordSize, run.access_mode) != 0) MissingWorkFiles(run);
}

std::vector<AreaRecord> ToRecords(const std::vector<uint8_t>& bytes) {
  std::vector<AreaRecord> records(bytes.size() / kAreaRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<long>(i * kAreaRecordSize), kAreaRecordSize,
                records[i].bytes.begin());
  }
  return records;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The menu folder: MenuPath without its closing separator (a path stored
// without one is used whole); an empty path is the current folder.  The
// separator of a root (\ or C:\) stays: without it the path would name
// the current folder, and the wrong menus would be renumbered.
std::string MenuFolder(RunState& run, std::string* note) {
  std::string path = run.menu_path.str();
  const size_t n = path.size();
  if (n > 1 && IsSeparator(path[n - 1]) && path[n - 2] != ':') path.pop_back();
  if (path.empty()) path = run.start_dir;
  HostPath dir = run.dos.Resolve(path, PathUse::kExisting);
  *note = dir.note;
  if (dir.error != 0) return "";
  std::vector<std::string> names;
  if (run.dos.List(dir.path, "*.mnu", &names) != 0) return "";
  return dir.path;
}

// Filler records: area 200 when it is blank, else the first blank area of
// the work copy, else an all-zero record.  Never a copy of a named area.
AreaRecord Filler(const AreaRecord& area200, const WorkCopy& work) {
  if (area200.IsBlank()) return area200;
  for (const AreaRecord& r : work.records) {
    if (r.IsBlank()) return r;
  }
  return AreaRecord{};
}

int NamedCount(const WorkCopy& work) {
  return static_cast<int>(std::count_if(work.records.begin(), work.records.end(),
                                        [](const AreaRecord& r) { return !r.IsBlank(); }));
}

void CheckCount(RunState& run, int count, TextFile& count_file) {
  count_file.Assign("tambriel.num");
  CheckIo(count_file.OpenRead());
  int32_t value = 0;
  CheckIo(count_file.ReadInteger(&value));
  count_file.SkipRestOfLine();
  if (static_cast<int16_t>(value) != count) RestoreAfterCountMismatch(run, &count_file);
  CheckIo(count_file.Close());
}

}  // namespace

void ImportPhase(RunState& run) {
  Console& c = run.console;
  ShowBanner(c);
  int count = 0;

  OpenInputs(run);
  WriteProgressLine(c, " Re-Creating :  FILECFG.DAT");
  WriteProgressLine(c, " Reading     :  FILECFG.IDX");
  WriteProgressLine(c, " Searching   :  FILECFG.TMP");

  // One read of each file.  A board file without area 200, or a work copy
  // without a first record, fails as the read of that record would.
  std::vector<uint8_t> original;
  CheckIo(run.filecfg_dat.ReadRaw(&original));
  const size_t whole = original.size() / kAreaRecordSize * kAreaRecordSize;
  if (whole < kBoardAreas * kAreaRecordSize) CheckIo(doserr::kDiskRead);
  AreaRecord area200;
  std::copy_n(original.begin() + static_cast<long>(199 * kAreaRecordSize), kAreaRecordSize,
              area200.bytes.begin());

  WorkCopy work;
  std::vector<uint8_t> work_bytes;
  int64_t work_records = 0;
  CheckIo(run.filecfg_tmp.ReadAll(&work_bytes, &work_records));
  if (work_records == 0) CheckIo(doserr::kDiskRead);
  work.records = ToRecords(work_bytes);
  work.taken.assign(work.records.size(), false);

  // The board file must still be the one that was exported.
  if (work_bytes.size() != whole ||
      !std::equal(work_bytes.begin(), work_bytes.end(), original.begin())) {
    RefuseStaleExport(run);
  }

  std::string note;
  const std::string menu_dir = MenuFolder(run, &note);
  if (menu_dir.empty()) RefuseBadMenuPath(run, note);

  c.MoveCursor(1, 10);
  c.Write("Working...");
  RenumberMap map;
  std::vector<uint8_t> rebuilt;
  while (!run.filecfg_idx.Eof()) {
    std::string line = run.filecfg_idx.ReadString(kNameCapacity);
    run.filecfg_idx.SkipRestOfLine();
    int position = FindArea(c, work, line);
    if (position < 0) RestoreAfterMissingName(run, line);
    if (count == kBoardAreas) RefuseTooManyAreas(run, NamedCount(work) > kBoardAreas);
    work.taken[static_cast<size_t>(position)] = true;
    const AreaRecord& r = work.records[static_cast<size_t>(position)];
    rebuilt.insert(rebuilt.end(), r.bytes.begin(), r.bytes.end());
    ++count;
    map.push_back({position + 1, count});
  }

  c.SetTextColor(15);
  c.MoveCursor(1, 10);
  c.Write("Writing Out Blank Records Until 200 Records.");
  const AreaRecord filler = Filler(area200, work);
  for (int i = count; i < kBoardAreas; ++i) {
    rebuilt.insert(rebuilt.end(), filler.bytes.begin(), filler.bytes.end());
  }
  CheckIo(run.filecfg_dat.Close());

  TextFile count_file(run.dos);
  if (!run.compress_mode) CheckCount(run, count, count_file);
  // Every named area must have found its place.
  for (size_t i = 0; i < work.records.size(); ++i) {
    if (!work.records[i].IsBlank() && !work.taken[i]) {
      RestoreAfterCountMismatch(run, run.compress_mode ? nullptr : &count_file);
    }
  }

  RenumberContext context;
  context.map = &map;
  context.count = count;
  context.untaken_blank.assign(work.records.size() + 1, false);
  for (size_t i = 0; i < work.records.size(); ++i) {
    context.untaken_blank[i + 1] = work.records[i].IsBlank() && !work.taken[i];
  }
  RebuildCommit commit;
  commit.menus = PlanMenuRenumbering(run.dos, menu_dir, context);
  commit.files = LocateBoardFiles(run);
  commit.filecfg = run.filecfg_dat.host_path();
  commit.original = std::move(original);
  commit.rebuilt = std::move(rebuilt);

  c.NewLine();
  WriteProgressLine(c, " Updating Menu Files");
  CommitRebuild(run, commit);

  c.NewLine();
  c.WriteLine("Do Not Forget To Copy The New FILECFG.DAT To All Node Directories");
  CheckIo(run.filecfg_idx.Close());
  CheckIo(run.filecfg_tmp.Close());
  if (!run.compress_mode) CheckIo(count_file.Delete());
  CheckIo(run.filecfg_idx.Delete());
  CheckIo(run.filecfg_tmp.Delete());
}
