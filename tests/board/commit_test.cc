// The commit of a change on a disk that fails on cue: whichever write,
// exchange, rename, sync or removal fails, once or from then on,
// FILECFG.DAT and every menu file end either as the complete result or
// exactly as before (MENUS.ERR and TAMBRIEL.RPT with them), and a journal
// left behind puts the board back through PutBack.  What other programs do
// to the board while the commit runs never gets lost or left half
// renumbered; the self-check stops a change made with a wrong map; and
// PutBack proves the board holds one side or the other of everything the
// journal names before it writes anything.  A FILECFG.DAT that is a link is
// rebuilt, and put back, where it points.
#include "board/commit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "board/change_codec.h"
#include "board/commit_board.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "support/interrupts.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using namespace tambriel::test;
using namespace commit_test;
using rebuild::Tree;

namespace {

// The commits here run as the import's do: the first menu with changes
// kept open from the plan, the other opened again.
constexpr size_t kHoldOne = 1;

const char* LayoutName(FilecfgAt at) { return at == FilecfgAt::kLinked ? "Linked" : "InBoard"; }

// Files of the commit's own making left in a folder: the rebuilt
// FILECFG.DAT, or a replacement being written.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : ListNames(folder)) {
    if (name == "TAMBRIEL.NEW" || name.rfind("TAMBRIEL.$", 0) == 0) left.push_back(name);
  }
  return left;
}

// The folders a commit writes in.
std::vector<std::string> Folders(const CommitBoard& board) {
  std::vector<std::string> folders = {board.dir().Sub("BBS"), board.dir().Sub("BBS/MENUS"),
                                      board.dir().Sub("WORK")};
  if (board.linked()) folders.push_back(board.dir().Sub("SHARED"));
  return folders;
}

// The menus of the change that it rewrites.
std::vector<std::string> MenusWithSpans(const CommitBoard& board) {
  std::vector<std::string> names;
  for (const MenuChange& m : board.change().menus) {
    if (!m.spans.empty()) names.push_back(m.name);
  }
  return names;
}

const MenuChange& MenuOf(const CommitBoard& board, const std::string& name) {
  for (const MenuChange& m : board.change().menus) {
    if (m.name == name) return m;
  }
  ADD_FAILURE() << "no menu " << name;
  return board.change().menus.front();
}

std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : path;
}

// Puts the board back from the journal the failed commit left, on a disk
// that no longer fails, as the next run would.  The journal must be the
// one the commit wrote: FILECFG.DAT both ways, every menu's digests and
// every span of the plan.
void PutBackFromJournal(const CommitBoard& board) {
  FakeDisk disk;
  Dos dos(disk, DriveMap{}, HostPath(board.dir().Sub("WORK")));
  BoardChange journal;
  ASSERT_TRUE(DecodeJournal(Bytes(ReadFileBytes(board.where().journal.str())), &journal));
  EXPECT_EQ(CommitBoard::Encoded(journal), CommitBoard::Encoded(board.JournalOfCommit()));
  ASSERT_TRUE(IsOk(PutBack(dos, board.where(), journal, FindMenus::kFromBoard)));
}

struct Fault {
  Call call;
  int err;  // the host's errno
  Op op;    // the operation the failure is returned as
};

// The file the |nth| call of |call| in the log concerned: the path it
// named, or for a replacement being written (TAMBRIEL.$nn) the file it is
// to replace: in the start folder TAMBRIEL.RPT, made first, or MENUS.ERR.
std::string PathOfCall(const FakeDisk& disk, Call call, int nth) {
  for (const CallInfo& c : disk.log) {
    if (c.call != call || --nth != 0) continue;
    const HostPath path(c.path);
    if (path.BaseName() == "TAMBRIEL.$00") return path.Parent().Join("TAMBRIEL.RPT").str();
    if (path.BaseName() == "TAMBRIEL.$01") return path.Parent().Join("MENUS.ERR").str();
    return c.path;
  }
  return "";
}


