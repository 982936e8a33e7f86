// A journal left in the board folder by a rebuild that did not finish.  A
// run that may change the board (/O, /I, /C) first proves that FILECFG.DAT
// and every journalled span hold what the journal says they held before
// the commit or wrote, then puts them back and says so after its banner;
// anything else changes nothing, keeps the journal and ends with 100.  A
// run that may not change the board (/L, the usage screen) writes nothing
// to it and only says that a rebuild is waiting.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <string>
#include <vector>

#include "areadata/records.h"
#include "board/change_codec.h"
#include "support/spans.h"
#include "support/board.h"
#include "support/screens.h"

using namespace tambriel;

namespace {

constexpr char kUndone[] =
    "An Unfinished Rebuild Was Undone: FILECFG.DAT And The Menus Are As They Were";
constexpr char kRemoved[] =
    "An Unfinished Rebuild Left A Partial Journal: Removed, The Board Is Unchanged";
constexpr char kWaiting[] = "An Unfinished Rebuild Is Waiting: TAMBRIEL /O, /I, /C Or /U Will Undo It";
constexpr char kCannot[] = "An Unfinished Rebuild Cannot Be Undone Safely";

const std::vector<std::string> kMain = {"/F=2", "plain", "/F=5", "/F=9"};
const std::vector<std::string> kFiles = {"/F=9", "/F=*"};
// The same menus once the compress has renumbered them.
const std::vector<std::string> kMainAfter = {"/F=1", "plain", "/F=2", "/F=3"};
const std::vector<std::string> kFilesAfter = {"/F=3", "/F=*"};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const std::string& Original() {
  static const std::string bytes =
      FilecfgBytes(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}}));
  return bytes;
}
// The compress of Original(): areas 2, 5 and 9 moved whole to 1, 2 and 3,
// and copies of the blank area 200 behind them.
const std::string& Rebuilt() {
  static const std::string bytes = [] {
    const std::vector<std::string> old = SplitRecords(Original(), kAreaRecordSize);
    std::string out = old[1] + old[4] + old[8];
    while (out.size() < old.size() * kAreaRecordSize) out += old[199];
    return out;
  }();
  return bytes;
}

// Record |index| of a menu, whole, as it was and as the commit writes it.
test::Span Span(int64_t index, const std::string& before, const std::string& after) {
  return test::Span{index, 0, Bytes(before), Bytes(after)};
}

FileDigest Digest(const std::string& bytes) {
  return DigestOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

MenuChange Menu(std::string name, const std::vector<test::Span>& spans,
                const std::vector<std::string>& after) {
  MenuChange m;
  m.name = std::move(name);
  m.spans = test::ListOf(spans);
  m.after = Digest(MenuFileBytes(after));
  return m;
}

void MakeBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfgBytes(Original());
  WriteFileBytes(board.board() + "/FILECFG.OLD", Original());
  board.WriteMenu("MAIN.MNU", kMain);
  board.WriteMenu("FILES.MNU", kFiles);
}

// The journal of a compress that moves areas 2, 5 and 9 to 1, 2 and 3.
BoardChange CompressJournal() {
  BoardChange j;
  j.filecfg.name = "FILECFG.DAT";
  j.filecfg.before = Bytes(Original());
  j.filecfg.before_digest = Digest(Original());
  j.filecfg.after_digest = Digest(Rebuilt());
  j.menu_path = "C:\\BBS\\MENUS";
  j.map = {{2, 1}, {5, 2}, {9, 3}};
  const auto main = SplitRecords(MenuFileBytes(kMain), kMenuRecordSize);
  const auto files = SplitRecords(MenuFileBytes(kFiles), kMenuRecordSize);
  const auto main_after = SplitRecords(MenuFileBytes(kMainAfter), kMenuRecordSize);
  const auto files_after = SplitRecords(MenuFileBytes(kFilesAfter), kMenuRecordSize);
  j.menu_names = {"FILES.MNU", "MAIN.MNU"};
  j.menus = {Menu("FILES.MNU", {Span(0, files[0], files_after[0])}, kFilesAfter),
             Menu("MAIN.MNU",
                  {Span(0, main[0], main_after[0]), Span(2, main[2], main_after[2]),
                   Span(3, main[3], main_after[3])},
                  kMainAfter)};
  return j;
}

// The board halfway through that commit: FILECFG.DAT replaced, the first
// menu file rewritten, the second not yet.
void BreakOffCommit(Board& board) {
  board.WriteFilecfgBytes(Rebuilt());
  board.WriteMenu("MAIN.MNU", kMainAfter);
}

