// A board for the tests of the commit and of the recovery: drive C: in a
// temporary folder, the board in C:\BBS with its menus in C:\BBS\MENUS, an
// older MENUS.ERR in C:\WORK where the run started, the board's lock held,
// and the commit of a rebuild worked out as the import would, with what
// the board must hold before and after it worked out apart from the code
// under test (e2e/rebuild_model.h).  FILECFG.DAT may be a link into a
// folder of its own, as boards whose nodes share one board file have it.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "areadata/text_file.h"
#include "board/board_change.h"
#include "board/board_lock.h"
#include "board/change_codec.h"
#include "board/change_report.h"
#include "board/commit.h"
#include "board/locations.h"
#include "board/proof.h"
#include "board/scratch_files.h"
#include "dos/dos.h"
#include "menus/menu_error_log.h"
#include "menus/menu_plan.h"
#include "support/board.h"
#include "support/files.h"
#include "support/rebuild_model.h"

namespace commit_test {

using tambriel::HostPath;

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline constexpr char kOlderLog[] = "An older MENUS.ERR\r\n";

enum class FilecfgAt {
  kBoardFolder,
  kLinked,  // C:\BBS\FILECFG.DAT links to C:\SHARED\FILECFG.DAT
};

// A board of named and blank areas and menus that have records to
// rewrite, to report and to keep; the rebuild puts the areas in reverse.
struct Layout {
  std::vector<std::string> names =
      BoardNames({{2, "Two"}, {5, "Five"}, {9, "Nine"}, {30, "Thirty"}});
  rebuild::Menus menus = {
      {"A.MNU", {rebuild::AreaRef(2), rebuild::Plain("Hello"), rebuild::AreaRef(30)}},
      {"B.MNU", {rebuild::Unreadable("/F=x")}},
      {"MAIN.MNU",
       {rebuild::AreaRef(9), rebuild::AreaRef(3), rebuild::AreaRef(5, "", " /F=2"),
        rebuild::AreaRef(200)}}};
  std::vector<std::string> lines = {"Thirty", "Nine", "Five", "Two"};
};

// FILECFG.DAT (read through a link) and the menus, by path from drive C:.
inline rebuild::Tree CommitFiles(const std::string& root) {
  rebuild::Tree files;
  for (auto& [path, bytes] : SnapshotTree(root)) {
    if (path.rfind("BBS/MENUS/", 0) == 0) files[path] = bytes;
  }
  // SnapshotTree passes over links.
  const std::string filecfg = root + "/BBS/FILECFG.DAT";
  if (::access(filecfg.c_str(), F_OK) == 0) files["BBS/FILECFG.DAT"] = ReadFileBytes(filecfg);
  return files;
}

// Every file of the drive, by path from its root.
inline rebuild::Tree AllFiles(const std::string& root) {
  rebuild::Tree files;
  for (auto& [path, bytes] : SnapshotTree(root)) files[path] = bytes;
  return files;
}

// The files in which two trees differ, by path: a failure shows which files
// differ rather than all their bytes.
inline std::vector<std::string> Differ(const rebuild::Tree& got, const rebuild::Tree& want) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : got) {
    auto it = want.find(path);
    if (it == want.end() || it->second != bytes) paths.push_back(path);
  }
  for (const auto& [path, bytes] : want) {
    if (!got.count(path)) paths.push_back(path + " (missing)");
  }
  return paths;
}

inline const std::vector<std::string> kSame;

struct Outcome {
  rebuild::Tree before;    // FILECFG.DAT and the menus as the commit found them
  rebuild::Tree complete;  // ... and as a complete commit leaves them
  std::string log;         // MENUS.ERR after a complete rebuild
  std::string report;      // TAMBRIEL.RPT after it
};

