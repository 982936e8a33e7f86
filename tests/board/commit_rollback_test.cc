// The commit of a rebuild on a disk that fails on cue: whichever write,
// rename, sync or removal fails, once or from then on, FILECFG.DAT and
// every menu file end either as the complete result or exactly as before
// (MENUS.ERR with them), and a journal left behind puts the board back
// through PutBoardBack.  PutBoardBack proves the board holds one side or
// the other of everything the journal names before it writes anything.
// A FILECFG.DAT that is a link is rebuilt, and put back, where it points.
#include "board/board_commit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "board/commit_board.h"
#include "board/journal.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/status_expect.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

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

std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : path;
}

// Puts the board back from the journal the failed commit left, on a disk
// that no longer fails, as the next run would.  The journal must be the
// one the commit wrote: FILECFG.DAT both ways and every span of the plan.
void PutBackFromJournal(const CommitBoard& board) {
  FakeDisk disk;
  Dos dos(disk, DriveMap{}, HostPath(board.dir().Sub("WORK")));
  Journal journal;
  ASSERT_TRUE(DecodeJournal(Bytes(ReadFileBytes(board.where().journal.str())), &journal));
  EXPECT_EQ(journal, board.JournalOfCommit());
  ASSERT_TRUE(IsOk(PutBoardBack(dos, board.where(), journal)));
}

struct Fault {
  Call call;
  int err;  // the host's errno
  Op op;    // the operation the failure is returned as
};

// The file the |nth| call of |call| in the log concerned: the path it
// named, or for a replacement being written (TAMBRIEL.$nn) the file it is
// to replace, which in the start folder is MENUS.ERR.
std::string PathOfCall(const FakeDisk& disk, Call call, int nth) {
  for (const CallInfo& c : disk.log) {
    if (c.call != call || --nth != 0) continue;
    const HostPath path(c.path);
    if (path.BaseName().rfind("TAMBRIEL.$", 0) == 0) return path.Parent().Join("MENUS.ERR").str();
    return c.path;
  }
  return "";
}


// With |whole|, a flush of a whole file system keeps everything written
// there; without, each file and folder is flushed on its own.
void FailEveryCall(const Fault& fault, FilecfgAt at, bool whole, bool sticky) {
  int journals_left = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    SCOPED_TRACE(std::string(CallName(fault.call)) + " " + std::to_string(n) +
                 (sticky ? " and later" : ""));
    FakeDisk disk;
    if (!whole) disk.whole_flush = [](const std::string&) { return false; };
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
    EXPECT_FALSE(FileExists(board.RebuiltFile()) && !journal)
        << "a rebuilt FILECFG.DAT left without its journal";
    // Nothing half-written is left, unless nothing could be removed.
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
      EXPECT_FALSE(journal);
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
      // A run that fails does not put its log in place.
      EXPECT_TRUE(log == kOlderLog) << "MENUS.ERR is not the older log";
      if (journal) {
        // The rollback met the fault too; the journal is left for the next run.
        EXPECT_TRUE(sticky) << "a fault that went away stopped the rollback";
        ++journals_left;
        ASSERT_NO_FATAL_FAILURE(PutBackFromJournal(board));
        EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want.before), kSame);
        EXPECT_FALSE(FileExists(where.journal.str()));
        EXPECT_FALSE(FileExists(board.RebuiltFile()));
        EXPECT_TRUE(!board.linked() || board.StillLinked());
      } else {
        EXPECT_TRUE(after == want.before || after == want.complete)
            << "differs from before in " << testing::PrintToString(Differ(after, want.before))
            << ", from complete in " << testing::PrintToString(Differ(after, want.complete));
      }
    }
    if (testing::Test::HasFailure()) return;
  }
}

class CommitFault : public testing::TestWithParam<std::tuple<Fault, FilecfgAt, bool>> {};

TEST_P(CommitFault, OneFailureLeavesTheBoardCompleteOrAsBefore) {
  const auto& [fault, at, whole] = GetParam();
  FailEveryCall(fault, at, whole, false);
}

TEST_P(CommitFault, LastingFailureLeavesAJournalThatPutsTheBoardBack) {
  const auto& [fault, at, whole] = GetParam();
  FailEveryCall(fault, at, whole, true);
}