void WriteJournal(const Board& board, const std::vector<uint8_t>& bytes) {
  WriteFileBytes(board.board() + "/TAMBRIEL.JNL", std::string(bytes.begin(), bytes.end()));
}

// The drive with the journal of an unfinished compress in it.
void MakeUnfinished(Board& board) {
  MakeBoard(board);
  BreakOffCommit(board);
  WriteJournal(board, EncodeChange(CompressJournal()));
}

std::string BoardAndMenus(const Board& board) {
  std::string out;
  for (const auto& [path, bytes] : SnapshotTree(board.board())) out += path + "\n" + bytes;
  return out;
}

TEST(UnfinishedCommit, AChangingRunPutsTheBoardBackAndSaysSo) {
  Board board;
  MakeBoard(board);
  const std::string original_menus = BoardAndMenus(board);
  BreakOffCommit(board);
  WriteJournal(board, EncodeChange(CompressJournal()));

  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kUndone + "\n"))
      << result.screen;
  // The export that follows backs up the board as it was put back.
  EXPECT_EQ(board.Filecfg(), Original());
  EXPECT_EQ(BoardAndMenus(board), original_menus);
}

// An undo that finds an unfinished rebuild puts it back and stops there:
// that was the rebuild to undo, and the record left is an older one's.
TEST(UnfinishedCommit, AnUndoStopsOnceTheUnfinishedRebuildIsPutBack) {
  Board board;
  MakeBoard(board);
  const std::string original_menus = BoardAndMenus(board);
  const std::string older = "the record of an older rebuild";
  BreakOffCommit(board);
  WriteJournal(board, EncodeChange(CompressJournal()));
  WriteFileBytes(board.board() + "/TAMBRIEL.UND", older);

  ToolResult result = board.Run({"/U"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(result.screen,
            std::string(kBannerScreen) + kUndone + "\n" +
                "The Unfinished Rebuild Was Undone Above: Nothing More Has Been Changed\n");
  EXPECT_EQ(board.Filecfg(), Original());
  EXPECT_EQ(ReadFileBytes(board.board() + "/TAMBRIEL.UND"), older);
  std::remove((board.board() + "/TAMBRIEL.UND").c_str());
  EXPECT_EQ(BoardAndMenus(board), original_menus);
}

// The journal of an undo that did not finish says so: the next run takes
// the undo back, leaving the board as the rebuild left it, with its record,
// and says that it was an undo it took back; a /U then undoes the rebuild.
TEST(UnfinishedCommit, AnUnfinishedUndoIsTakenBackAndSaysSo) {
  Board board;
  MakeBoard(board);
  // As the compress left the board, with its record.
  board.WriteFilecfgBytes(Rebuilt());
  board.WriteMenu("MAIN.MNU", kMainAfter);
  board.WriteMenu("FILES.MNU", kFilesAfter);
  int64_t first_part = 0;
  const std::vector<uint8_t> record = EncodeChange(CompressJournal(), &first_part);
  WriteFileBytes(board.board() + "/TAMBRIEL.UND",
                 std::string(record.begin(), record.begin() + first_part));
  // The undo's journal, the compress's sides swapped, and the undo cut off
  // with FILECFG.DAT and MAIN.MNU given back, FILES.MNU not yet.
  BoardChange undo = CompressJournal();
  undo.maker = ChangeMaker::kUndo;
  undo.filecfg.before = Bytes(Rebuilt());
  std::swap(undo.filecfg.before_digest, undo.filecfg.after_digest);
  undo.map = {{1, 2}, {2, 5}, {3, 9}};
  for (MenuChange& m : undo.menus) {
    std::vector<test::Span> spans = test::SpansOf(m.spans);
    for (test::Span& sp : spans) std::swap(sp.before, sp.after);
    m.spans = test::ListOf(spans);
    m.after = Digest(MenuFileBytes(m.name == "MAIN.MNU" ? kMain : kFiles));
  }
  WriteJournal(board, EncodeChange(undo));
  board.WriteFilecfgBytes(Original());
  board.WriteMenu("MAIN.MNU", kMain);

  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(
      std::string(kBannerScreen) +
      "An Unfinished Undo Was Taken Back: The Board Is As The Last Rebuild Left It\n"))
      << result.screen;
  EXPECT_EQ(board.Filecfg(), Rebuilt());
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), MenuFileBytes(kMainAfter));
  EXPECT_EQ(ReadFileBytes(board.menus() + "/FILES.MNU"), MenuFileBytes(kFilesAfter));
  EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.UND"));
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.JNL"));

  ToolResult undone = board.Run({"/U"});
  EXPECT_EQ(undone.exit_code, 0) << undone.screen;
  EXPECT_EQ(board.Filecfg(), Original());
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), MenuFileBytes(kMain));
  EXPECT_EQ(ReadFileBytes(board.menus() + "/FILES.MNU"), MenuFileBytes(kFiles));
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.UND"));
}