// With |whole|, a flush of a whole file system keeps everything written
// there; without, each file and folder is flushed on its own.  With
// |exchange|, the file system can exchange two files in one step.
void FailEveryCall(const Fault& fault, FilecfgAt at, bool whole, bool exchange, bool sticky) {
  int journals_left = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    SCOPED_TRACE(std::string(CallName(fault.call)) + " " + std::to_string(n) +
                 (sticky ? " and later" : ""));
    FakeDisk disk;
    if (!whole) disk.whole_flush = [](const std::string&) { return false; };
    disk.exchange = exchange;
    CommitBoard board(disk, at, kHoldOne);
    ASSERT_FALSE(testing::Test::HasFailure());
    disk.recording = true;
    disk.FailNth(fault.call, n, fault.err, sticky);
    const Result<CommitEnd> ended = board.Commit();
    const Status failure = ended.ok() ? Status() : ended.status();
    EXPECT_TRUE(!ended.ok() || *ended == CommitEnd::kDone);
    EXPECT_EQ(disk.OpenDescriptors(), 0u) << "a file left open";
    const Outcome& want = board.outcome();
    const Locations& where = board.where();
    const Tree after = CommitFiles(board.dir().path());
    const std::string log = ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR"));
    const bool journal = FileExists(where.journal.str());
    // Nothing half-written is left, unless nothing could be removed.
    EXPECT_FALSE(FileExists(board.RebuiltFile()) && !journal)
        << "a rebuilt FILECFG.DAT left without its journal";
    if (!(sticky && fault.call == Call::kUnlink)) {
      for (const std::string& folder : Folders(board)) {
        std::vector<std::string> left = Leftovers(folder);
        if (journal) std::erase(left, "TAMBRIEL.NEW");
        EXPECT_EQ(left, std::vector<std::string>{}) << folder;
      }
    }
    EXPECT_TRUE(!board.linked() || board.StillLinked());

    if (!disk.failed()) {
      // Past the last call of this kind: a commit that met no failure.
      EXPECT_GT(n, 1) << "the commit makes no call of this kind";
      EXPECT_TRUE(IsOk(failure));
      EXPECT_EQ(Differ(after, want.complete), kSame);
      EXPECT_TRUE(log == want.log) << "MENUS.ERR is not the new log";
      EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/TAMBRIEL.RPT")), want.report);
      EXPECT_FALSE(journal);
      EXPECT_TRUE(FileExists(where.undo.str()));
      // Putting the board back writes, so a lasting write fault must have
      // stopped some rollback and left its journal.
      if (sticky && fault.call == Call::kWriteAt) {
        EXPECT_GT(journals_left, 0);
      }
      return;
    }
    if (failure.ok()) {
      // A failure the run may pass over, but only on its way to the end.
      EXPECT_EQ(Differ(after, want.complete), kSame);
      EXPECT_TRUE(log == want.log) << "MENUS.ERR is not the new log";
    } else {
      // What comes back is the failure the disk made, naming its file.
      EXPECT_EQ(failure.error(), doserr::FromErrno(Errno(fault.err)));
      EXPECT_EQ(failure.op(), fault.op);
      EXPECT_EQ(failure.host_path().str(), PathOfCall(disk, fault.call, n));
      // A run that fails before its change stands does not put its log in
      // place; one that stands may have, before the report failed.
      if (after != want.complete) {
        EXPECT_TRUE(log == kOlderLog) << "MENUS.ERR is not the older log";
      }
      if (journal) {
        // The rollback met the fault too; the journal is left for the next
        // run, and the failure says so.
        EXPECT_TRUE(sticky) << "a fault that went away stopped the rollback";
        EXPECT_NE(failure.followed_by(), nullptr) << "a failed put-back went untold";
        ++journals_left;
        ASSERT_NO_FATAL_FAILURE(PutBackFromJournal(board));
        EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want.before), kSame);
        EXPECT_FALSE(FileExists(where.journal.str()));
        EXPECT_FALSE(FileExists(board.RebuiltFile()));
        EXPECT_TRUE(!board.linked() || board.StillLinked());
      } else {
        EXPECT_EQ(failure.followed_by(), nullptr);
        EXPECT_TRUE(after == want.before || after == want.complete)
            << "differs from before in " << testing::PrintToString(Differ(after, want.before))
            << ", from complete in " << testing::PrintToString(Differ(after, want.complete));
      }
    }
    if (testing::Test::HasFailure()) return;
  }
}

using FaultCase = std::tuple<Fault, FilecfgAt, bool, bool>;

class CommitFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CommitFault, OneFailureLeavesTheBoardCompleteOrAsBefore) {
  const auto& [fault, at, whole, exchange] = GetParam();
  FailEveryCall(fault, at, whole, exchange, false);
}

TEST_P(CommitFault, LastingFailureLeavesAJournalThatPutsTheBoardBack) {
  const auto& [fault, at, whole, exchange] = GetParam();
  FailEveryCall(fault, at, whole, exchange, true);
}

