// What a rebuild flushes, and when, on a file system whose whole flush
// keeps everything written there (ext4 and the like) and on one where it
// does not (FAT, FUSE): there each file and folder is flushed on its own.
// Either way the rebuilt FILECFG.DAT and the journal are on the disk
// before the rebuilt file takes FILECFG.DAT's place, the log and the
// report before the commit begins or with it, and every menu written
// before the journal goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/in_process_run.h"

using tambriel::test::Call;
using tambriel::test::CallInfo;
using tambriel::test::InProcessRun;

namespace {

void LayOut(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Utilities"}}));
  // A rewritten entry for the report, an unreadable one for the log.
  board.WriteMenu("MAIN.MNU", {"/F=2", "/F=5 /L", "/F=x"});
  board.WriteMenu("FILES.MNU", {"/f=5"});
}

// Where in the run's calls each step came: the index of its first call.
struct Steps {
  explicit Steps(const std::vector<CallInfo>& log) : log_(log) {}

  size_t First(Call call, const std::string& path_end) const {
    for (size_t i = 0; i < log_.size(); ++i) {
      if (log_[i].call == call && log_[i].path.ends_with(path_end)) return i;
    }
    return log_.size();
  }
  size_t LastWrite(const std::string& path) const {
    size_t last = log_.size();
    for (size_t i = 0; i < log_.size(); ++i) {
      if (log_[i].call == Call::kWriteAt && log_[i].path == path) last = i;
    }
    return last;
  }
  // Whether |path| is synced after its last write and before |before|.
  bool SyncedBefore(const std::string& path, size_t before) const {
    const size_t from = LastWrite(path);
    if (from == log_.size()) return false;
    for (size_t i = from; i < before && i < log_.size(); ++i) {
      if (log_[i].call == Call::kSync && log_[i].path == path) return true;
    }
    return false;
  }
  int Count(Call call) const {
    return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                          [&](const CallInfo& c) { return c.call == call; }));
  }

 private:
  const std::vector<CallInfo>& log_;
};

struct Result {
  int exit_code = -1;
  std::map<std::string, std::string> files;
  std::vector<CallInfo> log;
  // Where the rebuilt file took FILECFG.DAT's place (exchanged with it),
  // and where the journal went (to be the undo record).
  size_t commit = 0;
  size_t journal_gone = 0;
};

Result Compress(bool whole) {
  Board board;
  LayOut(board);
  InProcessRun p(board);
  if (!whole) p.disk.whole_flush = [](const std::string&) { return false; };
  p.disk.recording = true;
  Result r;
  r.exit_code = p.Run({"/C"});
  for (const char* name : {"FILECFG.DAT", "FILECFG.OLD", "TAMBRIEL.UND"}) {
    r.files[name] = ReadFileBytes(board.board() + "/" + name);
  }
  for (const char* name : {"MAIN.MNU", "FILES.MNU"}) {
    r.files[name] = ReadFileBytes(board.menus() + "/" + name);
  }
  for (const char* name : {"MENUS.ERR", "TAMBRIEL.RPT"}) {
    r.files[name] = ReadFileBytes(board.work() + "/" + name);
  }
  r.log = p.disk.log;
  const Steps steps(r.log);
  r.commit = steps.First(Call::kExchange, "/TAMBRIEL.NEW");
  r.journal_gone = steps.First(Call::kRename, "/TAMBRIEL.JNL");
  // The paths the steps are looked for under.
  r.files["board"] = board.board();
  r.files["menus"] = board.menus();
  r.files["work"] = board.work();
  return r;
}

TEST(Flushes, EachFileOnItsOwnWhereAWholeFlushKeepsNotAll) {
  const Result whole = Compress(true);
  const Result each = Compress(false);
  for (const Result* r : {&whole, &each}) {
    ASSERT_EQ(r->exit_code, 0);
    ASSERT_LT(r->commit, r->journal_gone);
    ASSERT_LT(r->journal_gone, r->log.size());
  }
  // The same board either way.
  for (const char* name : {"FILECFG.DAT", "FILECFG.OLD", "MAIN.MNU", "FILES.MNU",
                                  "MENUS.ERR", "TAMBRIEL.RPT"}) {
    EXPECT_EQ(whole.files.at(name), each.files.at(name)) << name;
    EXPECT_FALSE(whole.files.at(name).empty()) << name;
  }

  {
    SCOPED_TRACE("a whole flush keeps everything");
    const Steps s(whole.log);
    const std::string& board = whole.files.at("board");
    const size_t commit = whole.commit;
    // One flush of the file system before the commit, one after the menus.
    EXPECT_EQ(s.Count(Call::kSyncFileSystem), 2);
    const size_t staged = s.First(Call::kSyncFileSystem, "");
    EXPECT_GT(staged, s.LastWrite(board + "/TAMBRIEL.JNL"));
    EXPECT_GT(staged, s.LastWrite(board + "/TAMBRIEL.NEW"));
    EXPECT_LT(staged, commit);
    EXPECT_FALSE(s.SyncedBefore(board + "/TAMBRIEL.NEW", commit)) << "flushed twice";
    EXPECT_FALSE(s.SyncedBefore(board + "/TAMBRIEL.JNL", commit)) << "flushed twice";
  }
  {
    SCOPED_TRACE("each file on its own");
    const Steps s(each.log);
    const std::string& board = each.files.at("board");
    const std::string& menus = each.files.at("menus");
    const size_t commit = each.commit;
    const size_t journal_gone = each.journal_gone;
    EXPECT_EQ(s.Count(Call::kSyncFileSystem), 0);
    EXPECT_TRUE(s.SyncedBefore(board + "/TAMBRIEL.NEW", commit));
    EXPECT_TRUE(s.SyncedBefore(board + "/TAMBRIEL.JNL", commit));
    // The log and the report, written under names of their own in the
    // work folder, are on the disk before the commit begins.
    std::set<std::string> work_files;
    for (const CallInfo& c : each.log) {
      if (c.call == Call::kWriteAt && c.path.starts_with(each.files.at("work") + "/TAMBRIEL.$")) {
        work_files.insert(c.path);
      }
    }
    EXPECT_EQ(work_files.size(), 2u);
    for (const std::string& path : work_files) {
      EXPECT_TRUE(s.SyncedBefore(path, commit)) << path;
    }
    for (const char* name : {"MAIN.MNU", "FILES.MNU"}) {
      EXPECT_TRUE(s.SyncedBefore(menus + "/" + name, journal_gone)) << name;
    }
    // The rename with its folder, before the journal goes.
    bool folder = false;
    for (size_t i = commit; i < journal_gone; ++i) {
      folder = folder || (each.log[i].call == Call::kSyncDir && each.log[i].path == board);
    }
    EXPECT_TRUE(folder) << "the board folder was not flushed between the commit and the journal";
  }
}

}  // namespace