// Only the half that was done is put back; what the commit had not reached
// yet is left as it is, and the board is whole again either way.
TEST(UnfinishedCommit, ABoardWhoseFileWasNotReplacedYetIsPutBackToo) {
  Board board;
  MakeBoard(board);
  const std::string original_menus = BoardAndMenus(board);
  board.WriteMenu("MAIN.MNU", {"/F=1", "plain", "/F=5", "/F=9"});  // one span of three
  WriteJournal(board, EncodeChange(CompressJournal()));

  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  // The notice stays on the screen the compress ends with.
  EXPECT_NE(result.screen.find(std::string(kBannerScreen) + kUndone + "\n▬ Re-Creating"),
            std::string::npos)
      << result.screen;
  EXPECT_EQ(ReadFileBytes(board.menus() + "/FILES.MNU"), MenuFileBytes(kFilesAfter));
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), MenuFileBytes(kMainAfter));
  EXPECT_NE(BoardAndMenus(board), original_menus);
}

// /L and the usage screen do not change the board: they only say that a
// rebuild waits, and leave it to a run that may.
TEST(UnfinishedCommit, ARunThatChangesNothingOnlySaysARebuildIsWaiting) {
  for (const char* args : {"/L", "/X", ""}) {
    SCOPED_TRACE(args);
    Board board;
    MakeUnfinished(board);
    const std::string before = BoardAndMenus(board);
    ToolResult result = board.Run(*args ? std::vector<std::string>{args} : std::vector<std::string>{});
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kWaiting + "\n"))
        << result.screen;
    EXPECT_EQ(BoardAndMenus(board), before);
  }
}

// What would prove the board is in one of the journal's two states is
// gone: nothing is written, the journal stays, and the message says which
// file differs and where the old areas are.
struct Changed {
  std::string label;
  void (*apply)(Board&);
  std::string file;  // the file the message names
};

void PrintTo(const Changed& c, std::ostream* os) { *os << c.label; }

class ChangedSinceTheCrash : public testing::TestWithParam<Changed> {};