// Every fault in every layout, both ways of flushing, with and without an
// exchange in one step; where each file is flushed on its own, no file
// system is flushed whole.
std::vector<FaultCase> CommitFaults() {
  const Fault faults[] = {Fault{Call::kWriteAt, ENOSPC, Op::kWrite},
                          Fault{Call::kExchange, EIO, Op::kRename},
                          Fault{Call::kRename, EIO, Op::kRename},
                          Fault{Call::kTruncate, EIO, Op::kTruncate},
                          Fault{Call::kSync, EIO, Op::kSync},
                          Fault{Call::kSyncDir, EIO, Op::kSync},
                          Fault{Call::kSyncFileSystem, EIO, Op::kSync},
                          Fault{Call::kUnlink, EIO, Op::kDelete}};
  std::vector<FaultCase> all;
  for (bool exchange : {true, false}) {
    for (bool whole : {true, false}) {
      for (const Fault& fault : faults) {
        if (!whole && fault.call == Call::kSyncFileSystem) continue;
        if (!exchange && fault.call == Call::kExchange) continue;
        for (FilecfgAt at : {FilecfgAt::kBoardFolder, FilecfgAt::kLinked}) {
          all.emplace_back(fault, at, whole, exchange);
        }
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommitFault, testing::ValuesIn(CommitFaults()),
    [](const testing::TestParamInfo<FaultCase>& p) {
      return std::string(CallName(std::get<0>(p.param).call)) + LayoutName(std::get<1>(p.param)) +
             (std::get<2>(p.param) ? "WholeFlush" : "FlushEachFile") +
             (std::get<3>(p.param) ? "" : "NoExchange");
    });

// Where a flush of a whole file system keeps everything written there:
// everywhere, nowhere (each file and folder is flushed on its own), or but
// where FILECFG.DAT points (a linked one on FAT or FUSE, the board on ext4).
enum class WholeFlush { kEverywhere, kNowhere, kButTheTarget };

const char* WholeFlushName(WholeFlush w) {
  switch (w) {
    case WholeFlush::kEverywhere: return "WholeFlush";
    case WholeFlush::kNowhere: return "FlushEachFile";
    case WholeFlush::kButTheTarget: return "FlushEachFileButTheMenus";
  }
  return "?";
}

// The layout of the board, and where a flush of a whole file system keeps
// everything.
class CompleteCommit : public testing::TestWithParam<std::tuple<FilecfgAt, WholeFlush>> {};

// Without any failure the journal is gone and nothing of the commit's own
// is left; a linked FILECFG.DAT is rebuilt where it points and stays a
// link.  Each step is durable before the next begins: the rebuilt file and
// the journal are synced, and the board folder, before the rebuilt file
// takes FILECFG.DAT's place (on a file system whose whole flush keeps
// everything, by one flush of it after both are written); the menus are
// written and flushed only after that, and the journal goes last.  While
// the board changes, the journal holds FILECFG.DAT both ways and every
// span of the plan.
TEST_P(CompleteCommit, LeavesOnlyTheBoard) {
  const FilecfgAt at = std::get<0>(GetParam());
  const WholeFlush where_whole = std::get<1>(GetParam());
  FakeDisk disk;
  if (where_whole == WholeFlush::kNowhere) {
    disk.whole_flush = [](const std::string&) { return false; };
  } else if (where_whole == WholeFlush::kButTheTarget) {
    disk.whole_flush = [](const std::string& path) {
      return path.find("/SHARED") == std::string::npos;
    };
  }
  // Whether the commit's first steps go by one flush, and its menus.
  const bool whole = where_whole == WholeFlush::kEverywhere;
  const bool menus_whole = where_whole != WholeFlush::kNowhere;
  CommitBoard board(disk, at, kHoldOne);
  ASSERT_EQ(MenusWithSpans(board), (std::vector<std::string>{"A.MNU", "MAIN.MNU"}));
  std::optional<std::string> journal;
  std::optional<std::string> rebuilt;
  disk.hook = [&](const CallInfo& call) {
    if (call.call == Call::kExchange && !journal) {
      journal = ReadFileBytes(board.where().journal.str());
      rebuilt = ReadFileBytes(board.RebuiltFile());
    }
    return Action::Pass();
  };
  disk.recording = true;

  const Result<CommitEnd> ended = board.Commit();

  ASSERT_TRUE(IsOk(ended));
  EXPECT_EQ(*ended, CommitEnd::kDone);
  EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().complete), kSame);
  EXPECT_EQ(ReadFileBytes(board.FilecfgFile()), board.outcome().complete.at("BBS/FILECFG.DAT"));
  EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), board.outcome().log);
  EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/TAMBRIEL.RPT")), board.outcome().report);
  EXPECT_EQ(ListNames(board.dir().Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "QUICKCFG.DAT", "TAMBRIEL.UND"}));
  EXPECT_EQ(ListNames(board.dir().Sub("WORK")),
            (std::vector<std::string>{"MENUS.ERR", "TAMBRIEL.RPT"}));
  if (at == FilecfgAt::kLinked) {
    EXPECT_TRUE(board.StillLinked());
    EXPECT_EQ(ListNames(board.dir().Sub("SHARED")), std::vector<std::string>{"FILECFG.DAT"});
  }
  ASSERT_TRUE(journal) << "the commit exchanged nothing into place";
  BoardChange read;
  ASSERT_TRUE(DecodeJournal(Bytes(*journal), &read));
  EXPECT_EQ(CommitBoard::Encoded(read), CommitBoard::Encoded(board.JournalOfCommit()));
  EXPECT_EQ(rebuilt, board.outcome().complete.at("BBS/FILECFG.DAT"));
  // The undo record is the journal cut back to its first part.
  BoardChange record;
  const std::string undo = ReadFileBytes(board.where().undo.str());
  ASSERT_TRUE(DecodeUndoRecord(Bytes(undo), &record));
  EXPECT_LT(undo.size(), journal->size());
  EXPECT_EQ(undo, journal->substr(0, undo.size()));
  EXPECT_FALSE(DecodeJournal(Bytes(undo), &read)) << "the record still holds the after-bytes";

  std::vector<std::string> durable;
  for (const CallInfo& c : disk.log) {
    if (c.call == Call::kSync || c.call == Call::kSyncDir || c.call == Call::kSyncFileSystem ||
        c.call == Call::kRename || c.call == Call::kExchange || c.call == Call::kUnlink ||
        c.call == Call::kTruncate ||
        (c.call == Call::kWriteAt && c.path.find("/WORK/") == std::string::npos)) {
      std::string step = std::string(CallName(c.call)) + " " +
                         c.path.substr(board.dir().path().size());
      // A file written in pieces, one after another, is one step.
      if (c.call == Call::kWriteAt && !durable.empty() && durable.back() == step) continue;
      durable.push_back(std::move(step));
    }
  }
  const std::string target = at == FilecfgAt::kLinked ? "/SHARED" : "/BBS";
  const std::string rebuilt_file = target + "/TAMBRIEL.NEW";
  // The report and the log were made durable before the commit began.
  std::vector<std::string> want = {"Sync /WORK/TAMBRIEL.$00", "Sync /WORK/TAMBRIEL.$01",
                                   "WriteAt " + rebuilt_file};
  if (whole) {
    want.push_back("WriteAt /BBS/TAMBRIEL.JNL");
    want.push_back("SyncFileSystem " + rebuilt_file);
    if (at == FilecfgAt::kLinked) want.push_back("SyncFileSystem /BBS/TAMBRIEL.JNL");
  } else {
    for (const std::string& step : {"Sync " + rebuilt_file, std::string("WriteAt /BBS/TAMBRIEL.JNL"),
                                    std::string("Sync /BBS/TAMBRIEL.JNL"), std::string("SyncDir /BBS")}) {
      want.push_back(step);
    }
    if (at == FilecfgAt::kLinked) want.push_back("SyncDir /SHARED");
  }
  want.push_back("Exchange " + rebuilt_file);
  if (menus_whole) {
    // The exchange reaches the disk with the flush of the menus' file
    // system, which the board file shares here, before the journal goes.
    for (const char* step : {"WriteAt /BBS/MENUS/A.MNU", "WriteAt /BBS/MENUS/MAIN.MNU",
                             "SyncFileSystem /BBS/MENUS/A.MNU"}) {
      want.push_back(step);
    }
  } else {
    // Each menu is flushed itself, and the exchange with its folder.
    for (const char* step : {"WriteAt /BBS/MENUS/A.MNU", "Sync /BBS/MENUS/A.MNU",
                             "WriteAt /BBS/MENUS/MAIN.MNU", "Sync /BBS/MENUS/MAIN.MNU"}) {
      want.push_back(step);
    }
    want.push_back("SyncDir " + target);
  }
  // The old board file goes; then the journal becomes the undo record, cut
  // back.
  want.push_back("Unlink " + rebuilt_file);
  want.push_back("Rename /BBS/TAMBRIEL.JNL");
  want.push_back("Truncate /BBS/TAMBRIEL.JNL");
  want.push_back("SyncDir /BBS");
  // Then the log and the report take their places, and the lock goes.
  durable.resize(std::min(durable.size(), want.size()));
  EXPECT_EQ(durable, want);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CompleteCommit,
    testing::Values(std::tuple(FilecfgAt::kBoardFolder, WholeFlush::kEverywhere),
                    std::tuple(FilecfgAt::kBoardFolder, WholeFlush::kNowhere),
                    std::tuple(FilecfgAt::kLinked, WholeFlush::kEverywhere),
                    std::tuple(FilecfgAt::kLinked, WholeFlush::kNowhere),
                    std::tuple(FilecfgAt::kLinked, WholeFlush::kButTheTarget)),
    [](const testing::TestParamInfo<std::tuple<FilecfgAt, WholeFlush>>& p) {
      return std::string(LayoutName(std::get<0>(p.param))) + WholeFlushName(std::get<1>(p.param));
    });

