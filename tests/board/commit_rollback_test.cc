// The commit of a rebuild on a disk that fails on cue: whichever write,
// rename, sync or removal fails, once or from then on, FILECFG.DAT and
// every menu file end either as the complete result or exactly as before,
// and a journal left behind puts the board back through PutBoardBack.
#include "board/board_commit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "board/journal.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "e2e/rebuild_model.h"
#include "menus/menu_plan.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

using namespace tambriel;
using namespace tambriel::test;
using namespace rebuild;

namespace {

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

// Drive C: in a temporary folder, the board in C:\BBS with its menus in
// C:\BBS\MENUS, the run started in C:\WORK and holding the board's lock,
// and the commit of the Layout's rebuild worked out as the import would.
class CommitBoard {
 public:
  explicit CommitBoard(Disk& disk) : dos_(disk, DriveC(dir_), HostPath(dir_.Sub("WORK"))) {
    MakeDir(dir_.Sub("BBS/MENUS"));
    MakeDir(dir_.Sub("WORK"));
    WriteFileBytes(dir_.Sub("BBS/QUICKCFG.DAT"), HostConfigBytes("C:\\BBS\\MENUS\\"));
    WriteFileBytes(dir_.Sub("BBS/FILECFG.DAT"), FilecfgBytes(layout_.names));
    WriteMenus(dir_.Sub("BBS/MENUS"), layout_.menus);
    where_ = LocateQuickCfg(dos_, "C:\\BBS");
    EXPECT_TRUE(where_.quick_cfg.ok());
    LocateRunFiles(dos_, "C:\\BBS\\MENUS\\", &where_);
    EXPECT_TRUE(where_.menu_dir.ok());
    lock_.emplace(dos_, where_.lock);
    long holder = 0;
    Result<bool> taken = lock_->Take(&holder);
    EXPECT_TRUE(taken.ok() && *taken);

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
    Result<MenuPlan> plan = PlanMenuRenumbering(dos_, where_.menu_dir.host, context_);
    EXPECT_TRUE(plan.ok());
    if (plan.ok()) commit_.menus = *plan;
    commit_.original = Bytes(FilecfgBytes(layout_.names));
    commit_.rebuilt = Bytes(model.filecfg);
  }

  // The commit alone.
  Result<CommitOutcome> CommitOnly() {
    const CommitServices services{dos_, console_, where_, *lock_, scratch_, contact_};
    return CommitRebuild(services, commit_);
  }

  // How every run ends: its scratch files go, then its lock.
  void End() {
    scratch_.RemoveAll();
    lock_->Release();
  }

  // Commits and ends as a run would; the failure, if one ended it.
  Status Commit() {
    Status failure;
    {
      Result<CommitOutcome> committed = CommitOnly();
      if (committed.ok()) {
        EXPECT_EQ(committed->end, CommitEnd::kDone);
      } else {
        failure = committed.status();
      }
    }
    End();
    return failure;
  }

  const TempDir& dir() const { return dir_; }
  const Outcome& outcome() const { return outcome_; }
  const Locations& where() const { return where_; }
  const RebuildCommit& commit() const { return commit_; }

 private:
  static DriveMap DriveC(const TempDir& dir) {
    DriveMap drives;
    drives.roots['C'] = HostPath(dir.path());
    return drives;
  }

