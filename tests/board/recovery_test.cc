// What a run that holds the board's lock makes of what an earlier run left
// in the board folder.  A journal that decodes, is for this board's
// FILECFG.DAT and can be proved puts the board back; a damaged one goes
// only where the board file shows the commit never began; a journal larger
// than any this board could have is not read; and files a dead run was
// writing on its way to replacing another are removed.  Anything that
// cannot be proved leaves every file as it was.  A run that may not change
// the board only learns that a rebuild is waiting.
#include "board/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/commit_board.h"
#include "board/change_codec.h"
#include "board/proof.h"
#include "board/locations.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using namespace tambriel::test;
using namespace commit_test;
using rebuild::Tree;

namespace {

class RecoveryTest : public testing::Test {
 protected:
  std::string Board(const std::string& name) const { return board_.dir().Sub("BBS/" + name); }
  bool JournalLeft() const { return FileExists(board_.where().journal.str()); }
  Tree Files() const { return AllFiles(board_.dir().path()); }
  // A run starting now: it finds the board's files as they are.
  Result<Recovered> Recover() {
    board_.Relocate();
    return RecoverBoard(board_.dos(), board_.where());
  }

  FakeDisk disk_;
  CommitBoard board_{disk_};
};

TEST_F(RecoveryTest, NothingLeftChangesNothing) {
  const Tree before = Files();
  Result<Recovered> recovered = Recover();
  ASSERT_TRUE(IsOk(recovered));
  EXPECT_EQ(recovered->what, Recovery::kNothingLeft);
  EXPECT_EQ(Differ(Files(), before), kSame);
}

// A commit cut off anywhere leaves a journal that puts the board back as
// the commit found it, whatever case the journal's name for FILECFG.DAT
// was written in.
TEST_F(RecoveryTest, JournalPutsTheBoardBack) {
  for (const ChangeMaker maker : {ChangeMaker::kRebuild, ChangeMaker::kUndo}) {
    SCOPED_TRACE(maker == ChangeMaker::kRebuild ? "a rebuild's" : "an undo's");
    BoardChange journal = board_.JournalOfCommit();
    journal.filecfg.name = "filecfg.dat";
    journal.maker = maker;
    board_.WriteJournal(journal);
    board_.Put(true, {"A.MNU"});

    Result<Recovered> recovered = Recover();

    ASSERT_TRUE(IsOk(recovered));
    EXPECT_EQ(recovered->what, Recovery::kPutBack);
    // The journal says what made it, for the run's message.
    EXPECT_EQ(recovered->maker, maker);
    EXPECT_EQ(Differ(CommitFiles(board_.dir().path()), board_.outcome().before), kSame);
    EXPECT_FALSE(JournalLeft());
  }
}

// A journal that cannot be proved is kept, and nothing is changed: one for
// another board file, or one the board no longer matches.
TEST_F(RecoveryTest, JournalThatCannotBeProvedChangesNothing) {
  struct Case {
    const char* label;
    std::string filecfg_name;
    bool menu_edited;
  };
  const Case cases[] = {{"ForAnotherBoardFile", "FILECFG.OLD", false},
                        {"MenuEditedSince", "FILECFG.DAT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BoardChange journal = board_.JournalOfCommit();
    journal.filecfg.name = c.filecfg_name;
    board_.WriteJournal(journal);
    board_.Put(true, {"A.MNU", "MAIN.MNU"});
    if (c.menu_edited) {
      const std::string main = board_.dir().Sub("BBS/MENUS/MAIN.MNU");
      std::string bytes = ReadFileBytes(main);
      const MenuChange* planned = nullptr;
      for (const MenuChange& m : board_.change().menus) {
        if (m.name == "MAIN.MNU") planned = &m;
      }
      ASSERT_NE(planned, nullptr);
      const size_t at = static_cast<size_t>(planned->spans.front().FileOffset());
      bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
      WriteFileBytes(main, bytes);
    }
    const Tree before = Files();

    Result<Recovered> recovered = Recover();

    EXPECT_TRUE(FailsWith(recovered, StatusKind::kChanged, Op::kRead));
    EXPECT_EQ(Differ(Files(), before), kSame);
  }
}

// A journal whose spans cannot all be proved on files of their own is kept
// and nothing changes: one made in another menu folder (MenuPath edited
// since), or one that names a file twice, by two names, or names the board
// file, or the old one kept beside it, as a menu, or names a menu that
// another name of the folder names too.  MenuPath in another letter case or without its closing
// backslash is the same folder.
TEST_F(RecoveryTest, JournalOfOtherFilesChangesNothing) {
  struct Case {
    const char* label;
    std::function<void(BoardChange&)> edit;
    StatusKind refused;  // kOk: put back
    Op op;
  };
  const std::string board_file_link = Board("MENUS/FILES.MNU");
  const std::string outside = board_.dir().Sub("OUTSIDE.MNU");
  const std::string kept = Board("TAMBRIEL.NEW");
  const std::string lower_case = Board("MENUS/a.mnu");
  // The first menu's spans planned again under the name FILES.MNU.
  auto also_as_files = [](BoardChange& j) {
    MenuChange again = j.menus.front();
    again.name = "FILES.MNU";
    j.menus.push_back(again);
    j.menu_names.push_back("FILES.MNU");
  };
  auto named = [](BoardChange& j, const std::string& from, const std::string& to) {
    for (MenuChange& m : j.menus) {
      if (m.name == from) m.name = to;
    }
    for (std::string& n : j.menu_names) {
      if (n == from) n = to;
    }
  };
  const Case cases[] = {
      {"AnotherMenuFolder", [](BoardChange& j) { j.menu_path = "C:\\BBS\\OLDMENUS"; },
       StatusKind::kChanged, Op::kRead},
      {"MenuPathInOtherCase", [](BoardChange& j) { j.menu_path = "c:\\bbs\\menus\\"; },
       StatusKind::kOk, Op::kNone},
      // A's spans as another name's, of a file that is A: two names of one
      // file would be written over one another.
      {"OneFileTwice",
       [&](BoardChange& j) {
         ASSERT_EQ(::link(Board("MENUS/A.MNU").c_str(), board_file_link.c_str()), 0);
         also_as_files(j);
       },
       StatusKind::kRefused, Op::kFind},
      {"BoardFileAsAMenu",
       [&](BoardChange& j) {
         ASSERT_EQ(::link(Board("FILECFG.DAT").c_str(), board_file_link.c_str()), 0);
         also_as_files(j);
       },
       StatusKind::kRefused, Op::kFind},
      // A planted journal whose menu is a link out of the board: whatever
      // it says, nothing is written through the link.
      {"MenuALinkOutOfTheBoard",
       [&](BoardChange& j) {
         WriteFileBytes(outside, ReadFileBytes(Board("MENUS/A.MNU")));
         ASSERT_EQ(::symlink(outside.c_str(), board_file_link.c_str()), 0);
         named(j, "A.MNU", "FILES.MNU");
       },
       StatusKind::kRefused, Op::kOpen},
      // One the folder does not list now.
      {"MenuNotInTheFolder", [&](BoardChange& j) { named(j, "A.MNU", "GONE.MNU"); },
       StatusKind::kChanged, Op::kFind},
      // A menu that leads to the old board file the commit kept beside the
      // new one, which the put-back exchanges into FILECFG.DAT's place
      // before it writes the menus.
      {"MenuALinkToTheKeptBoardFile",
       [&](BoardChange& j) {
         WriteFileBytes(kept, board_.outcome().before.at("BBS/FILECFG.DAT"));
         ASSERT_EQ(::symlink(kept.c_str(), board_file_link.c_str()), 0);
         also_as_files(j);
       },
       StatusKind::kRefused, Op::kFind},
      // Two names of the folder that DOS cannot tell apart.
      {"MenuNameTwiceInTwoCases",
       [&](BoardChange&) {
         WriteFileBytes(lower_case, ReadFileBytes(Board("MENUS/A.MNU")));
       },
       StatusKind::kRefused, Op::kFind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(board_file_link.c_str());
    ::unlink(outside.c_str());
    ::unlink(kept.c_str());
    ::unlink(lower_case.c_str());
    BoardChange journal = board_.JournalOfCommit();
    board_.Put(true, {"A.MNU", "MAIN.MNU"});
    c.edit(journal);
    board_.WriteJournal(journal);
    const Tree before = Files();

    Result<Recovered> recovered = Recover();

    if (c.refused != StatusKind::kOk) {
      EXPECT_TRUE(FailsWith(recovered, c.refused, c.op));
      EXPECT_EQ(Differ(Files(), before), kSame);
      EXPECT_TRUE(JournalLeft());
    } else {
      ASSERT_TRUE(IsOk(recovered));
      EXPECT_EQ(Differ(CommitFiles(board_.dir().path()), board_.outcome().before), kSame);
    }
  }
}

// A MenuPath from the current folder names another folder from another
// start folder.  A journal of a run that started in C:\BBS, where MenuPath
// MENUS is C:\BBS\MENUS, is not proved on copies of the menus as they were
// in C:\OTHER\MENUS by a run that starts in C:\OTHER; it is by one that
// starts in C:\BBS.
TEST_F(RecoveryTest, RelativeMenuPathIsTheFolderItNamedForTheCommit) {
  auto located_from = [&](Dos& dos) {
    Locations where = LocateQuickCfg(dos, "C:\\BBS");
    LocateRunFiles(dos, "MENUS", &where);
    return where;
  };
  Dos from_board(disk_, CommitBoard::DriveC(board_.dir()), HostPath(board_.dir().Sub("BBS")));
  BoardChange journal = board_.JournalOfCommit();
  journal.menu_path = located_from(from_board).menu_folder_name;
  board_.WriteJournal(journal);
  board_.Put(true, {"A.MNU", "MAIN.MNU"});
  MakeDir(board_.dir().Sub("OTHER/MENUS"));
  for (const auto& [path, bytes] : board_.outcome().before) {
    if (path.rfind("BBS/MENUS/", 0) == 0) {
      WriteFileBytes(board_.dir().Sub("OTHER/MENUS/" + path.substr(10)), bytes);
    }
  }
  const Tree before = Files();
  for (const char* start : {"OTHER", "BBS"}) {
    SCOPED_TRACE(start);
    Dos dos(disk_, CommitBoard::DriveC(board_.dir()), HostPath(board_.dir().Sub(start)));
    const Locations where = located_from(dos);

    Result<Recovered> recovered = RecoverBoard(dos, where);

    if (std::string(start) == "OTHER") {
      EXPECT_TRUE(FailsWith(recovered, StatusKind::kChanged, Op::kRead));
      EXPECT_EQ(Differ(Files(), before), kSame);
    } else {
      ASSERT_TRUE(IsOk(recovered));
      EXPECT_EQ(recovered->what, Recovery::kPutBack);
      EXPECT_EQ(Differ(CommitFiles(board_.dir().path()), board_.outcome().before), kSame);
    }
  }
}

// Every file the put-back writes is opened for writing before the first is
// written: a menu that will not take it leaves FILECFG.DAT rebuilt and
// every menu as the commit left it, the journal kept.  A menu the commit
// never reached is not written, so it need not take a write.
TEST_F(RecoveryTest, MenuThatTakesNoWriteIsFoundBeforeAnythingIsPutBack) {
  struct Case {
    const char* label;
    std::vector<std::string> after;  // menus the commit had rewritten
    bool refused;
  };
  const Case cases[] = {{"RewrittenMenu", {"A.MNU", "MAIN.MNU"}, true},
                        {"MenuNotYetReached", {"A.MNU"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    CommitBoard board(disk);
    board.WriteJournal(board.JournalOfCommit());
    board.Put(true, c.after);
    const Tree before = AllFiles(board.dir().path());
    disk.hook = [](const CallInfo& call) {
      const bool writes = call.flags.write;
      const bool main = call.path.size() >= 8 && call.path.substr(call.path.size() - 8) == "MAIN.MNU";
      return call.call == Call::kOpen && writes && main ? Action::Fail(EACCES) : Action::Pass();
    };

    board.Relocate();
    Result<Recovered> recovered = RecoverBoard(board.dos(), board.where());

    if (c.refused) {
      EXPECT_TRUE(FailsWith(recovered, doserr::kAccessDenied, Op::kOpen));
      EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
    } else {
      ASSERT_TRUE(IsOk(recovered));
      EXPECT_EQ(recovered->what, Recovery::kPutBack);
      EXPECT_EQ(Differ(CommitFiles(board.dir().path()), board.outcome().before), kSame);
    }
  }
}

// A board found already on its before side, as a put-back cut off before
// its flush leaves it, may be so in the cache alone: its menus' file system
// and FILECFG.DAT's folder are flushed before the journal goes, though
// nothing is written.  Where a flush of the whole file system would not
// keep everything, each menu is flushed itself instead.
TEST(Recovery, BoardFoundPutBackIsFlushedBeforeTheJournalGoes) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "a whole flush keeps everything" : "each file on its own");
    FakeDisk disk;
    if (!whole) disk.whole_flush = [](const std::string&) { return false; };
    CommitBoard board(disk);
    const BoardChange journal = board.JournalOfCommit();
    ASSERT_FALSE(journal.menus.empty());
    board.WriteJournal(journal);
    board.Put(false, {});
    board.Relocate();
    disk.recording = true;

    Result<Recovered> recovered = RecoverBoard(board.dos(), board.where());

    ASSERT_TRUE(IsOk(recovered));
    EXPECT_EQ(recovered->what, Recovery::kPutBack);
    int file_systems_flushed = 0;
    std::set<std::string> files_flushed;
    bool folder_flushed = false, journal_gone = false;
    for (const CallInfo& call : disk.log) {
      EXPECT_NE(call.call, Call::kWriteAt) << call.Describe();
      if (!journal_gone && call.call == Call::kSyncFileSystem) ++file_systems_flushed;
      if (!journal_gone && call.call == Call::kSync) {
        files_flushed.insert(HostPath(call.path).BaseName());
      }
      if (call.call == Call::kSyncDir && call.path == board.where().board_dir.str()) {
        folder_flushed = folder_flushed || !journal_gone;
      }
      if (call.call == Call::kUnlink && call.path == board.where().journal.str()) {
        journal_gone = true;
      }
    }
    EXPECT_TRUE(journal_gone);
    if (whole) {
      EXPECT_EQ(file_systems_flushed, 1) << "the menus were not flushed before the journal went";
    } else {
      EXPECT_EQ(file_systems_flushed, 0);
      for (const MenuChange& menu : journal.menus) {
        if (menu.spans.empty()) continue;
        EXPECT_TRUE(files_flushed.count(menu.name))
            << menu.name << " was not flushed before the journal went";
      }
    }
    EXPECT_TRUE(folder_flushed) << "the board folder was not flushed before the journal went";
  }
}

// A journal that does not decode proves nothing about the board.  It goes
// only where the board file shows the commit never replaced it: the
// journal's first fields, when they are whole, say what FILECFG.DAT held
// before; when they are not, FILECFG.DAT must be as its backup holds it,
// or as the undo record says the last rebuild left it (an undo's journal).
// A rebuilt file beside FILECFG.DAT proves nothing, since the commit
// exchanges the two.  Otherwise the journal is kept, and so is everything
// else.
TEST_F(RecoveryTest, DamagedJournalGoesOnlyWhereTheCommitNeverBegan) {
  enum class Beside { kNothing, kRebuilt, kOld };  // TAMBRIEL.NEW, as the commit leaves it
  enum class Backup { kNone, kAsFilecfg, kOther };  // FILECFG.OLD
  struct Case {
    const char* label;
    bool opening_whole;  // the journal cut short at its end, or within its first fields
    bool filecfg_rebuilt;
    Beside beside;
    Backup backup;
    bool undo_record;  // TAMBRIEL.UND says the last rebuild left FILECFG.DAT as it is now
    bool removed;
  };
  const Case cases[] = {
      {"NotReplacedRebuiltFileStillThere", true, false, Beside::kRebuilt, Backup::kNone, false, true},
      {"NotReplacedNoBackup", true, false, Beside::kNothing, Backup::kNone, false, true},
      {"ReplacedOldFileKeptBeside", true, true, Beside::kOld, Backup::kOther, false, false},
      {"ReplacedOldFileKeptBesideBackupAsIs", true, true, Beside::kOld, Backup::kAsFilecfg, false,
       false},
      {"OpeningCutBoardFileAsItsBackup", false, false, Beside::kRebuilt, Backup::kAsFilecfg, false,
       true},
      {"OpeningCutBoardFileNotAsItsBackup", false, true, Beside::kOld, Backup::kOther, false,
       false},
      {"OpeningCutRebuiltFileStillThere", false, false, Beside::kRebuilt, Backup::kOther, false,
       false},
      {"OpeningCutNoBackup", false, true, Beside::kNothing, Backup::kNone, false, false},
      {"OpeningCutAsTheUndoRecordSays", false, true, Beside::kNothing, Backup::kOther, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    CommitBoard board(disk);
    const std::vector<uint8_t> whole = EncodeChange(board.JournalOfCommit());
    const size_t keep = c.opening_whole ? whole.size() - 1 : 20;
    WriteFileBytes(board.where().journal.str(), std::string(whole.begin(), whole.begin() + keep));
    board.Put(c.filecfg_rebuilt, {});
    const std::string& original = board.outcome().before.at("BBS/FILECFG.DAT");
    const std::string& rebuilt = board.outcome().complete.at("BBS/FILECFG.DAT");
    if (c.beside != Beside::kNothing) {
      WriteFileBytes(board.RebuiltFile(), c.beside == Beside::kRebuilt ? rebuilt : original);
    }
    if (c.backup != Backup::kNone) {
      WriteFileBytes(board.dir().Sub("BBS/FILECFG.OLD"),
                     c.backup == Backup::kAsFilecfg ? ReadFileBytes(board.FilecfgFile())
                                                    : "another board file");
    }
    if (c.undo_record) {
      BoardChange record = board.JournalOfCommit();
      const std::string now = ReadFileBytes(board.FilecfgFile());
      record.filecfg.after_digest =
          DigestOf(reinterpret_cast<const uint8_t*>(now.data()), now.size());
      int64_t first_part = 0;
      const std::vector<uint8_t> bytes = EncodeChange(record, &first_part);
      WriteFileBytes(board.where().undo.str(),
                     std::string(bytes.begin(), bytes.begin() + first_part));
    }
    const Tree before = AllFiles(board.dir().path());

    board.Relocate();
    Result<Recovered> recovered = RecoverBoard(board.dos(), board.where());

    if (c.removed) {
      ASSERT_TRUE(IsOk(recovered));
      EXPECT_EQ(recovered->what, Recovery::kPartialJournal);
      Tree want = before;
      want.erase("BBS/TAMBRIEL.JNL");
      want.erase("BBS/TAMBRIEL.NEW");
      EXPECT_EQ(Differ(AllFiles(board.dir().path()), want), kSame);
    } else {
      EXPECT_TRUE(FailsWith(recovered, StatusKind::kChanged, Op::kRead));
      EXPECT_EQ(recovered.status().host_path(), board.where().journal);
      EXPECT_EQ(Differ(AllFiles(board.dir().path()), before), kSame);
    }
  }
}

// The old board file kept beside the new one is exchanged back into its
// place; a file of that name that another run holds locked is that run's
// rebuilt file (a board file shared by two boards), whatever it holds,
// and stays as it is: the board file is written back instead.
TEST_F(RecoveryTest, KeptBoardFileThatAnotherRunHoldsIsLeftAlone) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by another run" : "nobody's");
    board_.WriteJournal(board_.JournalOfCommit());
    board_.Put(true, {"A.MNU"});
    const std::string kept = Board("TAMBRIEL.NEW");
    const std::string& original = board_.outcome().before.at("BBS/FILECFG.DAT");
    WriteFileBytes(kept, original);
    struct stat kept_file {};
    ASSERT_EQ(::stat(kept.c_str(), &kept_file), 0);
    const int fd = ::open(kept.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (held) {
      ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    }

    Result<Recovered> recovered = Recover();
    ::close(fd);

    ASSERT_TRUE(IsOk(recovered));
    EXPECT_EQ(Differ(CommitFiles(board_.dir().path()), board_.outcome().before), kSame);
    struct stat now {};
    ASSERT_EQ(::stat(Board("FILECFG.DAT").c_str(), &now), 0);
    // Exchanged back: the kept file is FILECFG.DAT again.
    EXPECT_EQ(now.st_ino == kept_file.st_ino, !held);
    EXPECT_EQ(FileExists(kept), held);
    if (held) {
      EXPECT_EQ(ReadFileBytes(kept), original);
    }
    ::unlink(kept.c_str());
  }
}

// A board file name that cannot be looked up (two names in the board
// folder that differ only in letter case) leaves nothing to go by: the
// recovery keeps a damaged journal, and looks at nothing outside the
// board for the rebuilt file that would stand beside the board file.
TEST_F(RecoveryTest, BoardFileNotFoundByItsNameLeavesEverythingAsItWas) {
  WriteFileBytes(Board("filecfg.dat"), ReadFileBytes(Board("FILECFG.DAT")));
  for (bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "a damaged journal" : "no journal");
    if (journal) WriteFileBytes(board_.where().journal.str(), "TMBCHNG1");
    std::vector<std::string> outside;
    const std::string root = board_.dir().path();
    disk_.hook = [&](const CallInfo& call) {
      if (call.path != root && call.path.compare(0, root.size() + 1, root + "/") != 0) {
        outside.push_back(call.Describe());
      }
      return Action::Pass();
    };
    const Tree before = Files();

    Result<Recovered> recovered = Recover();
    disk_.hook = nullptr;

    if (journal) {
      EXPECT_FALSE(IsOk(recovered));
      EXPECT_TRUE(JournalLeft());
    } else {
      ASSERT_TRUE(IsOk(recovered));
    }
    EXPECT_EQ(Differ(Files(), before), kSame);
    EXPECT_EQ(outside, std::vector<std::string>{});
  }
}

// The files a run of this program writes in the board folder on its way
// to replacing another, which only a run that holds the lock writes there,
// are removed; the lock itself and any other file stay.  A rebuilt file
// beside a linked FILECFG.DAT's target goes too, and so do the replacements
// a killed run left in the start folder (but no rebuilt file: that is
// never written there).
TEST_F(RecoveryTest, LeftoversOfADeadRunAreRemoved) {
  for (FilecfgAt at : {FilecfgAt::kBoardFolder, FilecfgAt::kLinked}) {
    SCOPED_TRACE(at == FilecfgAt::kLinked ? "linked" : "in the board folder");
    FakeDisk disk;
    CommitBoard board(disk, at);
    const std::vector<std::string> leftovers = {"BBS/TAMBRIEL.NEW", "BBS/TAMBRIEL.$00",
                                                "BBS/TAMBRIEL.$7F", "WORK/TAMBRIEL.$00",
                                                "WORK/TAMBRIEL.$FF"};
    const std::vector<std::string> kept = {"BBS/TAMBRIEL.$0",   "BBS/TAMBRIEL.$000",
                                           "BBS/TAMBRIEL.TXT",  "BBS/NEW.TAMBRIEL",
                                           "WORK/TAMBRIEL.NEW", "WORK/TAMBRIEL.$0",
                                           "WORK/TAMBRIEL.TXT"};
    for (const std::string& name : leftovers) WriteFileBytes(board.dir().Sub(name), name);
    for (const std::string& name : kept) WriteFileBytes(board.dir().Sub(name), name);
    if (at == FilecfgAt::kLinked) WriteFileBytes(board.RebuiltFile(), "rebuilt");
    Tree want = AllFiles(board.dir().path());
    for (const std::string& name : leftovers) want.erase(name);
    want.erase("SHARED/TAMBRIEL.NEW");

    board.Relocate();
    Result<Recovered> recovered = RecoverBoard(board.dos(), board.where());

    ASSERT_TRUE(IsOk(recovered));
    EXPECT_EQ(recovered->what, Recovery::kNothingLeft);
    EXPECT_EQ(Differ(AllFiles(board.dir().path()), want), kSame);
    EXPECT_TRUE(FileExists(board.where().lock.str()));

    // A rebuilt file left after the board folder was read at the start, by
    // a run that held the lock meanwhile, goes too: it would stand in the
    // way of this run's commit.
    WriteFileBytes(board.RebuiltFile(), "rebuilt");
    ASSERT_TRUE(IsOk(RecoverBoard(board.dos(), board.where())));
    EXPECT_FALSE(FileExists(board.RebuiltFile()));
  }
}

// The journal is read only up to the largest one the commit could have
// written on this board, which grows with the records of the menu folder:
// one larger is refused unread, and kept; the same file is read once the
// menus have a record more.
TEST_F(RecoveryTest, JournalLargerThanTheBoardCouldHaveIsNotRead) {
  int64_t files = 0, records = 0, names = 0;
  for (const auto& [path, bytes] : board_.outcome().before) {
    if (path.rfind("BBS/MENUS/", 0) != 0) continue;
    ++files;
    names += static_cast<int64_t>(path.size() - 10);
    records += static_cast<int64_t>(bytes.size() / kMenuRecordSize);
  }
  const int64_t most = MostJournalBytes(files, records, names);
  const std::string journal = board_.where().journal.str();
  WriteFileBytes(journal, "");
  ASSERT_EQ(::truncate(journal.c_str(), most + 1), 0);
  const Tree before = Files();
  disk_.recording = true;

  Result<Recovered> recovered = Recover();

  EXPECT_TRUE(FailsWith(recovered, StatusKind::kTooLarge, Op::kRead));
  EXPECT_EQ(recovered.status().host_path(), board_.where().journal);
  EXPECT_EQ(recovered.status().detail(), std::to_string(most + 1) + " Bytes, At Most " +
                                             std::to_string(most));
  for (const CallInfo& call : disk_.log) {
    EXPECT_FALSE(call.call == Call::kReadAt && call.path == journal) << call.Describe();
  }
  EXPECT_EQ(Differ(Files(), before), kSame);

  // One record more in the menus: read, found damaged, and kept, since
  // FILECFG.DAT has no backup to show the commit never began.
  const std::string b = board_.dir().Sub("BBS/MENUS/B.MNU");
  WriteFileBytes(b, ReadFileBytes(b) + MenuRecordBytes(1, "More", 9));
  Result<Recovered> read = Recover();
  EXPECT_TRUE(FailsWith(read, StatusKind::kChanged, Op::kRead));
  EXPECT_TRUE(JournalLeft());
}

// Any run may learn that a rebuild waits; only when no run holds the lock,
// for a run at work may be in the middle of its commit.  It reads only:
// no lock file is made.
TEST_F(RecoveryTest, RebuildWaitingOnlyReads) {
  auto waiting = [&] {
    Result<bool> w = RebuildWaiting(board_.dos(), board_.where());
    EXPECT_TRUE(IsOk(w));
    return w.ok() && *w;
  };
  EXPECT_FALSE(waiting());
  board_.WriteJournal(board_.JournalOfCommit());
  EXPECT_FALSE(waiting()) << "the lock is held";
  board_.lock().Release();
  ASSERT_FALSE(FileExists(board_.where().lock.str()));
  const Tree before = Files();

  EXPECT_TRUE(waiting());
  EXPECT_FALSE(FileExists(board_.where().lock.str()));
  // A lock file that nobody holds stands in nobody's way.
  WriteFileBytes(board_.where().lock.str(), "4242 sysop-pc\r\n");
  EXPECT_TRUE(waiting());
  ::unlink(board_.where().lock.c_str());
  EXPECT_EQ(Differ(Files(), before), kSame);
}

}  // namespace