TEST_P(ChangedSinceTheCrash, RefusesAndChangesNothing) {
  Board board;
  MakeUnfinished(board);
  GetParam().apply(board);
  const auto before = SnapshotTree(board.root());

  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 100) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kCannot + "\n"))
      << result.screen;
  EXPECT_NE(result.screen.find(GetParam().file), std::string::npos) << result.screen;
  EXPECT_NE(result.screen.find("FILECFG.OLD Holds The Areas From Before The Rebuild"),
            std::string::npos);
  EXPECT_EQ(SnapshotTree(board.root()), before);
  // A run that may not change the board still only says it waits.
  ToolResult list = board.Run({"/L"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.screen.find(kWaiting), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ChangedSinceTheCrash,
    testing::Values(
        // The board went back into service and got a new area.
        Changed{"AreaAddedToFilecfg",
                [](Board& b) {
                  b.WriteFilecfgBytes(FilecfgBytes(
                      BoardNames({{1, "Games"}, {2, "Files"}, {3, "Uploads"}, {4, "New"}})));
                },
                "FILECFG.DAT"},
        // A menu record inserted moves every later record along.
        Changed{"MenuRecordInserted",
                [](Board& b) { b.WriteMenu("MAIN.MNU", {"new", "/F=1", "plain", "/F=2", "/F=3"}); },
                "MAIN.MNU"},
        Changed{"MenuFileRemoved",
                [](Board& b) { ::unlink((b.menus() + "/FILES.MNU").c_str()); }, "FILES.MNU"},
        Changed{"MenuCutShort",
                [](Board& b) { WriteFileBytes(b.menus() + "/MAIN.MNU", MenuFileBytes({"/F=1"})); },
                "MAIN.MNU"}),
    [](const testing::TestParamInfo<Changed>& p) { return p.param.label; });

// The journal names its files by their place in the board's folders, so a
// board folder moved or copied after the crash is put back where it is now.
TEST(UnfinishedCommit, ABoardMovedSinceIsPutBackWhereItIs) {
  Board board;
  MakeBoard(board);
  const std::string original_menus = BoardAndMenus(board);
  BreakOffCommit(board);
  WriteJournal(board, EncodeChange(CompressJournal()));
  // The whole drive moves; the journal was written where it was.
  Board moved;
  ASSERT_EQ(::system(("rm -r '" + moved.board() + "'").c_str()), 0);
  ASSERT_EQ(::rename(board.board().c_str(), moved.board().c_str()), 0);

  ToolResult result = moved.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_NE(result.screen.find(kUndone), std::string::npos) << result.screen;
  EXPECT_EQ(BoardAndMenus(moved), original_menus);
}

// Another run holds the board: its commit may be in progress, so its
// journal is its own business, and no other run may change the board.
TEST(UnfinishedCommit, LeftAloneWhileAnotherRunHoldsTheLock) {
  Board board;
  MakeUnfinished(board);
  const std::string lock_path = board.board() + "/TAMBRIEL.LCK";
  WriteFileBytes(lock_path, "4242 elsewhere\r\n");
  const int fd = ::open(lock_path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const auto before = SnapshotTree(board.root());

  ToolResult list = board.Run({"/L"});
  EXPECT_EQ(list.exit_code, 0) << list.screen;
  EXPECT_EQ(list.screen.find(kWaiting), std::string::npos) << list.screen;
  ToolResult compress = board.Run({"/C"});
  EXPECT_EQ(compress.exit_code, 100) << compress.screen;
  EXPECT_NE(compress.screen.find("Another TAMBRIEL Run (Process 4242 On elsewhere) Is Working"),
            std::string::npos)
      << compress.screen;
  ::close(fd);
  auto after = SnapshotTree(board.root());
  std::erase_if(after, [](const auto& f) { return f.first == "WORK/FILECFG.LST"; });
  EXPECT_EQ(after, before);
}

struct Damage {
  std::string label;
  void (*apply)(std::vector<uint8_t>&);
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.label; }

class DamagedJournal : public testing::TestWithParam<Damage> {};

// A journal cut short while it was written, before the commit began: the
// board file still holds what the backup holds, so the journal goes.
TEST_P(DamagedJournal, IsRemovedWhileTheBoardFileIsTheBackup) {
  Board board;
  MakeBoard(board);
  std::vector<uint8_t> bytes = EncodeChange(CompressJournal());
  GetParam().apply(bytes);
  WriteJournal(board, bytes);
  auto before = SnapshotTree(board.root());
  std::erase_if(before, [](const auto& f) { return f.first == "BBS/TAMBRIEL.JNL"; });

  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kRemoved + "\n"))
      << result.screen;
  auto after = SnapshotTree(board.root());
  std::erase_if(after, [](const auto& f) { return f.first.starts_with("WORK/"); });
  EXPECT_EQ(after, before);
}

// A damaged journal proves nothing: once FILECFG.DAT no longer holds what
// the backup holds, the commit may have begun, and the journal is kept.
TEST_P(DamagedJournal, IsKeptOnceTheBoardFileHasChanged) {
  Board board;
  MakeBoard(board);
  BreakOffCommit(board);
  std::vector<uint8_t> bytes = EncodeChange(CompressJournal());
  GetParam().apply(bytes);
  WriteJournal(board, bytes);
  const auto before = SnapshotTree(board.root());

  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 100) << result.screen;
  EXPECT_TRUE(result.screen.starts_with(std::string(kBannerScreen) + kCannot + "\n"))
      << result.screen;
  EXPECT_NE(result.screen.find("TAMBRIEL.JNL"), std::string::npos);
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, DamagedJournal,
    testing::Values(Damage{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }},
                    Damage{"CutInHalf", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
                    Damage{"LastByteMissing", [](std::vector<uint8_t>& b) { b.pop_back(); }},
                    Damage{"ByteChanged", [](std::vector<uint8_t>& b) { b[b.size() / 3] ^= 1; }},
                    Damage{"ByteAdded", [](std::vector<uint8_t>& b) { b.push_back(0); }},
                    Damage{"NotAJournal",
                           [](std::vector<uint8_t>& b) { b.assign(300, 'x'); }}),
    [](const testing::TestParamInfo<Damage>& p) { return p.param.label; });