  TempDir dir_;
  Layout layout_;
  Dos dos_;
  Console console_{ConsoleOptions{}};
  Locations where_;
  std::optional<BoardLock> lock_;
  ScratchFiles scratch_{dos_};
  std::string contact_ = kContact;
  RenumberMap map_;
  RenumberContext context_;
  RebuildCommit commit_;
  Outcome outcome_;
};

// Puts the board back from the journal the failed commit left, on a disk
// that no longer fails, as the next run would.  The journal must hold
// FILECFG.DAT as it was and every span of the plan, both sides.
void PutBackFromJournal(const CommitBoard& board) {
  FakeDisk disk;
  Dos dos(disk, DriveMap{}, HostPath(board.dir().Sub("WORK")));
  Journal journal;
  ASSERT_TRUE(DecodeJournal(Bytes(ReadFileBytes(board.where().journal.str())), &journal));
  EXPECT_EQ(journal.filecfg_name, "FILECFG.DAT");
  EXPECT_EQ(journal.filecfg, board.commit().original);
  EXPECT_EQ(journal.menus, board.commit().menus.Changes());
  Status put = PutBoardBack(dos, board.where(), journal);
  ASSERT_TRUE(put.ok()) << put.error();
}

struct Fault {
  Call call;
  int err;  // the host's errno
  Op op;    // the operation the failure is returned as
};

void PrintTo(const Fault& f, std::ostream* os) { *os << CallName(f.call); }

// The path of the |nth| call of |call| in the log.
std::string PathOfCall(const FakeDisk& disk, Call call, int nth) {
  for (const CallInfo& c : disk.log) {
    if (c.call == call && --nth == 0) return c.path;
  }
  return "";
}

void FailEveryCall(const Fault& fault, bool sticky) {
  int journals_left = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    SCOPED_TRACE(std::string(CallName(fault.call)) + " " + std::to_string(n) +
                 (sticky ? " and later" : ""));
    FakeDisk disk;
    CommitBoard board(disk);
    ASSERT_FALSE(testing::Test::HasFailure());
    disk.recording = true;
    disk.FailNth(fault.call, n, fault.err, sticky);
    const Status failure = board.Commit();
    EXPECT_EQ(disk.OpenDescriptors(), 0u) << "a file left open";
    const Outcome& want = board.outcome();
    const Locations& where = board.where();
    const Tree after = CommitFiles(board.dir().path());
    EXPECT_FALSE(FileExists(where.rebuilt.str()) && !FileExists(where.journal.str()))
        << "a rebuilt FILECFG.DAT left without its journal";

    if (!disk.failed()) {
      // Past the last call of this kind: a commit that met no failure.
      EXPECT_GT(n, 1) << "the commit makes no call of this kind";
      EXPECT_TRUE(failure.ok());
      EXPECT_EQ(after, want.complete);
      EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), want.log);
      EXPECT_FALSE(FileExists(where.journal.str()));
      // Putting the board back writes, so a lasting write fault must have
      // stopped some rollback and left its journal.
      if (sticky && fault.call == Call::kWriteAt) {
        EXPECT_GT(journals_left, 0);
      }
      return;
    }
    if (failure.ok()) {
      // A failure the commit may pass over, but only on its way to the end.
      EXPECT_EQ(after, want.complete);
    } else {
      // What comes back is the failure the disk made, naming its file.
      EXPECT_EQ(failure.error(), doserr::FromErrno(Errno(fault.err)));
      EXPECT_EQ(failure.op(), fault.op);
      EXPECT_EQ(failure.host_path().str(), PathOfCall(disk, fault.call, n));
      if (FileExists(where.journal.str())) {
        // The rollback met the fault too; the journal is left for the next run.
        EXPECT_TRUE(sticky) << "a fault that went away stopped the rollback";
        ++journals_left;
        ASSERT_NO_FATAL_FAILURE(PutBackFromJournal(board));
        EXPECT_EQ(CommitFiles(board.dir().path()), want.before);
        EXPECT_FALSE(FileExists(where.journal.str()));
        EXPECT_FALSE(FileExists(where.rebuilt.str()));
      } else {
        EXPECT_TRUE(after == want.before || after == want.complete);
      }
    }
    if (testing::Test::HasFailure()) return;
  }
}

class CommitFault : public testing::TestWithParam<Fault> {};

TEST_P(CommitFault, OneFailureLeavesTheBoardCompleteOrAsBefore) {
  FailEveryCall(GetParam(), false);
}