// Every fault in every layout, both ways of flushing; where each file is
// flushed on its own, no file system is flushed whole.
std::vector<std::tuple<Fault, FilecfgAt, bool>> CommitFaults() {
  const Fault faults[] = {Fault{Call::kWriteAt, ENOSPC, Op::kWrite},
                          Fault{Call::kRename, EIO, Op::kRename},
                          Fault{Call::kSync, EIO, Op::kSync},
                          Fault{Call::kSyncDir, EIO, Op::kSync},
                          Fault{Call::kSyncFileSystem, EIO, Op::kSync},
                          Fault{Call::kUnlink, EIO, Op::kDelete}};
  std::vector<std::tuple<Fault, FilecfgAt, bool>> all;
  for (bool whole : {true, false}) {
    for (const Fault& fault : faults) {
      if (!whole && fault.call == Call::kSyncFileSystem) continue;
      for (FilecfgAt at : {FilecfgAt::kBoardFolder, FilecfgAt::kLinked}) {
        all.emplace_back(fault, at, whole);
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommitFault, testing::ValuesIn(CommitFaults()),
    [](const testing::TestParamInfo<std::tuple<Fault, FilecfgAt, bool>>& p) {
      return std::string(CallName(std::get<0>(p.param).call)) + LayoutName(std::get<1>(p.param)) +
             (std::get<2>(p.param) ? "WholeFlush" : "FlushEachFile");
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
  ASSERT_EQ(board.commit().menus.Changes().size(), 2u);  // A.MNU and MAIN.MNU
  std::optional<std::string> journal;
  std::optional<std::string> rebuilt;
  disk.hook = [&](const CallInfo& call) {
    if (call.call == Call::kRename && !journal) {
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
  EXPECT_EQ(ListNames(board.dir().Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "QUICKCFG.DAT"}));
  EXPECT_EQ(ListNames(board.dir().Sub("WORK")), std::vector<std::string>{"MENUS.ERR"});
  if (at == FilecfgAt::kLinked) {
    EXPECT_TRUE(board.StillLinked());
    EXPECT_EQ(ListNames(board.dir().Sub("SHARED")), std::vector<std::string>{"FILECFG.DAT"});
  }
  ASSERT_TRUE(journal) << "the commit renamed nothing into place";
  Journal read;
  ASSERT_TRUE(DecodeJournal(Bytes(*journal), &read));
  EXPECT_EQ(read, board.JournalOfCommit());
  EXPECT_EQ(rebuilt, board.outcome().complete.at("BBS/FILECFG.DAT"));

  std::vector<std::string> durable;
  for (const CallInfo& c : disk.log) {
    if (c.call == Call::kSync || c.call == Call::kSyncDir || c.call == Call::kSyncFileSystem ||
        c.call == Call::kRename || c.call == Call::kUnlink ||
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
  // The log was made durable before the commit began.
  std::vector<std::string> want = {"Sync /WORK/TAMBRIEL.$00", "WriteAt " + rebuilt_file};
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
  want.push_back("Rename " + rebuilt_file);
  if (menus_whole) {
    // The rename reaches the disk with the flush of the menus' file system,
    // which the board file shares here, before the journal goes.
    for (const char* step : {"WriteAt /BBS/MENUS/A.MNU", "WriteAt /BBS/MENUS/MAIN.MNU",
                             "SyncFileSystem /BBS/MENUS/A.MNU"}) {
      want.push_back(step);
    }
  } else {
    // Each menu is flushed itself, and the rename with its folder.
    for (const char* step : {"WriteAt /BBS/MENUS/A.MNU", "Sync /BBS/MENUS/A.MNU",
                             "WriteAt /BBS/MENUS/MAIN.MNU", "Sync /BBS/MENUS/MAIN.MNU"}) {
      want.push_back(step);
    }
    want.push_back("SyncDir " + target);
  }
  want.push_back("Unlink /BBS/TAMBRIEL.JNL");
  want.push_back("SyncDir /BBS");
  // Then the log takes its place, and the lock goes.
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
TEST(CommitRebuild, LockNoLongerOursChangesNothing) {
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
TEST(CommitRebuild, CtrlCWaitsForTheCommitToEnd) {
  FakeDisk disk;
  CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
  disk.hook = [](const CallInfo& call) {
    if (call.call == Call::kWriteAt) RaiseInterruptForTest(SIGINT);
    return Action::Pass();
  };

  std::optional<Result<CommitEnd>> ended;
  EXPECT_NO_THROW(ended.emplace(board.CommitOnly()));
  board.End();
  ASSERT_TRUE(ended && IsOk(*ended));
  EXPECT_EQ(**ended, CommitEnd::kDone);
  EXPECT_EQ(PendingSignal(), SIGINT);
  ResetInterruptForTest();
  EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().complete), kSame);
  EXPECT_FALSE(FileExists(board.where().journal.str()));
}

// A menu edited between the plan and the commit, in a record the commit
// rewrites: the commit cannot rewrite it, and the board must end as the
// operator left it, not half rebuilt with a journal that no run can prove.
TEST(CommitRebuild, MenuEditedSinceThePlanLeavesTheBoardAsItWas) {
  FakeDisk disk;
  CommitBoard board(disk, FilecfgAt::kBoardFolder, kHoldOne);
  const std::vector<MenuFileSpans> changes = board.commit().menus.Changes();
  ASSERT_EQ(changes.size(), 2u);
  const MenuFileSpans& main = changes[1];
  ASSERT_EQ(main.path.BaseName(), "MAIN.MNU");
  std::string edited = ReadFileBytes(main.path.str());
  const size_t at = static_cast<size_t>(main.spans.back().FileOffset());
  edited[at] = static_cast<char>(edited[at] ^ 0x40);
  WriteFileBytes(main.path.str(), edited);
  Tree want = board.outcome().before;
  want["BBS/MENUS/MAIN.MNU"] = edited;

  const Result<CommitEnd> ended = board.Commit();

  EXPECT_TRUE(FailsWith(ended, StatusKind::kChanged, Op::kRead));
  EXPECT_EQ(ended.status().host_path(), main.path);
  EXPECT_EQ(Differ(CommitFiles(board.dir().path()), want), kSame);
  EXPECT_FALSE(FileExists(board.where().journal.str()));
  EXPECT_EQ(ReadFileBytes(board.dir().Sub("WORK/MENUS.ERR")), kOlderLog);
}

// A menu replaced by another file of the same bytes, as an editor saves
// one, after the plan read it: before the commit, or during it, once
// FILECFG.DAT has taken its place.  The commit must not write the file the
// plan read, which is no longer the menu, even through the descriptor it
// kept, nor the new one it never read: it ends with the board as it was.
// Both menus the commit rewrites are tried: the one kept open and one
// opened again.
TEST(CommitRebuild, MenuReplacedSinceThePlanLeavesTheBoardAsItWas) {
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
          if (!replaced && call.call == Call::kRename &&
              call.path.find("TAMBRIEL.NEW") != std::string::npos) {
            replaced = true;
            replace();
          }
          return Action::Pass();
        };
      } else {
        replace();
      }

      const Result<CommitEnd> ended = board.Commit();

      EXPECT_TRUE(FailsWith(ended, StatusKind::kChanged, Op::kRead));
      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().before), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
    }
  }
}

// ---------------------------------------------------------------- putting back

// A journal found with the board anywhere between its two sides, as a
// commit or a put-back that was cut off leaves it: every combination of
// FILECFG.DAT and the menus on either side is put back as the commit found
// it, writing only what is on the rebuilt side, and the journal and the
// rebuilt file go.
class PutBack : public testing::TestWithParam<FilecfgAt> {};

TEST_P(PutBack, AnyMixOfTheTwoSidesIsPutBack) {
  const std::vector<std::vector<std::string>> menus_after = {
      {}, {"A.MNU"}, {"MAIN.MNU"}, {"A.MNU", "MAIN.MNU"}};
  for (bool rebuilt : {false, true}) {
    for (const std::vector<std::string>& after : menus_after) {
      SCOPED_TRACE(std::string(rebuilt ? "rebuilt" : "original") + " FILECFG.DAT, " +
                   std::to_string(after.size()) + " menus after");
      FakeDisk disk;
      CommitBoard board(disk, GetParam());
      board.WriteJournal(board.JournalOfCommit());
      board.Put(rebuilt, after);
      // Before the rename, the rebuilt file is still beside its target.
      if (!rebuilt) WriteFileBytes(board.RebuiltFile(), board.outcome().complete.at("BBS/FILECFG.DAT"));
      disk.recording = true;

      ASSERT_TRUE(IsOk(PutBoardBack(board.dos(), board.where(), board.JournalOfCommit())));

      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().before), kSame);
      EXPECT_FALSE(FileExists(board.where().journal.str()));
      for (const std::string& folder : Folders(board)) {
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{}) << folder;
      }
      EXPECT_TRUE(!board.linked() || board.StillLinked());
      int writes = 0, renames = 0;
      for (const CallInfo& c : disk.log) {
        writes += c.call == Call::kWriteAt;
        renames += c.call == Call::kRename;
      }
      EXPECT_EQ(writes, (rebuilt ? 1 : 0) + static_cast<int>(after.size()));
      EXPECT_EQ(renames, rebuilt ? 1 : 0);
      EXPECT_EQ(disk.OpenDescriptors(), 1u);  // the lock alone
      board.End();
    }
  }
}