class CommitBoard {
 public:
  // With |hold_open|, the plan keeps that many menus open for the commit,
  // as the import does while it may; the others are opened again.
  explicit CommitBoard(tambriel::Disk& disk, FilecfgAt at = FilecfgAt::kBoardFolder,
                       size_t hold_open = 0)
      : dos_(disk, DriveC(dir_), HostPath(dir_.Sub("WORK"))) {
    MakeDir(dir_.Sub("BBS/MENUS"));
    MakeDir(dir_.Sub("WORK"));
    WriteFileBytes(dir_.Sub("BBS/QUICKCFG.DAT"), HostConfigBytes("C:\\BBS\\MENUS\\"));
    if (at == FilecfgAt::kLinked) {
      MakeDir(dir_.Sub("SHARED"));
      WriteFileBytes(dir_.Sub("SHARED/FILECFG.DAT"), FilecfgBytes(layout_.names));
      EXPECT_EQ(::symlink("../SHARED/FILECFG.DAT", dir_.Sub("BBS/FILECFG.DAT").c_str()), 0);
    } else {
      WriteFileBytes(dir_.Sub("BBS/FILECFG.DAT"), FilecfgBytes(layout_.names));
    }
    rebuild::WriteMenus(dir_.Sub("BBS/MENUS"), layout_.menus);
    WriteFileBytes(dir_.Sub("WORK/MENUS.ERR"), kOlderLog);
    where_ = tambriel::LocateQuickCfg(dos_, "C:\\BBS");
    EXPECT_TRUE(where_.quick_cfg.ok());
    tambriel::LocateRunFiles(dos_, "C:\\BBS\\MENUS\\", &where_);
    EXPECT_TRUE(where_.menu_dir.ok());
    lock_.emplace(dos_, where_.lock);
    tambriel::LockHolder holder;
    tambriel::Result<bool> taken = lock_->Take(&holder);
    EXPECT_TRUE(taken.ok() && *taken);

    const std::vector<std::string> records = rebuild::Records(FilecfgBytes(layout_.names));
    const rebuild::Rebuild model = rebuild::Model(records, layout_.lines);
    outcome_.before = CommitFiles(dir_.path());
    outcome_.complete = outcome_.before;
    outcome_.complete["BBS/FILECFG.DAT"] = model.filecfg;
    rebuild::MenuOutcome menus = rebuild::RenumberModel(layout_.menus, records, model);
    for (const auto& [name, bytes] : menus.files) outcome_.complete["BBS/MENUS/" + name] = bytes;
    outcome_.log = rebuild::ErrorLog(menus.reports);

    for (size_t k = 0; k < model.taken.size(); ++k) {
      map_.push_back({static_cast<int>(model.taken[k]) + 1, static_cast<int>(k) + 1});
    }
    context_.map = &map_;
    context_.count = static_cast<int>(map_.size());
    context_.untaken_blank.assign(records.size() + 1, false);
    for (size_t i = 0; i < records.size(); ++i) {
      context_.untaken_blank[i + 1] = records[i][0] == 0 && !model.is_taken[i];
    }
    outcome_.report = rebuild::ReportOf(records, model, menus);
    change_.maker = tambriel::ChangeMaker::kRebuild;
    tambriel::WholeFileChange& f = change_.filecfg;
    f.name = "FILECFG.DAT";
    f.before = Bytes(FilecfgBytes(layout_.names));
    f.after = Bytes(model.filecfg);
    // As the import reads it: the file FILECFG.DAT leads to, as it is now.
    tambriel::Result<tambriel::HostPath> target = tambriel::FilecfgTarget(dos_, where_);
    EXPECT_TRUE(target.ok());
    if (target.ok()) {
      f.target = *target;
      EXPECT_TRUE(dos_.disk().Stat(*target, &f.seen).ok());
    }
    change_.menu_path = where_.menu_folder_name;
    change_.map = map_;
    Plan(hold_open);
  }

  // The menus planned, as they are now.
  void Plan(size_t hold_open = 0) {
    for (tambriel::MenuChange& m : change_.menus) m.held.reset();
    tambriel::Result<std::vector<tambriel::DirEntry>> entries =
        dos_.ListEntries(where_.menu_dir.host, "*.mnu");
    EXPECT_TRUE(entries.ok());
    tambriel::Result<tambriel::MenuPlan> plan = tambriel::PlanMenuRenumbering(
        dos_, where_.menu_dir.host, entries.ok() ? *entries : std::vector<tambriel::DirEntry>{},
        context_, tambriel::MenuRoom(dos_, where_), tambriel::DosPath(), hold_open);
    EXPECT_TRUE(plan.ok());
    if (plan.ok()) {
      change_.menus = std::move(plan->files);
      change_.menu_names = std::move(plan->names);
    }
  }
  void Replan() { Plan(); }

  // The commit alone.
  tambriel::Result<tambriel::CommitEnd> CommitOnly() {
    const tambriel::CommitServices services{dos_, where_, *lock_, scratch_};
    return tambriel::CommitChange(services, change_);
  }

  // How every run ends: the change goes with the import, and with it any
  // menu it kept open; its scratch files go, then its lock.
  void End() {
    for (tambriel::MenuChange& m : change_.menus) m.held.reset();
    scratch_.RemoveAll();
    lock_->Release();
  }

  // The commit as the import runs it, and the ending: TAMBRIEL.RPT and
  // MENUS.ERR written beside the old ones before the board changes, and
  // put in their places once the commit stands.  The failure, if one
  // ended the run.
  tambriel::Result<tambriel::CommitEnd> Commit() {
    std::optional<tambriel::Result<tambriel::CommitEnd>> ended;
    {
      tambriel::TextFile report(dos_, where_.report);
      tambriel::TextFile log(dos_, where_.menus_err);
      tambriel::ChangeReport writer(report, log, rebuild::kContact);
      tambriel::Status begun = writer.Begin(change_);
      if (!begun.ok()) {
        ended.emplace(begun);
      } else {
        const tambriel::CommitServices services{dos_, where_, *lock_, scratch_};
        ended.emplace(tambriel::CommitChange(services, change_, &writer));
        if (ended->ok() && **ended == tambriel::CommitEnd::kDone) {
          tambriel::Status closed = log.is_open() ? log.Close() : tambriel::Status();
          if (closed.ok()) closed = report.Close();
          if (!closed.ok()) ended.emplace(closed);
        }
      }
    }
    End();
    return *ended;
  }