// The lock file is no longer the one this run holds: removed, or another
// file put in its place.  The commit changes nothing and says so, and the
// ending leaves the file in the lock's place to whoever it is.
TEST(CommitChange, LockNoLongerOursChangesNothing) {
  struct Case {
    const char* label;
    bool replaced;  // else removed
  };
  const Case cases[] = {{"Replaced", true}, {"Removed", false}};
  const std::string other = "1 another-host\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
    const std::string lock = board.where().lock.str();
    if (c.replaced) {
      WriteFileBytes(board.dir().Sub("BBS/OTHER.LCK"), other);
      ASSERT_EQ(::rename(board.dir().Sub("BBS/OTHER.LCK").c_str(), lock.c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(lock.c_str()), 0);
    }
    const Tree before = AllFiles(board.dir().path());

    const Result<CommitEnd> ended = board.Commit();

    ASSERT_TRUE(IsOk(ended));
    EXPECT_EQ(*ended, CommitEnd::kLockLost);
    EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
    EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), kOlderLog);
    std::vector<std::string> left = {"FILECFG.DAT", "MENUS", "QUICKCFG.DAT"};
    if (c.replaced) left.push_back("TAMBRIEL.LCK");
    EXPECT_EQ(ListNames(board.dir().Sub("BBS")), left);
    EXPECT_EQ(ListNames(board.dir().Sub("WORK")), std::vector<std::string>{"MENUS.ERR"});
  }
}

// The commit runs with Ctrl-C held: one pressed during it waits for the
// commit to end, board complete, and is there for the run to act on.
TEST(CommitChange, CtrlCWaitsForTheCommitToEnd) {
  FakeDisk disk;
  CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
  disk.hook = [](const CallInfo& call) {
    if (call.call == Call::kWriteAt) test::RaiseInterrupt(SIGINT);
    return Action::Pass();
  };

  std::optional<Result<CommitEnd>> ended;
  EXPECT_NO_THROW(ended.emplace(board.CommitOnly()));
  board.End();
  ASSERT_TRUE(ended && IsOk(*ended));
  EXPECT_EQ(**ended, CommitEnd::kDone);
  EXPECT_EQ(PendingSignal(), SIGINT);
  test::ForgetInterrupt();
  EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().complete), kSame);
  EXPECT_FALSE(FileExists(board.where().journal.str()));
}

// A menu edited between the plan and the commit, in a record the commit
// rewrites or in one it leaves: the commit cannot rewrite it, and the
// board must end as the operator left it, not half rebuilt with a journal
// that no run can prove.
TEST(CommitChange, MenuEditedSinceThePlanLeavesTheBoardAsItWas) {
  for (const bool in_a_span : {true, false}) {
    SCOPED_TRACE(in_a_span ? "in a span" : "elsewhere in the file");
    FakeDisk disk;
    CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
    const MenuChange& main = MenuOf(board, "MAIN.MNU");
    std::string edited = ReadFileBytes(main.path.str());
    const size_t at = in_a_span ? static_cast<size_t>(main.spans.back().FileOffset())
                                : kMenuRecordSize + 3;
    edited[at] = static_cast<char>(edited[at] ^ 0x40);
    WriteFileBytes(main.path.str(), edited);
    Tree want = board.outcome().before;
    want["BBS/MENUS/MAIN.MNU"] = edited;

    const Result<CommitEnd> ended = board.Commit();

    EXPECT_TRUE(FailsWith(ended, StatusKind::kChanged, Op::kWrite));
    EXPECT_EQ(ended.status().host_path(), main.path);
    EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want), kSame);
    EXPECT_FALSE(FileExists(board.where().journal.str()));
    EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), kOlderLog);
    EXPECT_EQ(ListNames(board.dir().Sub("WORK")), std::vector<std::string>{"MENUS.ERR"});
  }
}