// What PutBoardBack cannot prove it leaves alone: a FILECFG.DAT or a span
// that holds neither what the journal says it held nor what the commit
// wrote, a menu cut short or gone.  It fails naming the file, and every
// file of the drive, the journal with them, is as it was to the byte.
struct Unproved {
  std::string label;
  // Spoils the complete board; returns the file the failure names.
  std::function<std::string(CommitBoard&)> spoil;
  Op op;
  std::string detail;  // "" for the record of the last span of MAIN.MNU
};

void PrintTo(const Unproved& c, std::ostream* os) { *os << c.label; }

// The spans of MAIN.MNU, the second menu the commit rewrites.
MenuFileSpans MainSpans(const CommitBoard& board) {
  return board.commit().menus.Changes().at(1);
}

std::vector<Unproved> UnprovedCases() {
  const std::string neither = "Neither The Areas Before Nor After The Rebuild";
  const std::string shorter = "The File Is Shorter Than Its Records To Be Rewritten";
  auto flip = [](const std::string& path, size_t at) {
    std::string bytes = ReadFileBytes(path);
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x40);
    WriteFileBytes(path, bytes);
  };
  return {
      {"BoardFileHoldsNeither",
       [=](CommitBoard& b) {
         flip(b.FilecfgFile(), 2 * kAreaRecordSize + 30);
         return b.FilecfgFile();
       },
       Op::kRead, neither},
      {"BoardFileCutShort",
       [](CommitBoard& b) {
         const std::string bytes = ReadFileBytes(b.FilecfgFile());
         WriteFileBytes(b.FilecfgFile(), bytes.substr(0, bytes.size() - 1));
         return b.FilecfgFile();
       },
       Op::kRead, neither},
      {"SpanHoldsNeither",
       [=](CommitBoard& b) {
         const MenuFileSpans main = MainSpans(b);
         flip(main.path.str(), static_cast<size_t>(main.spans.back().FileOffset()));
         return main.path.str();
       },
       Op::kRead, ""},
      {"MenuCutShort",
       [](CommitBoard& b) {
         const MenuFileSpans main = MainSpans(b);
         WriteFileBytes(main.path.str(), ReadFileBytes(main.path.str()).substr(0, kMenuRecordSize));
         return main.path.str();
       },
       Op::kRead, shorter},
      {"MenuGone",
       [](CommitBoard& b) {
         const std::string path = b.dir().Sub("BBS/MENUS/A.MNU");
         EXPECT_EQ(::unlink(path.c_str()), 0);
         return path;
       },
       Op::kFind, "The Menu File Is Missing"},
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

  const Status status = PutBoardBack(board.dos(), board.where(), board.JournalOfCommit());

  EXPECT_EQ(status.kind(), StatusKind::kChanged) << StatusText(status);
  EXPECT_EQ(status.op(), c.op);
  EXPECT_EQ(Real(status.host_path().str()), Real(named));
  EXPECT_EQ(status.detail(),
            c.detail.empty() ? "Record #" + std::to_string(MainSpans(board).spans.back().record)
                             : c.detail);
  EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
  for (const CallInfo& call : disk.log) {
    EXPECT_TRUE(call.call != Call::kWriteAt && call.call != Call::kRename &&
                call.call != Call::kUnlink && call.call != Call::kTruncate)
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

INSTANTIATE_TEST_SUITE_P(Layouts, PutBack,
                         testing::Values(FilecfgAt::kBoardFolder, FilecfgAt::kLinked),
                         [](const testing::TestParamInfo<FilecfgAt>& p) {
                           return std::string(LayoutName(p.param));
                         });

}  // namespace