// A journal planted by whoever can write to the board folder (a DOS program
// under DOSBox, say) writes nothing outside the board's folders: names that
// leave their folder make it no journal, and a journal for another board
// file is refused.
TEST(PlantedJournal, WritesNothingOutsideTheBoardsFolders) {
  struct Plant {
    std::string label;
    void (*apply)(BoardChange&, Board&);
  };
  const Plant plants[] = {
      {"MenuAboveTheMenuFolder",
       [](BoardChange& j, Board&) {
         j.menus[1].name = "../../OUTSIDE.MNU";
         j.menu_names[1] = "../../OUTSIDE.MNU";
       }},
      {"MenuByHostPath",
       [](BoardChange& j, Board&) {
         j.menus[1].name = "/tmp/OUTSIDE.MNU";
         j.menu_names[1] = "/tmp/OUTSIDE.MNU";
       }},
      {"BoardFileAboveTheBoardFolder",
       [](BoardChange& j, Board&) { j.filecfg.name = "../OUTSIDE.DAT"; }},
      {"AnotherBoardFile", [](BoardChange& j, Board&) { j.filecfg.name = "QUICKCFG.DAT"; }},
      // A name of the menu folder that is a link to a file outside the
      // board's folders: as root, anything could be written through it.
      {"MenuALinkOutOfTheBoard",
       [](BoardChange&, Board& b) {
         ::unlink((b.menus() + "/MAIN.MNU").c_str());
         EXPECT_EQ(::symlink((b.root() + "/OUTSIDE.MNU").c_str(), (b.menus() + "/MAIN.MNU").c_str()),
                   0);
       }},
      // A name that is no menu's: the journal may name only menus.
      {"NotAMenu",
       [](BoardChange& j, Board& b) {
         WriteFileBytes(b.menus() + "/NOTES.TXT", MenuFileBytes(kMainAfter));
         j.menus[1].name = "NOTES.TXT";
         j.menu_names[1] = "NOTES.TXT";
       }},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.label);
    Board board;
    MakeBoard(board);
    BreakOffCommit(board);
    WriteFileBytes(board.root() + "/OUTSIDE.MNU", MenuFileBytes(kMainAfter));
    WriteFileBytes(board.root() + "/OUTSIDE.DAT", Rebuilt());
    BoardChange j = CompressJournal();
    p.apply(j, board);
    WriteJournal(board, EncodeChange(j));
    const auto before = SnapshotTree(board.root());
    ToolResult result = board.Run({"/C"});
    EXPECT_EQ(result.exit_code, 100) << result.screen;
    EXPECT_EQ(SnapshotTree(board.root()), before);
    EXPECT_EQ(ReadFileBytes(board.root() + "/OUTSIDE.MNU"), MenuFileBytes(kMainAfter));
  }
}

// A journal that is no file (a FIFO, a link) is not read, or waited on:
// every run that may change the board refuses, naming it, and none hangs.
TEST(PlantedJournal, ThatIsNoFileIsRefusedWithoutWaitingOnIt) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link");
    Board board;
    MakeBoard(board);
    const std::string journal = board.board() + "/TAMBRIEL.JNL";
    if (fifo) {
      ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
    } else {
      const std::vector<uint8_t> bytes = EncodeChange(CompressJournal());
      WriteFileBytes(board.root() + "/ELSEWHERE.JNL", std::string(bytes.begin(), bytes.end()));
      ASSERT_EQ(::symlink((board.root() + "/ELSEWHERE.JNL").c_str(), journal.c_str()), 0);
    }
    for (const char* run : {"/O", "/C", "/U"}) {
      SCOPED_TRACE(run);
      ToolResult result = board.Run({run});
      EXPECT_EQ(result.exit_code, 100) << result.screen;
      EXPECT_NE(result.screen.find("TAMBRIEL.JNL"), std::string::npos) << result.screen;
    }
    EXPECT_EQ(board.Filecfg(), Original());
  }
}

// A journal larger than any this board's commit could write is not read:
// a sparse giant would otherwise take all memory, or forever.
TEST(HugeJournal, IsRefusedWithoutBeingRead) {
  Board board;
  MakeUnfinished(board);
  ASSERT_EQ(::truncate((board.board() + "/TAMBRIEL.JNL").c_str(), int64_t{1} << 40), 0);
  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 100) << result.screen;
  EXPECT_NE(result.screen.find("TAMBRIEL.JNL"), std::string::npos) << result.screen;
  EXPECT_NE(result.screen.find("1099511627776 Bytes"), std::string::npos) << result.screen;
  EXPECT_EQ(board.Filecfg(), Rebuilt());
}

}  // namespace
