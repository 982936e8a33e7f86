// The commit of a rebuild on a disk that fails on cue: whichever write,
// rename or sync fails, FILECFG.DAT and every menu file end either as the
// complete result or exactly as before, and a journal left behind puts the
// board back by itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/disk.h"
#include "dos/dos.h"
#include "driver/endings.h"
#include "driver/run_program.h"
#include "driver/run_state.h"
#include "e2e/rebuild_model.h"
#include "menus/renumber_menus.h"
#include "reorg/board_commit.h"
#include "reorg/journal.h"
#include "support/board.h"

namespace {

using namespace rebuild;

enum class Op { kWrite, kRename, kSync, kSyncDir, kSyncFileSystem, kUnlink };

const char* OpName(Op op) {
  switch (op) {
    case Op::kWrite:
      return "WriteAt";
    case Op::kRename:
      return "Rename";
    case Op::kSync:
      return "Sync";
    case Op::kSyncDir:
      return "SyncDir";
    case Op::kSyncFileSystem:
      return "SyncFileSystem";
    case Op::kUnlink:
      return "Unlink";
  }
  return "?";
}

// The real disk, except that once armed the Nth operation of one kind
// fails, and with |sticky| every later one of that kind too: a fault that
// goes away, and one that does not.
class FailingDisk : public Disk {
 public:
  FailingDisk(Op op, int nth, bool sticky) : op_(op), nth_(nth), sticky_(sticky) {}

  void Arm() { armed_ = true; }
  bool failed() const { return failed_; }

  int Open(const std::string& path, int flags, int* fd) override {
    return real_.Open(path, flags, fd);
  }
  int Close(int fd) override { return real_.Close(fd); }
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override {
    return real_.ReadAt(fd, buf, n, offset, got);
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    if (Fails(Op::kWrite)) {
      *put = 0;
      return ENOSPC;
    }
    return real_.WriteAt(fd, buf, n, offset, put);
  }
  int Size(int fd, int64_t* size) override { return real_.Size(fd, size); }
  int Truncate(int fd, int64_t size) override { return real_.Truncate(fd, size); }
  int Sync(int fd) override { return Fails(Op::kSync) ? EIO : real_.Sync(fd); }
  int Stat(const std::string& path, FileInfo* info) override { return real_.Stat(path, info); }
  int ListDir(const std::string& path, std::vector<std::string>* names) override {
    return real_.ListDir(path, names);
  }
  int Unlink(const std::string& path) override {
    return Fails(Op::kUnlink) ? EIO : real_.Unlink(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails(Op::kRename) ? EIO : real_.Rename(from, to);
  }
  int SyncDir(const std::string& path) override {
    return Fails(Op::kSyncDir) ? EIO : real_.SyncDir(path);
  }
  int SyncFileSystem(const std::string& dir) override {
    return Fails(Op::kSyncFileSystem) ? EIO : real_.SyncFileSystem(dir);
  }
  int SyncFileSystemOf(int fd) override {
    return Fails(Op::kSyncFileSystem) ? EIO : real_.SyncFileSystemOf(fd);
  }
  int GetCwd(std::string* path) override { return real_.GetCwd(path); }
  int ChDir(const std::string& path) override { return real_.ChDir(path); }

 private:
  bool Fails(Op op) {
    if (!armed_ || op != op_) return false;
    ++seen_;
    const bool fail = seen_ == nth_ || (sticky_ && seen_ > nth_);
    failed_ = failed_ || fail;
    return fail;
  }

  RealDisk real_;
  Op op_;
  int nth_;
  bool sticky_;
  bool armed_ = false;
  bool failed_ = false;
  int seen_ = 0;
};

// A board of named and blank areas and menus that have records to
// rewrite, to report and to keep; the rebuild puts the areas in reverse.
struct Layout {
  std::vector<std::string> names =
      BoardNames({{2, "Two"}, {5, "Five"}, {9, "Nine"}, {30, "Thirty"}});
  Menus menus = {{"A.MNU", {AreaRef(2), Plain("Hello"), AreaRef(30)}},
                 {"B.MNU", {Unreadable("/F=x")}},
                 {"MAIN.MNU", {AreaRef(9), AreaRef(3), AreaRef(5, "", " /F=2"), AreaRef(200)}}};
  std::vector<std::string> lines = {"Thirty", "Nine", "Five", "Two"};
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct Outcome {
  Tree before;      // FILECFG.DAT and the menus as the commit found them
  Tree complete;    // ... and as a complete commit leaves them
  std::string log;  // MENUS.ERR after a complete commit
};

Tree CommitFiles(const std::string& root) {
  Tree files;
  for (auto& [path, bytes] : SnapshotTree(root)) {
    if (path == "BBS/FILECFG.DAT" || path.rfind("BBS/MENUS/", 0) == 0) files[path] = bytes;
  }
  return files;
}

class CommitBoard {
 public:
  explicit CommitBoard(Disk& disk)
      : dos_(disk, DriveMap{}, dir_.Sub("WORK")),
        console_(ConsoleOptions{}),
        run_(dos_, console_, Environment{}) {
    MakeDir(dir_.Sub("BBS"));
    MakeDir(dir_.Sub("BBS/MENUS"));
    MakeDir(dir_.Sub("WORK"));
    WriteFileBytes(dir_.Sub("BBS/FILECFG.DAT"), FilecfgBytes(layout_.names));
    WriteMenus(dir_.Sub("BBS/MENUS"), layout_.menus);
    run_.start_dir = dir_.Sub("WORK");
    run_.host_dir = dir_.Sub("BBS");
    run_.contact_line = kContact;

    const std::vector<std::string> records = Records(FilecfgBytes(layout_.names));
    const Rebuild model = Model(records, layout_.lines);
    outcome_.before = CommitFiles(dir_.path());
    outcome_.complete = outcome_.before;
    outcome_.complete["BBS/FILECFG.DAT"] = model.filecfg;
    MenuOutcome menus = RenumberModel(layout_.menus, records, model);
    for (const auto& [name, bytes] : menus.files) outcome_.complete["BBS/MENUS/" + name] = bytes;
    outcome_.log = ErrorLog(menus.reports);

    for (size_t k = 0; k < model.taken.size(); ++k) {
      map_.push_back({static_cast<int>(model.taken[k]) + 1, static_cast<int>(k) + 1});
    }
    context_.map = &map_;
    context_.count = static_cast<int>(map_.size());
    context_.untaken_blank.assign(records.size() + 1, false);
    for (size_t i = 0; i < records.size(); ++i) {
      context_.untaken_blank[i + 1] = records[i][0] == 0 && !model.is_taken[i];
    }
    commit_.menus = PlanMenuRenumbering(dos_, dir_.Sub("BBS/MENUS"), context_);
    commit_.files = LocateBoardFiles(run_);
    commit_.filecfg = dir_.Sub("BBS/FILECFG.DAT");
    commit_.original = Bytes(FilecfgBytes(layout_.names));
    commit_.rebuilt = Bytes(model.filecfg);
  }

