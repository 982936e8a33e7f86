// /I after an /O, with the index edited the way an operator might: every
// file of the drive byte for byte, the screen and the exit code, for the
// good rebuilds, both restores and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/rebuild_model.h"
#include "support/board.h"

namespace {

using namespace rebuild;

constexpr char kLongest[] = "Sixty-six characters: the longest name an index line can ever hold";
static_assert(sizeof kLongest - 1 == 66);

// Named areas scattered among blank ones, two names that differ only in
// letter case, a name with blanks around it, one of code page 437 letters,
// and area 200 blank.
std::vector<std::string> StandardNames() {
  return BoardNames({{1, "Games"},
                     {3, "Files"},
                     {4, " Spaced "},
                     {7, "Utilities"},
                     {12, "games"},
                     {40, "Uploads"},
                     {41, "Sysop Only"},
                     {99, "Graphics"},
                     {120, kLongest},
                     {150, "Text"},
                     {160, "Caf\x82"},
                     {199, "Last But One"}});
}

// References to named areas in every spelling, to blank areas, to no area,
// beyond the board, and ones that cannot be read.
Menus StandardMenus() {
  return {
      {"MAIN.MNU",
       {AreaRef(3), AreaRef(7, "Go to ", " now"), AreaRef(2), Plain("/F=*"), Unreadable("/F=x"),
        AreaRef(199, "", "", "/f="), AreaRef(99, "", "", "/F=", "$63"), Plain("Goodbye"),
        AreaRef(12, "", " /F=40"), AreaRef(40, "/f=1 ")}},
      {"files.mnu",
       {AreaRef(40), AreaRef(150, "", "", "/F=", "$96"), Plain("/F=-1"), Plain("/F=+ /F=3"),
        AreaRef(0), AreaRef(250), Unreadable("/F="), Unreadable("/F= 12"),
        AreaRef(41, "", "", "/F=", "041"), Unreadable("/F=1234"), AreaRef(120), AreaRef(200)}},
  };
}

struct Fixture {
  std::vector<std::string> names = StandardNames();
  Menus menus = StandardMenus();
  std::string menu_path = "C:\\BBS\\MENUS\\";
};

void Lay(Board& board, const Fixture& f) {
  board.WriteQuickCfg(f.menu_path);
  board.WriteFilecfg(f.names);
  WriteMenus(board.menus(), f.menus);
}

// Runs /O and checks it left what an export leaves.
void Export(Board& board) {
  Tree before = TreeOf(board);
  ToolResult r = board.Run({"/O"}, RunEnv());
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  ASSERT_EQ(TreeOf(board), Exported(before, false));
}

ToolResult Import(const Board& board) { return board.Run({"/I"}, RunEnv()); }

void SetIndex(const Board& board, const std::string& bytes) {
  WriteFileBytes(board.work() + "/FILECFG.IDX", bytes);
}
void SetCount(const Board& board, const std::string& bytes) {
  WriteFileBytes(board.work() + "/TAMBRIEL.NUM", bytes);
}

std::vector<std::string> Shuffled(std::vector<std::string> v, unsigned seed) {
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// ---------------------------------------------------------------- edits

enum class Ending { kRebuilt, kMissingName, kCountMismatch, kRuntimeError };

// What the operator does between /O and /I, and what the rebuild must make
// of it.  |lines| is what the rebuild reads from |index|.
struct Edit {
  std::string index;
  std::vector<std::string> lines;
  std::optional<std::string> count;  // the count file, when edited
  bool delete_count = false;
};

// The number the tool reads from the count file an edit leaves: the one
// the export wrote, |exported|, when it was not edited; what its first
// number says, in decimal, else 0.
int CountOf(const Edit& e, size_t exported) {
  if (!e.count) return static_cast<int>(exported);
  const std::string& text = *e.count;
  size_t at = text.find_first_not_of(" \t\r\n");
  int value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

struct EditCase {
  std::string label;
  std::function<Edit(std::vector<std::string> names)> edit;
  Ending ending;
  int runtime_error = 0;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

Edit Lines(std::vector<std::string> lines) { return {IndexOf(lines), lines, {}, false}; }

Edit Counted(std::vector<std::string> lines, std::string count) {
  Edit e = Lines(std::move(lines));
  e.count = std::move(count);
  return e;
}

std::string N(const std::vector<std::string>& names, int add = 0) {
  return std::to_string(static_cast<int>(names.size()) + add);
}

std::vector<EditCase> EditCases() {
  using V = std::vector<std::string>;
  return {
      {"Unedited", [](V n) { return Lines(n); }, Ending::kRebuilt},
      {"Shuffled", [](V n) { return Lines(Shuffled(n, 7)); }, Ending::kRebuilt},
      {"Reversed", [](V n) { return Lines(V(n.rbegin(), n.rend())); }, Ending::kRebuilt},
      {"CaseTwinsSwapped",
       [](V n) {
         std::swap(n[0], n[4]);  // "Games" and "games"
         return Lines(n);
       },
       Ending::kRebuilt},
      {"LastLineWithoutLineEnd",
       [](V n) {
         Edit e = Lines(n);
         e.index.resize(e.index.size() - 2);
         return e;
       },
       Ending::kRebuilt},
      {"CarriageReturnsOnly",
       [](V n) {
         Edit e = Lines(n);
         e.index.clear();
         for (const std::string& l : n) e.index += l + "\r";
         return e;
       },
       Ending::kRebuilt},
      // An editor on this host may end every line with LF alone, or only
      // the lines it touched.
      {"LineFeedsOnly",
       [](V n) {
         Edit e = Lines(Shuffled(n, 3));
         e.index.clear();
         for (const std::string& l : e.lines) e.index += l + "\n";
         return e;
       },
       Ending::kRebuilt},
      {"LineEndsMixed",
       [](V n) {
         Edit e = Lines(Shuffled(n, 5));
         e.index.clear();
         for (size_t i = 0; i < e.lines.size(); ++i) e.index += e.lines[i] + (i % 2 ? "\n" : "\r\n");
         return e;
       },
       Ending::kRebuilt},
      {"CtrlZAfterTheLastLine",
       [](V n) {
         Edit e = Lines(n);
         e.index += "\x1AGames\r\nNot an area\r\n";
         return e;
       },
       Ending::kRebuilt},
      {"LineLongerThan66CharactersIsCut",
       [](V n) {
         Edit e = Lines(n);
         size_t at = e.index.find(kLongest) + 66;
         e.index.insert(at, " and more that the rebuild never reads");
         return e;
       },
       Ending::kRebuilt},
      {"EmptyLineWithTheCountRaised",
       [](V n) {
         n.insert(n.begin() + 2, "");
         return Counted(n, N(n) + "\r\n");
       },
       Ending::kRebuilt},
      {"RenamedLine",
       [](V n) {
         n[3] = "Utility";
         return Lines(n);
       },
       Ending::kMissingName},
      {"OtherLetterCase",
       [](V n) {
         n[1] = "FILES";
         return Lines(n);
       },
       Ending::kMissingName},
      {"TrailingBlankAdded",
       [](V n) {
         n[5] = "Uploads ";
         return Lines(n);
       },
       Ending::kMissingName},
      {"LineRepeated",
       [](V n) {
         n.push_back(n[1]);
         return Lines(n);
       },
       Ending::kMissingName},
      {"CtrlZInsideALine",
       [](V n) {
         Edit e = Lines(n);
         e.index.insert(e.index.find("Graphics") + 3, "\x1A");
         e.lines = V(n.begin(), std::find(n.begin(), n.end(), "Graphics"));
         e.lines.push_back("Gra");
         return e;
       },
       Ending::kMissingName},
      {"DeletedLine",
       [](V n) {
         n.erase(n.begin() + 4);
         return Lines(n);
       },
       Ending::kCountMismatch},
      {"AddedEmptyLine",
       [](V n) {
         n.insert(n.begin() + 2, "");
         return Lines(n);
       },
       Ending::kCountMismatch},
      // The count still matches, but an area would be lost.
      {"EmptyLineInPlaceOfADeletedName",
       [](V n) {
         n[6] = "";
         return Lines(n);
       },
       Ending::kCountMismatch},
      {"CtrlZBeforeTheLastLine",
       [](V n) {
         Edit e = Lines(n);
         e.index.insert(e.index.find(n.back()), "\x1A");
         e.lines.pop_back();
         return e;
       },
       Ending::kCountMismatch},
      {"CountWithBlanks", [](V n) { return Counted(n, "  \t " + N(n) + "   \r\n"); },
       Ending::kRebuilt},
      {"CountOnALaterLine", [](V n) { return Counted(n, "\r\n\r\n   \r\n" + N(n) + "\r\n"); },
       Ending::kRebuilt},
      {"CountFollowedByText", [](V n) { return Counted(n, N(n) + " areas\r\nand more\r\n"); },
       Ending::kRebuilt},
      {"CountInHex",
       [](V n) { return Counted(n, "$" + std::string(1, "0123456789ABCDEF"[n.size()]) + "\r\n"); },
       Ending::kRebuilt},
      {"CountKeepsItsLow16Bits", [](V n) { return Counted(n, N(n, 65536) + "\r\n"); },
       Ending::kRebuilt},
      {"CountWithoutLineEnd", [](V n) { return Counted(n, N(n)); }, Ending::kRebuilt},
      {"CountTooHigh", [](V n) { return Counted(n, N(n, 1) + "\r\n"); }, Ending::kCountMismatch},
      {"CountEmpty", [](V n) { return Counted(n, ""); }, Ending::kCountMismatch},
      {"CountWithLetters", [](V n) { return Counted(n, N(n) + "x\r\n"); }, Ending::kRuntimeError,
       106},
      {"CountOfWords", [](V n) { return Counted(n, "a dozen\r\n"); }, Ending::kRuntimeError, 106},
      {"CountPast32Bits", [](V n) { return Counted(n, "4294967307\r\n"); }, Ending::kRuntimeError,
       106},
      {"CountMissing",
       [](V n) {
         Edit e = Lines(n);
         e.delete_count = true;
         return e;
       },
       Ending::kRuntimeError, 2},
  };
}

class ImportEdit : public testing::TestWithParam<EditCase> {};

TEST_P(ImportEdit, LeavesTheBoardRebuiltRestoredOrAsItWas) {
  const EditCase& c = GetParam();
  Board board;
  Fixture f;
  Lay(board, f);
  ASSERT_NO_FATAL_FAILURE(Export(board));
  std::vector<std::string> names = NamedAreas(Records(FilecfgBytes(f.names)));
  Edit e = c.edit(names);
  SetIndex(board, e.index);
  if (e.count) SetCount(board, *e.count);
  if (e.delete_count) std::remove((board.work() + "/TAMBRIEL.NUM").c_str());
  const Tree before = TreeOf(board);

  ToolResult r = Import(board);
  const Rebuild model = Model(Records(FilecfgBytes(f.names)), e.lines);
  switch (c.ending) {
    case Ending::kRebuilt: {
      ASSERT_FALSE(model.missing);
      Expected want = Rebuilt(before, e.lines, f.menus, false);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.screen, want.screen);
      EXPECT_EQ(TreeOf(board), want.tree);
      break;
    }
    case Ending::kMissingName:
      ASSERT_TRUE(model.missing);
      EXPECT_EQ(r.exit_code, 100);
      EXPECT_EQ(r.screen,
                MissingNameScreen(*model.missing,
                                  NamedTwice(Records(FilecfgBytes(f.names)), *model.missing),
                                  BackupMovesBack(before)));
      EXPECT_EQ(TreeOf(board), RestoredTree(before, false));
      break;
    case Ending::kCountMismatch:
      EXPECT_EQ(r.exit_code, 100);
      EXPECT_EQ(r.screen, LostAreaScreen(Records(FilecfgBytes(f.names)), e.lines,
                                         CountOf(e, names.size()), BackupMovesBack(before)));
      EXPECT_EQ(TreeOf(board), RestoredTree(before, false));
      break;
    case Ending::kRuntimeError:
      // Nothing has changed yet when the count file cannot be read, so the
      // operator can mend it and run /I again.
      EXPECT_EQ(r.exit_code, c.runtime_error);
      EXPECT_EQ(MaskLocation(r.screen),
                kRow10 + kFillerLine +
                    FailureText(board,
                                {c.runtime_error == 2
                                     ? "Cannot Open TAMBRIEL.NUM ({C}/WORK/TAMBRIEL.NUM): File Not "
                                       "Found"
                                     : "Cannot Read TAMBRIEL.NUM ({C}/WORK/TAMBRIEL.NUM): Invalid "
                                       "Number"},
                                c.runtime_error, true));
      EXPECT_EQ(TreeOf(board), before);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(ImportEdits, ImportEdit, testing::ValuesIn(EditCases()),
                         [](const testing::TestParamInfo<EditCase>& c) { return c.param.label; });

// ---------------------------------------------------------------- boards

// An unedited /I must leave the drive exactly as /C leaves a twin of it.
TEST(ImportBoard, UneditedIndexGivesWhatACompressGives) {
  Board imported, compressed;
  Fixture f;
  Lay(imported, f);
  Lay(compressed, f);
  ASSERT_NO_FATAL_FAILURE(Export(imported));
  ToolResult i = Import(imported);
  ToolResult c = compressed.Run({"/C"}, RunEnv());
  EXPECT_EQ(i.exit_code, 0);
  EXPECT_EQ(c.exit_code, 0);
  EXPECT_EQ(i.screen, c.screen);
  EXPECT_EQ(TreeOf(imported), TreeOf(compressed));
}

// A name that itself holds a line end is cut in two by the index: the first
// half names no area, and the import restores, keeping the index.
TEST(ImportBoard, ANameHoldingALineEndFailsSafely) {
  for (const char* name : {"Up\nloads", "Up\rloads", "Up\r\nloads"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    Board board;
    Fixture f;
    f.names = BoardNames({{2, "Games"}, {5, name}, {9, "Files"}});
    Lay(board, f);
    ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    const Tree before = TreeOf(board);
    ToolResult r = Import(board);
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(r.screen, MissingNameScreen("Up", false, BackupMovesBack(before)));
    EXPECT_EQ(TreeOf(board), RestoredTree(before, false));
  }
}

// A good /I of |f| after the index was replaced by |lines|.
void ExpectRebuiltFrom(const Fixture& f, const std::vector<std::string>& lines,
                       const std::string& count) {
  Board board;
  Lay(board, f);
  ASSERT_NO_FATAL_FAILURE(Export(board));
  SetIndex(board, IndexOf(lines));
  SetCount(board, count);
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  Expected want = Rebuilt(before, lines, f.menus, false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, want.screen);
  EXPECT_EQ(TreeOf(board), want.tree);
}

// Nothing to place: 200 copies of the blank area 200, and every reference
// to an area is reported, as no area it could name is left.
TEST(ImportBoard, EmptyIndexOfAnAllBlankBoard) {
  Fixture f;
  f.names = std::vector<std::string>(200);
  f.menus = {{"MAIN.MNU", {AreaRef(1), AreaRef(200), AreaRef(0), Plain("/F=*")}}};
  ExpectRebuiltFrom(f, {}, "0\r\n");
}

TEST(ImportBoard, ExactlyTwoHundredLinesNeedNoFiller) {
  Fixture f;
  f.names.clear();
  for (int i = 1; i <= 200; ++i) f.names.push_back("Area " + std::to_string(i));
  f.menus = {
      {"MAIN.MNU", {AreaRef(1), AreaRef(100), AreaRef(200), AreaRef(255, "", "", "/F=", "$FF")}}};
  ExpectRebuiltFrom(f, Shuffled(f.names, 3), "200\r\n");
}

// Two areas of one name both survive: each line takes the first of them
// that no earlier line took.
TEST(ImportBoard, RepeatedNamesEachTakeTheirOwnArea) {
  Fixture f;
  f.names = BoardNames({{2, "Same"}, {5, "Other"}, {9, "Same"}, {12, "Last"}});
  f.menus = {{"MAIN.MNU", {AreaRef(2), AreaRef(5), AreaRef(9), AreaRef(12)}}};
  ExpectRebuiltFrom(f, {"Other", "Same", "Last", "Same"}, "4\r\n");
}

// Old numbers are kept whole: area 300 must not be taken for area 44.  A
// reference to area 300 cannot be renumbered, and the area moves all the
// same: it is reported, not left to open no area.
TEST(ImportBoard, BoardOfMoreThan255AreasKeepsOldNumbersWhole) {
  Fixture f;
  f.names = BoardNames({{44, "Forty-four"}, {300, "Three hundred"}}, 300);
  f.menus = {{"MAIN.MNU", {AreaRef(44), AreaRef(45), AreaRef(300)}}};
  ExpectRebuiltFrom(f, {"Three hundred", "Forty-four"}, "2\r\n");
}

// The board's own file names in another letter case are the same files:
// the rebuilt file takes the place of the old one under its name.
TEST(ImportBoard, BoardFileNamedInLowerCase) {
  Board board;
  Fixture f;
  Lay(board, f);
  std::rename((board.board() + "/FILECFG.DAT").c_str(), (board.board() + "/filecfg.dat").c_str());
  ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
  const std::vector<std::string> lines = Shuffled(NamedAreas(Records(FilecfgBytes(f.names))), 5);
  SetIndex(board, IndexOf(lines));
  ToolResult r = Import(board);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ListNames(board.board()),
            (std::vector<std::string>{"FILECFG.OLD", "MENUS", "QUICKCFG.DAT", "TAMBRIEL.UND",
                                      "filecfg.dat"}));
  EXPECT_EQ(board.BoardFile("filecfg.dat"), Model(Records(FilecfgBytes(f.names)), lines).filecfg);
}

// A record the rebuild needs cannot be read: area 200 of a short board, or
// the first record of an empty work copy.  Both fail before anything has
// been changed.
struct ReadFailureCase {
  std::string label;
  std::vector<std::string> names;
  std::function<void(Board&)> after_export;
  std::string failure;  // the line that says what failed
};
void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.label; }

class ImportReadFailure : public testing::TestWithParam<ReadFailureCase> {};

TEST_P(ImportReadFailure, EndsWithError100AndChangesNothing) {
  Board board;
  Fixture f;
  f.names = GetParam().names;
  Lay(board, f);
  ASSERT_NO_FATAL_FAILURE(Export(board));
  GetParam().after_export(board);
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(MaskLocation(r.screen), kHead + FailureText(board, {GetParam().failure}, 100));
  EXPECT_EQ(TreeOf(board), before);
}

INSTANTIATE_TEST_SUITE_P(
    ImportReadFailures, ImportReadFailure,
    testing::Values(
        ReadFailureCase{"FewerThan200Records", BoardNames({{3, "Games"}}, 150), [](Board&) {},
                        "Cannot Read C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT): Disk Read Error: "
                        "The File Ends Too Soon"},
        ReadFailureCase{"WorkCopyWithoutRecords", StandardNames(),
                        [](Board& b) { WriteFileBytes(b.work() + "/FILECFG.TMP", ""); },
                        "Cannot Read Filecfg.tmp ({C}/WORK/FILECFG.TMP): Disk Read Error: The "
                        "File Ends Too Soon"}),
    [](const testing::TestParamInfo<ReadFailureCase>& c) { return c.param.label; });

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  std::string label;
  std::function<void(Board&)> after_export;  // what happens to the board before /I
  bool export_first;                         // whether /O ran first
  std::string screen;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

// The refusal of a missing work file, and the line naming it ("{C}" is the
// drive's folder).
std::string MissingWorkFile(const std::string& named) {
  return kHead.substr(0, kHead.find("▬")) +
         "Missing File Created By Required First Run With /O Switch\n"
         "Please Run TAMBRIEL /O To create This File\n"
         "Cannot Open " +
         named + ": File Not Found\n"
                 "Nothing Has Been Changed\n";
}

const std::string kStale =
    kHead +
    "FILECFG.DAT Has Changed Since FILECFG.IDX Was Made With The /O Switch\n"
    "Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit FILECFG.IDX\n";

// The menu path named, with the folder it led to ("{C}" for the drive's
// folder) and why it is no menu folder, then what else explains it.
std::string BadMenuPath(const std::string& led, const std::string& note = "",
                        const std::string& fix = "Correct The Menu Path") {
  return kHead + "Bad Path to Menu Files!\n" + led + "\n" + (note.empty() ? "" : note + "\n") +
         "Nothing Has Been Changed: " + fix + " And Rerun\n";
}

// A work copy edited since the export, named as the file that changed.
const std::string kWorkCopyEdited =
    kHead +
    "FILECFG.TMP Has Changed Since FILECFG.IDX Was Made With The /O Switch\n"
    "Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit FILECFG.IDX\n";

void SetMenuPath(Board& b, const std::string& path) { b.WriteQuickCfg(path); }

// Changes one byte behind the name of area |area| (1-based).
void TouchRecord(Board& b, size_t area) {
  std::string dat = b.Filecfg();
  dat[(area - 1) * kAreaSize + 100] ^= 0x55;
  b.WriteFilecfgBytes(dat);
}

std::vector<RefusalCase> RefusalCases() {
  return {
      {"NoEarlierExport", [](Board&) {}, false,
       MissingWorkFile("Filecfg.idx ({C}/WORK/FILECFG.IDX)")},
      {"WorkCopyMissing", [](Board& b) { std::remove((b.work() + "/FILECFG.TMP").c_str()); }, true,
       MissingWorkFile("Filecfg.tmp ({C}/WORK/FILECFG.TMP)")},
      {"IndexMissing", [](Board& b) { std::remove((b.work() + "/FILECFG.IDX").c_str()); }, true,
       MissingWorkFile("Filecfg.idx ({C}/WORK/FILECFG.IDX)")},
      {"BoardFileMissing", [](Board& b) { std::remove((b.board() + "/FILECFG.DAT").c_str()); },
       true,
       kHead.substr(0, kHead.find("▬")) +
           "Missing FILECFG.DAT\n"
           "Cannot Open C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT): File Not Found\n"
           "Nothing Has Been Changed\n"},
      {"BoardFileChangedSinceTheExport", [](Board& b) { TouchRecord(b, 150); }, true, kStale},
      {"AreaAddedSinceTheExport",
       [](Board& b) { b.WriteFilecfgBytes(b.Filecfg() + AreaRecordBytes("New", 9)); }, true,
       kStale},
      {"WorkCopyChanged",
       [](Board& b) {
         std::string tmp = b.WorkFile("FILECFG.TMP");
         tmp[5] ^= 1;
         WriteFileBytes(b.work() + "/FILECFG.TMP", tmp);
       },
       true, kWorkCopyEdited},
      {"MenuFolderMissing", [](Board& b) { SetMenuPath(b, "C:\\BBS\\NOMENUS\\"); }, true,
       BadMenuPath("MenuPath C:\\BBS\\NOMENUS Leads To {C}/BBS/NOMENUS: Path Not Found")},
      {"MenuFolderIsAFile", [](Board& b) { SetMenuPath(b, "C:\\BBS\\QUICKCFG.DAT\\"); }, true,
       BadMenuPath("MenuPath C:\\BBS\\QUICKCFG.DAT Leads To {C}/BBS/QUICKCFG.DAT: Path Not Found")},
      {"MenuFolderOnAnUnmappedDrive", [](Board& b) { SetMenuPath(b, "Q:\\MENUS\\"); }, true,
       BadMenuPath(
           "MenuPath Q:\\MENUS: Path Not Found",
           "Drive Q: Has No Folder: Set TAMBRIEL_DRIVE_Q To The Folder That Holds Drive Q:",
           "Set TAMBRIEL_DRIVE_Q")},
  };
}

class ImportRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ImportRefusal, EndsWith100AndChangesNothing) {
  const RefusalCase& c = GetParam();
  Board board;
  Lay(board, Fixture{});
  if (c.export_first) {
    ASSERT_NO_FATAL_FAILURE(Export(board));
  }
  c.after_export(board);
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.screen, OnDrive(c.screen, board));
  EXPECT_EQ(TreeOf(board), before);
}

INSTANTIATE_TEST_SUITE_P(ImportRefusals, ImportRefusal, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& c) {
                           return c.param.label;
                         });

// More than 200 records to place: refused before anything changes.
TEST(ImportRefusal, MoreThan200AreasToPlace) {
  Board board;
  Fixture f;
  f.names = BoardNames({{1, "Games"}, {210, "Far"}}, 210);
  Lay(board, f);
  ASSERT_NO_FATAL_FAILURE(Export(board));
  // Empty lines take blank areas, one after another.
  std::vector<std::string> lines = {"Games", "Far"};
  lines.resize(201);
  SetIndex(board, IndexOf(lines));
  SetCount(board, "201\r\n");
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.screen,
            kRow10 +
                "FILECFG.IDX Places More Than 200 Areas; FILECFG.DAT Holds 200\n"
                "Nothing Has Been Changed: Remove Repeated Or Empty Lines From FILECFG.IDX\n");
  EXPECT_EQ(TreeOf(board), before);
}