TEST_P(CommitFault, LastingFailureLeavesAJournalThatPutsTheBoardBack) {
  FailEveryCall(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Calls, CommitFault,
                         testing::Values(Fault{Call::kWriteAt, ENOSPC, Op::kWrite},
                                         Fault{Call::kRename, EIO, Op::kRename},
                                         Fault{Call::kSync, EIO, Op::kSync},
                                         Fault{Call::kSyncDir, EIO, Op::kSync},
                                         Fault{Call::kSyncFileSystem, EIO, Op::kSync},
                                         Fault{Call::kUnlink, EIO, Op::kDelete}),
                         [](const testing::TestParamInfo<Fault>& f) {
                           return std::string(CallName(f.param.call));
                         });

// Without any failure the journal is gone and nothing of the commit's own
// is left in the board folder.  While the board changes, the journal holds
// FILECFG.DAT as it was and every span of the plan.
TEST(CommitRebuild, CompleteCommitLeavesOnlyTheBoard) {
  FakeDisk disk;
  CommitBoard board(disk);
  const std::vector<MenuFileSpans> spans = board.commit().menus.Changes();
  ASSERT_EQ(spans.size(), 2u);  // A.MNU and MAIN.MNU
  std::optional<std::string> journal;
  disk.hook = [&](const CallInfo& call) {
    if (call.call == Call::kRename && !journal) {
      journal = ReadFileBytes(board.where().journal.str());
    }
    return Action::Pass();
  };

  EXPECT_TRUE(board.Commit().ok());

  EXPECT_EQ(CommitFiles(board.dir().path()), board.outcome().complete);
  EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), board.outcome().log);
  EXPECT_EQ(ListNames(board.dir().Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "QUICKCFG.DAT"}));
  ASSERT_TRUE(journal) << "the commit renamed nothing into place";
  Journal read;
  ASSERT_TRUE(DecodeJournal(Bytes(*journal), &read));
  EXPECT_EQ(read.filecfg_name, "FILECFG.DAT");
  EXPECT_EQ(read.filecfg, board.commit().original);
  EXPECT_EQ(read.menus, spans);
}

// Another run took the lock over, or it went: the commit changes nothing,
// says whose the lock is now, and the ending leaves the other run's lock.
TEST(CommitRebuild, LockNoLongerOursChangesNothing) {
  struct Case {
    const char* label;
    std::optional<std::string> lock_becomes;  // nullopt: removed
    long holder;
  };
  const Case cases[] = {{"TakenOver", "1\r\n", 1}, {"Removed", std::nullopt, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    CommitBoard board(disk);
    const std::string lock = board.where().lock.str();
    if (c.lock_becomes) {
      WriteFileBytes(lock, *c.lock_becomes);
    } else {
      ASSERT_EQ(::unlink(lock.c_str()), 0);
    }

    Result<CommitOutcome> committed = board.CommitOnly();

    ASSERT_TRUE(committed.ok()) << committed.status().error();
    EXPECT_EQ(committed->end, CommitEnd::kLockLost);
    EXPECT_EQ(committed->holder, c.holder);
    board.End();
    EXPECT_EQ(CommitFiles(board.dir().path()), board.outcome().before);
    EXPECT_FALSE(FileExists(board.dir().Sub("WORK/MENUS.ERR")));
    std::vector<std::string> left = {"FILECFG.DAT", "MENUS", "QUICKCFG.DAT"};
    if (c.lock_becomes) left.push_back("TAMBRIEL.LCK");
    EXPECT_EQ(ListNames(board.dir().Sub("BBS")), left);
    if (c.lock_becomes) {
      EXPECT_EQ(ReadFileBytes(lock), *c.lock_becomes);
    }
  }
}

// The commit runs with Ctrl-C held: one pressed during it waits for the
// commit to end, board complete, and is there for the run to act on.
TEST(CommitRebuild, CtrlCWaitsForTheCommitToEnd) {
  FakeDisk disk;
  CommitBoard board(disk);
  disk.hook = [](const CallInfo& call) {
    if (call.call == Call::kWriteAt) RaiseInterruptForTest(SIGINT);
    return Action::Pass();
  };

  Status committed;
  EXPECT_NO_THROW(committed = board.Commit());
  EXPECT_TRUE(committed.ok());
  EXPECT_EQ(PendingSignal(), SIGINT);
  ResetInterruptForTest();
  EXPECT_EQ(CommitFiles(board.dir().path()), board.outcome().complete);
  EXPECT_FALSE(FileExists(board.where().journal.str()));
}

}  // namespace