// A menu replaced by another file of the same bytes, as an editor saves
// one, after the plan read it: before the commit, or during it, once
// FILECFG.DAT has taken its place.  The commit must not write the file the
// plan read, which is no longer the menu, even through the descriptor it
// kept, nor the new one it never read: it ends with the board as it was.
// Both menus the commit rewrites are tried: the one kept open and one
// opened again.
TEST(CommitChange, MenuReplacedSinceThePlanLeavesTheBoardAsItWas) {
  for (const bool during : {false, true}) {
    for (const char* name : {"A.MNU", "MAIN.MNU"}) {
      SCOPED_TRACE(std::string(name) + (during ? " during the commit" : " before the commit"));
      FakeDisk disk;
      CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
      const std::string menu = board.dir().Sub(std::string("BBS/MENUS/") + name);
      const std::string copy = board.dir().Sub("BBS/MENUS/COPY.TMP");
      auto replace = [&] {
        WriteFileBytes(copy, ReadFileBytes(menu));
        ASSERT_EQ(::rename(copy.c_str(), menu.c_str()), 0);
      };
      bool replaced = false;
      if (during) {
        disk.hook = [&](const CallInfo& call) {
          if (!replaced && call.call == Call::kExchange) {
            replaced = true;
            replace();
          }
          return Action::Pass();
        };
      } else {
        replace();
      }

      const Result<CommitEnd> ended = board.Commit();

      EXPECT_TRUE(FailsWith(ended, StatusKind::kChanged, Op::kWrite));
      EXPECT_EQ(ended.status().detail(), "Another File Has Taken Its Place Since It Was Read");
      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().before), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
      EXPECT_FALSE(FileExists(board.RebuiltFile()));
    }
  }
}

// A menu written in place while the commit runs, the same file under the
// same name, once FILECFG.DAT has taken its place: an entry added at its
// end, or a byte changed where the commit does not write.  Proved only by
// the file it is, the commit would write its spans over it and leave the
// added entry with its old number in a renumbered board; proved by its
// size and times as well, it is put back, the edit kept.  A menu the change
// leaves as it is, edited so, is seen in the last look.  Where a write need
// not show in the file's times (Windows, while the writer keeps the file
// open), the bytes tell the same.
TEST(CommitChange, MenuWrittenInPlaceDuringTheCommitIsNotRenumberedHalfway) {
  struct Case {
    const char* label;
    const char* menu;
    bool append;  // else a byte is changed in place
    size_t at = kMenuRecordSize + 100;  // that byte, or the file's last
  };
  const Case cases[] = {{"EntryAdded", "MAIN.MNU", true},
                        {"ByteChanged", "MAIN.MNU", false},
                        // A record's type, which no span of the change reaches.
                        {"ByteChangedOutsideTheSpans", "MAIN.MNU", false, 0},
                        {"EntryAddedToTheHeldOne", "A.MNU", true},
                        {"EntryAddedToOneLeftAlone", "B.MNU", true},
                        {"ByteChangedInOneLeftAlone", "B.MNU", false}};
  for (const bool stale_times : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + (stale_times ? ", times that do not show it" : ""));
    FakeDisk disk;
    disk.stale_times = stale_times;
    CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
    const std::string menu = board.dir().Sub(std::string("BBS/MENUS/") + c.menu);
    std::string edited;
    disk.hook = [&](const CallInfo& call) {
      if (edited.empty() && call.call == Call::kExchange) {
        edited = ReadFileBytes(menu);
        if (c.append) {
          edited += MenuRecordBytes(1, "/F=9", 1);
        } else {
          // In the second record's data, or the last byte of a shorter file.
          edited[std::min(edited.size() - 1, c.at)] ^= 1;
        }
        // In place: the same file, as an editor that writes over it.
        const int fd = ::open(menu.c_str(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, edited.data(), edited.size(), 0),
                  static_cast<ssize_t>(edited.size()));
        ::close(fd);
      }
      return Action::Pass();
    };

    const Result<CommitEnd> ended = board.Commit();

    EXPECT_EQ(ended.status().kind(), StatusKind::kChanged) << StatusText(ended.status());
    EXPECT_EQ(ended.status().host_path().str(), menu);
    EXPECT_EQ(ended.status().followed_by(), nullptr);
    Tree want = board.outcome().before;
    want[std::string("BBS/MENUS/") + c.menu] = edited;
    EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want), kSame);
    EXPECT_FALSE(FileExists(board.where().journal.str()));
    EXPECT_FALSE(FileExists(board.RebuiltFile()));
    EXPECT_EQ(ListNames(board.dir().Sub("WORK")), std::vector<std::string>{"MENUS.ERR"});
  }
}

// A menu made in the menu folder while the commit runs holds the old
// numbers, which the change never planned to rewrite: the board is put back
// rather than left with it pointing at other areas.
TEST(CommitChange, MenuMadeDuringTheCommitPutsTheBoardBack) {
  FakeDisk disk;
  CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
  const std::string made = board.dir().Sub("BBS/MENUS/NEW.MNU");
  disk.hook = [&](const CallInfo& call) {
    if (call.call == Call::kExchange && !FileExists(made)) {
      WriteFileBytes(made, MenuFileBytes({"/F=9"}));
    }
    return Action::Pass();
  };

  const Result<CommitEnd> ended = board.Commit();

  EXPECT_TRUE(FailsWith(ended, StatusKind::kChanged, Op::kList));
  EXPECT_EQ(ended.status().host_path().str(), made);
  Tree want = board.outcome().before;
  want["BBS/MENUS/NEW.MNU"] = MenuFileBytes({"/F=9"});
  EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want), kSame);
  EXPECT_FALSE(FileExists(board.where().journal.str()));
  EXPECT_FALSE(FileExists(board.where().undo.str()));
}