// A menu file that cannot be written stops the run before FILECFG.DAT is
// replaced, not halfway through the menus.
TEST(ImportRefusal, ReadOnlyMenuFileStopsTheRunBeforeAnyChange) {
  Board board;
  Lay(board, Fixture{});
  ASSERT_NO_FATAL_FAILURE(Export(board));
  MakeReadOnly(board.menus() + "/files.mnu");
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(MaskLocation(r.screen),
            kRow10 + kFillerLine +
                FailureText(board,
                            {"Cannot Open C:\\BBS\\MENUS\\files.mnu ({C}/BBS/MENUS/files.mnu): "
                             "Access Denied",
                             "The File Is Read-Only"},
                            5, true));
  EXPECT_EQ(TreeOf(board), before);
}

// ---------------------------------------------------------------- backups

// The restores move the backup back only when it holds what FILECFG.DAT
// holds; a missing or stale backup leaves FILECFG.DAT as it is.
struct BackupCase {
  std::string label;
  std::function<void(Board&)> spoil;
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.label; }

class ImportBackup : public testing::TestWithParam<BackupCase> {};

TEST_P(ImportBackup, RestoresNeverReplaceFilecfgWithAnotherBoard) {
  for (Ending ending : {Ending::kMissingName, Ending::kCountMismatch}) {
    Board board;
    Lay(board, Fixture{});
    ASSERT_NO_FATAL_FAILURE(Export(board));
    GetParam().spoil(board);
    std::vector<std::string> names = NamedAreas(Records(board.Filecfg()));
    if (ending == Ending::kMissingName) {
      names[2] = "Renamed";
    } else {
      names.pop_back();
    }
    SetIndex(board, IndexOf(names));
    const Tree before = TreeOf(board);
    ToolResult r = Import(board);
    EXPECT_EQ(r.exit_code, 100);
    // The backup is not the board's: FILECFG.DAT stays as it was.
    EXPECT_EQ(r.screen, ending == Ending::kMissingName ? MissingNameScreen("Renamed", false, false)
                                                       : CountMismatchScreen(names.size(),
                                                                             names.size() + 1,
                                                                             false));
    Tree want = before;
    want["WORK/FILECFG.BAK"] = want.at("WORK/FILECFG.IDX");
    want.erase("WORK/FILECFG.IDX");
    want.erase("WORK/FILECFG.TMP");
    want.erase("WORK/TAMBRIEL.NUM");
    EXPECT_EQ(TreeOf(board), want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ImportBackups, ImportBackup,
    testing::Values(
        BackupCase{"Missing", [](Board& b) { std::remove((b.board() + "/FILECFG.OLD").c_str()); }},
        BackupCase{
            "OtherRecords",
            [](Board& b) {
              WriteFileBytes(b.board() + "/FILECFG.OLD", FilecfgBytes(BoardNames({{1, "Older"}})));
            }},
        BackupCase{"Partial",
                   [](Board& b) {
                     WriteFileBytes(b.board() + "/FILECFG.OLD",
                                    b.Filecfg().substr(0, 100 * kAreaSize));
                   }}),
    [](const testing::TestParamInfo<BackupCase>& c) { return c.param.label; });

// ---------------------------------------------------------------- menu folder

struct MenuPathCase {
  std::string label;
  std::string menu_path;
  std::string folder;  // where the menus are, relative to the drive
};
void PrintTo(const MenuPathCase& c, std::ostream* os) { *os << c.label; }

class ImportMenuPath : public testing::TestWithParam<MenuPathCase> {};

// The menus of the folder MenuPath names are renumbered, and only those:
// a decoy menu in every other likely folder stays as it was.
TEST_P(ImportMenuPath, RenumbersTheMenusOfThatFolderOnly) {
  const MenuPathCase& c = GetParam();
  Board board;
  Fixture f;
  f.menu_path = c.menu_path;
  board.WriteQuickCfg(f.menu_path);
  board.WriteFilecfg(f.names);
  MakeDir(board.root() + "/BBS/MENUS2");
  const Menus decoy = {{"DECOY.MNU", {AreaRef(3), AreaRef(7)}}};
  for (const std::string dir : {"", "BBS", "BBS/MENUS", "BBS/MENUS2", "WORK"}) {
    WriteMenus(board.root() + (dir.empty() ? "" : "/" + dir), dir == c.folder ? f.menus : decoy);
  }
  ASSERT_NO_FATAL_FAILURE(Export(board));
  const Tree before = TreeOf(board);
  ToolResult r = Import(board);
  Expected want =
      Rebuilt(before, NamedAreas(Records(FilecfgBytes(f.names))), f.menus, false, c.folder);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, want.screen);
  EXPECT_EQ(TreeOf(board), want.tree);
}

INSTANTIATE_TEST_SUITE_P(
    ImportMenuPaths, ImportMenuPath,
    testing::Values(MenuPathCase{"WithClosingBackslash", "C:\\BBS\\MENUS2\\", "BBS/MENUS2"},
                    MenuPathCase{"WithoutClosingBackslash", "C:\\BBS\\MENUS2", "BBS/MENUS2"},
                    MenuPathCase{"WithClosingSlash", "C:/BBS/MENUS2/", "BBS/MENUS2"},
                    MenuPathCase{"OtherLetterCase", "c:\\bbs\\menus2\\", "BBS/MENUS2"},
                    MenuPathCase{"EmptyMeansTheCurrentFolder", "", "WORK"},
                    MenuPathCase{"DriveRoot", "C:\\", ""},
                    MenuPathCase{"RootOfTheCurrentDrive", "\\", ""}),
    [](const testing::TestParamInfo<MenuPathCase>& c) { return c.param.label; });

}  // namespace