  // The journal this commit writes, worked out from the board's two
  // sides: FILECFG.DAT both ways, every menu's digests, the spans of both
  // sides of every menu the commit rewrites.
  tambriel::BoardChange JournalOfCommit() const {
    tambriel::BoardChange j = change_;
    j.filecfg.target = tambriel::HostPath();
    j.filecfg.seen = tambriel::FileInfo{};
    j.filecfg.before_digest = tambriel::DigestOf(j.filecfg.before.data(), j.filecfg.before.size());
    j.filecfg.after_digest = tambriel::DigestOf(j.filecfg.after.data(), j.filecfg.after.size());
    for (tambriel::MenuChange& m : j.menus) {
      m.path = tambriel::HostPath();
      m.seen = tambriel::FileInfo{};
      m.held.reset();
      const std::string& after = outcome_.complete.at("BBS/MENUS/" + m.name);
      m.after = tambriel::DigestOf(reinterpret_cast<const uint8_t*>(after.data()), after.size());
      m.before = m.spans.empty() ? m.after : tambriel::FileDigest{};
    }
    return j;
  }
  // What the journal's encoding holds, to compare two changes by.
  static std::vector<uint8_t> Encoded(const tambriel::BoardChange& c) {
    return tambriel::EncodeChange(c);
  }
  void WriteJournal(const tambriel::BoardChange& j) const {
    const std::vector<uint8_t> bytes = tambriel::EncodeChange(j);
    WriteFileBytes(where_.journal.str(), std::string(bytes.begin(), bytes.end()));
  }

  // Puts FILECFG.DAT and each menu on one side of the commit: |rebuilt|
  // and the names in |after| as a complete commit leaves them, the rest as
  // it found them.
  void Put(bool rebuilt, const std::vector<std::string>& after) const {
    const rebuild::Tree& from = rebuilt ? outcome_.complete : outcome_.before;
    WriteFileBytes(FilecfgFile(), from.at("BBS/FILECFG.DAT"));
    for (const auto& [path, bytes] : outcome_.before) {
      if (path.rfind("BBS/MENUS/", 0) != 0) continue;
      const std::string name = path.substr(10);
      const bool on_after = std::find(after.begin(), after.end(), name) != after.end();
      WriteFileBytes(dir_.Sub(path), on_after ? outcome_.complete.at(path) : bytes);
    }
  }

  // The file FILECFG.DAT is: itself, or where its link points.
  std::string FilecfgFile() const {
    return linked() ? dir_.Sub("SHARED/FILECFG.DAT") : dir_.Sub("BBS/FILECFG.DAT");
  }
  // Where the rebuilt FILECFG.DAT is written before it takes its place.
  std::string RebuiltFile() const {
    return linked() ? dir_.Sub("SHARED/TAMBRIEL.NEW") : dir_.Sub("BBS/TAMBRIEL.NEW");
  }
  bool linked() const { return FileExists(dir_.Sub("SHARED")); }

  // Whether C:\BBS\FILECFG.DAT is still the link it was made as.
  bool StillLinked() const {
    char text[256] = {};
    const ssize_t n = ::readlink(dir_.Sub("BBS/FILECFG.DAT").c_str(), text, sizeof text - 1);
    return n > 0 && std::string(text, static_cast<size_t>(n)) == "../SHARED/FILECFG.DAT";
  }

  tambriel::Dos& dos() { return dos_; }
  const TempDir& dir() const { return dir_; }
  const Outcome& outcome() const { return outcome_; }
  const tambriel::Locations& where() const { return where_; }
  // The board's files looked up again, as a run starting now finds them.
  void Relocate() {
    where_ = tambriel::LocateQuickCfg(dos_, "C:\\BBS");
    tambriel::LocateRunFiles(dos_, "C:\\BBS\\MENUS\\", &where_);
  }
  const tambriel::BoardChange& change() const { return change_; }
  tambriel::BoardChange& change() { return change_; }
  tambriel::BoardLock& lock() { return *lock_; }

  // Drive C: at |dir|.
  static tambriel::DriveMap DriveC(const TempDir& dir) {
    tambriel::DriveMap drives;
    drives.roots['C'] = HostPath(dir.path());
    return drives;
  }

 private:

  TempDir dir_;
  Layout layout_;
  tambriel::Dos dos_;
  tambriel::Locations where_;
  std::optional<tambriel::BoardLock> lock_;
  tambriel::ScratchFiles scratch_{dos_};
  tambriel::RenumberMap map_;
  tambriel::RenumberContext context_;
  tambriel::BoardChange change_;
  Outcome outcome_;
};

}  // namespace commit_test