  // Commits and ends as a run would; the failure, if one ended it.
  std::optional<IoFailure> Commit() {
    std::optional<IoFailure> failure;
    try {
      CommitRebuild(run_, commit_);
    } catch (const IoFailure& f) {
      failure = f;
    }
    ExitCleanup(run_);
    return failure;
  }

  const TempDir& dir() const { return dir_; }
  const Outcome& outcome() const { return outcome_; }
  const BoardFiles& files() const { return commit_.files; }

 private:
  TempDir dir_;
  Layout layout_;
  Dos dos_;
  Console console_;
  RunState run_;
  RenumberMap map_;
  RenumberContext context_;
  RebuildCommit commit_;
  Outcome outcome_;
};

// Puts the board back from the journal the failed commit left, on a disk
// that no longer fails, as the next run would.
void PutBackFromJournal(const CommitBoard& board) {
  RealDisk disk;
  Dos dos(disk, DriveMap{}, board.dir().Sub("WORK"));
  Journal journal;
  ASSERT_TRUE(DecodeJournal(Bytes(ReadFileBytes(board.files().journal)), &journal));
  ASSERT_EQ(PutBoardBack(dos, board.files(), journal), 0);
}

void FailEveryOperation(Op op, bool sticky) {
  int journals_left = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    SCOPED_TRACE(std::string(OpName(op)) + " " + std::to_string(n) + (sticky ? " and later" : ""));
    FailingDisk disk(op, n, sticky);
    CommitBoard board(disk);
    disk.Arm();
    std::optional<IoFailure> failure = board.Commit();
    const Outcome& want = board.outcome();
    const Tree after = CommitFiles(board.dir().path());
    EXPECT_FALSE(FileExists(board.files().rebuilt) && !FileExists(board.files().journal))
        << "a rebuilt FILECFG.DAT left without its journal";

    if (!disk.failed()) {
      // Past the last operation of this kind: a commit that met no failure.
      EXPECT_FALSE(failure);
      EXPECT_EQ(after, want.complete);
      EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), want.log);
      EXPECT_FALSE(FileExists(board.files().journal));
      // Putting the board back writes, so a lasting write fault must have
      // stopped some rollback and left its journal.
      if (sticky && op == Op::kWrite) {
        EXPECT_GT(journals_left, 0);
      }
      return;
    }
    if (!failure) {
      // A failure the commit may pass over, but only on its way to the end.
      EXPECT_EQ(after, want.complete);
    } else if (FileExists(board.files().journal)) {
      // The rollback met the fault too; the journal is left for the next run.
      EXPECT_TRUE(sticky) << "a fault that went away stopped the rollback";
      ++journals_left;
      ASSERT_NO_FATAL_FAILURE(PutBackFromJournal(board));
      EXPECT_EQ(CommitFiles(board.dir().path()), want.before);
      EXPECT_FALSE(FileExists(board.files().journal));
      EXPECT_FALSE(FileExists(board.files().rebuilt));
    } else {
      EXPECT_TRUE(after == want.before || after == want.complete);
    }
    if (testing::Test::HasFailure()) return;
  }
}

class CommitFault : public testing::TestWithParam<Op> {};

TEST_P(CommitFault, OneFailureLeavesTheBoardCompleteOrAsBefore) {
  FailEveryOperation(GetParam(), false);
}

TEST_P(CommitFault, LastingFailureLeavesAJournalThatPutsTheBoardBack) {
  FailEveryOperation(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Operations, CommitFault,
                         testing::Values(Op::kWrite, Op::kRename, Op::kSync, Op::kSyncDir,
                                         Op::kSyncFileSystem, Op::kUnlink),
                         [](const testing::TestParamInfo<Op>& op) { return OpName(op.param); });

// Without any failure the journal is gone and nothing of the commit's own
// is left in the board folder.
TEST(CommitRebuild, CompleteCommitLeavesOnlyTheBoard) {
  RealDisk disk;
  CommitBoard board(disk);
  EXPECT_FALSE(board.Commit());
  EXPECT_EQ(CommitFiles(board.dir().path()), board.outcome().complete);
  EXPECT_EQ(ListNames(board.dir().Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
}

}  // namespace