// The board's own editor saves FILECFG.DAT as editors do, a copy renamed
// over it, while the commit runs: just before FILECFG.DAT is exchanged for
// the new one, or just after.  Either way the save is kept as it was made,
// the menus are as before, and the run says the file changed; without an
// exchange in one step, a save before the rename is found just before it.
TEST(CommitChange, ASaveOfTheBoardFileDuringTheCommitIsNeverLost) {
  struct Case {
    const char* label;
    bool exchange;
    Call at;  // the save lands just before the first call of this kind
  };
  const Case cases[] = {{"BeforeTheExchange", true, Call::kExchange},
                        {"AfterTheExchange", true, Call::kWriteAt},
                        {"BeforeTheRename", false, Call::kExchange}};
  for (const FilecfgAt layout : {FilecfgAt::kBoardFolder, FilecfgAt::kLinked}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " " + LayoutName(layout));
      FakeDisk disk;
      disk.exchange = c.exchange;
      CommitBoard board(disk, layout, kHoldOne);
      std::string saved = board.outcome().before.at("BBS/FILECFG.DAT");
      saved[3 * kAreaRecordSize + 1] ^= 0x20;  // an area renamed by the operator
      bool done = false;
      disk.hook = [&](const CallInfo& call) {
        const bool menu_write =
            call.call == Call::kWriteAt && call.path.find("/MENUS/") != std::string::npos;
        if (!done && (call.call == c.at) && (c.at != Call::kWriteAt || menu_write)) {
          done = true;
          const std::string copy = board.FilecfgFile() + ".SAV";
          WriteFileBytes(copy, saved);
          EXPECT_EQ(::rename(copy.c_str(), board.FilecfgFile().c_str()), 0);
        }
        return Action::Pass();
      };

      const Result<CommitEnd> ended = board.Commit();

      ASSERT_TRUE(done);
      EXPECT_EQ(ended.status().kind(), StatusKind::kChanged) << StatusText(ended.status());
      EXPECT_EQ(Real(ended.status().host_path().str()), Real(board.FilecfgFile()));
      EXPECT_EQ(ended.status().followed_by(), nullptr);
      Tree want = board.outcome().before;
      want["BBS/FILECFG.DAT"] = saved;
      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
      EXPECT_FALSE(FileExists(board.RebuiltFile()));
      EXPECT_FALSE(FileExists(board.where().undo.str()));
      EXPECT_TRUE(!board.linked() || board.StillLinked());
    }
  }
}

// A change made with a wrong map, handed to the engine: every menu
// reference it would write is read back against the two board files, and
// one that would open another area stops the commit before anything is
// written, naming the menu, the entry and both areas.
TEST(CommitChange, SelfCheckStopsAChangeMadeWithAWrongMap) {
  struct Case {
    const char* label;
    std::function<void(BoardChange&)> spoil;
    std::string detail;
  };
  const Case cases[] = {
      {"AreasSwappedInTheNewBoardFile",
       [](BoardChange& c) {
         // The map says area 9 went to 2 and area 30 to 1; this file says
         // otherwise.
         std::swap_ranges(c.filecfg.after.begin(), c.filecfg.after.begin() + kAreaRecordSize,
                          c.filecfg.after.begin() + kAreaRecordSize);
       },
       "A.MNU Entry #2 Opens Area 30 \"Thirty\" Now, But Would Open Area 1 \"Nine\""},
      {"SpanWithTheWrongNumber",
       [](BoardChange& c) {
         // A.MNU's first entry, /F=2, is to become /F=4: its one changed
         // byte, the digit, made a 3.
         for (MenuChange& m : c.menus) {
           if (m.name != "A.MNU") continue;
           SpanList wrong;
           for (const SpanView& v : m.spans) {
             std::vector<uint8_t> after(v.after, v.after + v.size);
             if (v.record == 0) after.back() = '3';
             wrong.Add(v.record, v.offset, v.before, after.data(), v.size);
           }
           m.spans = wrong;
         }
       },
       "A.MNU Entry #0 Opens Area 2 \"Two\" Now, But Would Open Area 3 \"Five\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
    c.spoil(board.change());
    Tree before = AllFiles(board.dir().path());
    before.erase("BBS/TAMBRIEL.LCK");  // the run's own, which goes with it
    disk.recording = true;

    const Result<CommitEnd> ended = board.Commit();

    EXPECT_TRUE(FailsWith(ended, StatusKind::kWrongReference, Op::kWrite));
    EXPECT_EQ(ended.status().detail(), c.detail);
    EXPECT_EQ(ended.status().host_path().str(), board.dir().Sub("BBS/MENUS/A.MNU"));
    EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
    for (const CallInfo& call : disk.log) {
      EXPECT_FALSE(call.path.find("/BBS/") != std::string::npos &&
                   (call.call == Call::kWriteAt || call.call == Call::kExchange ||
                    call.call == Call::kRename))
          << call.Describe();
    }
  }
}

// Room on the disk for every byte range a commit writes in place is taken
// before the journal stands: a menu with a hole between two records it
// rewrites gets its room first, and a disk too full for it stops the commit
// with the board as it was and no journal; nor does a put-back need room.
TEST(CommitChange, RoomForTheWritesInPlaceIsTakenBeforeTheJournal) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "the disk is full" : "there is room");
    FakeDisk disk;
    CommitBoard board(disk, FilecfgAt::kBoardFolder, 0);
    // MAIN.MNU with a hole: its first records, then far behind them one
    // more, which the rebuild rewrites too.
    const std::string main = board.dir().Sub("BBS/MENUS/MAIN.MNU");
    const size_t far = 100 * kMenuRecordSize;  // records 4 to 99 a hole
    {
      const int fd = ::open(main.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      const std::string last = MenuRecordBytes(1, "/F=5", 9);
      ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(far)),
                static_cast<ssize_t>(last.size()));
      ::close(fd);
    }
    struct stat st;
    ASSERT_EQ(::stat(main.c_str(), &st), 0);
    if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "this file system leaves no holes";
    board.Replan();
    if (full) disk.FailNth(Call::kAllocate, 1, ENOSPC);
    Tree before = AllFiles(board.dir().path());
    before.erase("BBS/TAMBRIEL.LCK");  // the run's own, which goes with it
    disk.recording = true;

    const Result<CommitEnd> ended = board.Commit();

    int allocated = 0;
    bool journal_before = false;
    for (const CallInfo& c : disk.log) {
      if (c.call == Call::kAllocate) {
        ++allocated;
        EXPECT_EQ(c.path, main);
        EXPECT_LE(c.offset, static_cast<int64_t>(kMenuRecordSize * 3));
        EXPECT_GE(c.offset + static_cast<int64_t>(c.bytes), static_cast<int64_t>(far));
      }
      if (c.call == Call::kOpen && c.path.find("TAMBRIEL.JNL") != std::string::npos) {
        journal_before = allocated == 0;
      }
    }
    EXPECT_EQ(allocated, 1);
    EXPECT_FALSE(journal_before) << "the journal came before the room";
    if (full) {
      EXPECT_TRUE(FailsWith(ended, doserr::kDiskWrite, Op::kWrite));
      EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
    } else {
      EXPECT_TRUE(IsOk(ended));
      ASSERT_EQ(::stat(main.c_str(), &st), 0);
      EXPECT_GE(st.st_blocks * 512, static_cast<int64_t>(far));
    }
  }
}

// ---------------------------------------------------------------- putting back

// A journal found with the board anywhere between its two sides, as a
// commit or a put-back that was cut off leaves it: every combination of
// FILECFG.DAT and the menus on either side is put back as the commit found
// it, writing only what is on the rebuilt side, and the journal and the
// rebuilt file go.  Where the commit kept the old FILECFG.DAT beside the
// new one, it is exchanged back, and nothing of it is written.
class PutBackMix : public testing::TestWithParam<FilecfgAt> {};

TEST_P(PutBackMix, AnyMixOfTheTwoSidesIsPutBack) {
  const std::vector<std::vector<std::string>> menus_after = {
      {}, {"A.MNU"}, {"MAIN.MNU"}, {"A.MNU", "MAIN.MNU"}};
  enum class Filecfg { kOriginal, kRebuilt, kRebuiltOldKept };
  for (const Filecfg filecfg : {Filecfg::kOriginal, Filecfg::kRebuilt, Filecfg::kRebuiltOldKept}) {
    for (const std::vector<std::string>& after : menus_after) {
      SCOPED_TRACE(std::string(filecfg == Filecfg::kOriginal  ? "original"
                               : filecfg == Filecfg::kRebuilt ? "rebuilt"
                                                              : "rebuilt, the old one kept") +
                   " FILECFG.DAT, " + std::to_string(after.size()) + " menus after");
      FakeDisk disk;
      CommitBoard board(disk, GetParam());
      board.WriteJournal(board.JournalOfCommit());
      const bool rebuilt = filecfg != Filecfg::kOriginal;
      board.Put(rebuilt, after);
      // Before the exchange, the rebuilt file is still beside its target;
      // after it, the old one is there.
      if (!rebuilt) WriteFileBytes(board.RebuiltFile(), board.outcome().complete.at("BBS/FILECFG.DAT"));
      if (filecfg == Filecfg::kRebuiltOldKept) {
        WriteFileBytes(board.RebuiltFile(), board.outcome().before.at("BBS/FILECFG.DAT"));
      }
      disk.recording = true;

      ASSERT_TRUE(IsOk(
          PutBack(board.dos(), board.where(), board.JournalOfCommit(), FindMenus::kFromBoard)));

      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().before), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
      for (const std::string& folder : Folders(board)) {
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{}) << folder;
      }
      EXPECT_TRUE(!board.linked() || board.StillLinked());
      int writes = 0, renames = 0, exchanges = 0;
      for (const CallInfo& c : disk.log) {
        writes += c.call == Call::kWriteAt;
        renames += c.call == Call::kRename;
        exchanges += c.call == Call::kExchange;
      }
      const bool rewritten = filecfg == Filecfg::kRebuilt;
      EXPECT_EQ(writes, (rewritten ? 1 : 0) + static_cast<int>(after.size()));
      EXPECT_EQ(renames, rewritten ? 1 : 0);
      EXPECT_EQ(exchanges, filecfg == Filecfg::kRebuiltOldKept ? 1 : 0);
      EXPECT_EQ(disk.OpenDescriptors(), 1u);  // the lock alone
      board.End();
    }
  }
}

// What PutBack cannot prove it leaves alone: a FILECFG.DAT or a span that
// holds neither what the journal says it held nor what the commit wrote, a
// menu changed outside its spans, cut short or gone, and a name that leads
// to anything but the regular file the commit wrote (a link out of the
// board, a FIFO, which must not hold the run).  It fails naming the file,
// and every file of the drive, the journal with them, is as it was to the
// byte.
struct Unproved {
  std::string label;
  // Spoils the complete board; returns the file the failure names.
  std::function<std::string(CommitBoard&)> spoil;
  StatusKind kind;
  Op op;
  std::string detail;  // "" for the record of the last span of MAIN.MNU
};

void PrintTo(const Unproved& c, std::ostream* os) { *os << c.label; }

std::vector<Unproved> UnprovedCases() {
  const std::string neither = "It Holds Neither The Areas Before Nor Those After The Rebuild";
  auto flip = [](const std::string& path, size_t at) {
    std::string bytes = ReadFileBytes(path);
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x40);
    WriteFileBytes(path, bytes);
  };
  auto main = [](CommitBoard& b) { return b.dir().Sub("BBS/MENUS/MAIN.MNU"); };
  return {
      {"BoardFileHoldsNeither",
       [=](CommitBoard& b) {
         flip(b.FilecfgFile(), 2 * kAreaRecordSize + 30);
         return b.FilecfgFile();
       },
       StatusKind::kChanged, Op::kRead, neither},
      {"BoardFileCutShort",
       [=](CommitBoard& b) {
         const std::string bytes = ReadFileBytes(b.FilecfgFile());
         WriteFileBytes(b.FilecfgFile(), bytes.substr(0, bytes.size() - 1));
         return b.FilecfgFile();
       },
       StatusKind::kChanged, Op::kRead, neither},
      {"SpanHoldsNeither",
       [=](CommitBoard& b) {
         flip(main(b), static_cast<size_t>(MenuOf(b, "MAIN.MNU").spans.back().FileOffset()));
         return main(b);
       },
       StatusKind::kChanged, Op::kRead, ""},
      {"MenuChangedOutsideItsSpans",
       [=](CommitBoard& b) {
         flip(main(b), kMenuRecordSize + 2);
         return main(b);
       },
       StatusKind::kChanged, Op::kRead, "It Has Changed Outside The Records The Rebuild Wrote"},
      {"MenuCutShort",
       [=](CommitBoard& b) {
         WriteFileBytes(main(b), ReadFileBytes(main(b)).substr(0, kMenuRecordSize));
         return main(b);
       },
       StatusKind::kChanged, Op::kRead, "The File Is Shorter Than Its Records To Be Put Back"},
      {"MenuGone",
       [](CommitBoard& b) {
         const std::string path = b.dir().Sub("BBS/MENUS/A.MNU");
         EXPECT_EQ(::unlink(path.c_str()), 0);
         return path;
       },
       StatusKind::kChanged, Op::kFind, "The Menu File Is Missing"},
      {"MenuNowALinkOutOfTheBoard",
       [=](CommitBoard& b) {
         const std::string outside = b.dir().Sub("OUTSIDE.MNU");
         WriteFileBytes(outside, ReadFileBytes(main(b)));
         EXPECT_EQ(::unlink(main(b).c_str()), 0);
         EXPECT_EQ(::symlink(outside.c_str(), main(b).c_str()), 0);
         return main(b);
       },
       StatusKind::kRefused, Op::kOpen, ""},
      {"MenuNowAFifo",
       [=](CommitBoard& b) {
         EXPECT_EQ(::unlink(main(b).c_str()), 0);
         EXPECT_EQ(::mkfifo(main(b).c_str(), 0644), 0);
         return main(b);
       },
       StatusKind::kRefused, Op::kFind, "It Is Not A File"},
  };
}

class PutBackRefusal : public testing::TestWithParam<std::tuple<Unproved, FilecfgAt>> {};

TEST_P(PutBackRefusal, ChangesNothing) {
  const Unproved& c = std::get<0>(GetParam());
  FakeDisk disk;
  CommitBoard board(disk, std::get<1>(GetParam()));
  board.WriteJournal(board.JournalOfCommit());
  board.Put(true, {"A.MNU", "MAIN.MNU"});
  const std::string named = c.spoil(board);
  const Tree before = AllFiles(board.dir().path());
  disk.recording = true;

  const Status status =
      PutBack(board.dos(), board.where(), board.JournalOfCommit(), FindMenus::kFromBoard);

  EXPECT_EQ(status.kind(), c.kind) << StatusText(status);
  EXPECT_EQ(status.op(), c.op) << StatusText(status);
  EXPECT_EQ(Real(status.host_path().str()), Real(named));
  if (c.kind == StatusKind::kChanged) {
    EXPECT_EQ(status.detail(),
              c.detail.empty()
                  ? "Record #" + std::to_string(MenuOf(board, "MAIN.MNU").spans.back().record) +
                        " Holds Neither What It Held Nor What The Rebuild Wrote"
                  : c.detail);
  } else if (!c.detail.empty()) {
    EXPECT_EQ(status.detail(), c.detail);
  }
  EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
  for (const CallInfo& call : disk.log) {
    EXPECT_TRUE(call.call != Call::kWriteAt && call.call != Call::kRename &&
                call.call != Call::kExchange && call.call != Call::kUnlink &&
                call.call != Call::kTruncate)
        << call.Describe();
  }
  EXPECT_TRUE(!board.linked() || board.StillLinked());
  EXPECT_EQ(disk.OpenDescriptors(), 1u);  // the lock alone
}

INSTANTIATE_TEST_SUITE_P(
    Journals, PutBackRefusal,
    testing::Combine(testing::ValuesIn(UnprovedCases()),
                     testing::Values(FilecfgAt::kBoardFolder, FilecfgAt::kLinked)),
    [](const auto& p) {
      return std::get<0>(p.param).label + LayoutName(std::get<1>(p.param));
    });

INSTANTIATE_TEST_SUITE_P(Layouts, PutBackMix,
                         testing::Values(FilecfgAt::kBoardFolder, FilecfgAt::kLinked),
                         [](const testing::TestParamInfo<FilecfgAt>& p) {
                           return std::string(LayoutName(p.param));
                         });

}  // namespace
