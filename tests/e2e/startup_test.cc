// Start-up end to end: the switch, the usage screen, where the board is
// found, and the run-time error ending when QUICKCFG.DAT can't be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/board.h"
#include "tambriel_version.h"
#include "support/screens.h"

namespace {

using Snapshot = std::vector<std::pair<std::string, std::string>>;

// A board that every switch can run on: QUICKCFG.DAT, and a FILECFG.DAT
// with named and blank areas.
void LayOutBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{1, "Games"}, {3, "Utilities"}, {7, "Pictures"}}));
}

struct UsageCase {
  std::string label;
  std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

class StartupUsage : public testing::TestWithParam<UsageCase> {};

// The usage screen is the whole answer: nothing else is shown, and nothing
// is written, not even on a board where every phase could run.
TEST_P(StartupUsage, ShowsTheUsageScreenAndTouchesNothing) {
  Board board;
  LayOutBoard(board);
  Snapshot before = SnapshotTree(board.root());

  ToolResult result = board.Run(GetParam().args);

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kUsageScreen);
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    StartupWrongSwitches, StartupUsage,
    testing::Values(
        // The beep before the screen is not heard without a terminal, and
        // leaves nothing in the transcript.
        UsageCase{"NoParameter", {}},
        UsageCase{"OnlyBlanks", {"  \t "}},
        UsageCase{"SlashAlone", {"/"}},
        UsageCase{"SlashWithTwoLetters", {"/CC"}},
        UsageCase{"HyphenLetter", {"-C"}},
        UsageCase{"LetterThenSlash", {"C/"}},
        UsageCase{"TwoSlashes", {"//"}},
        UsageCase{"QuestionMark", {"/?"}},
        UsageCase{"LongHelp", {"--help"}},
        UsageCase{"UnknownLetter", {"/X"}},
        UsageCase{"Backslash", {"\\L"}},
        UsageCase{"LetterAlone", {"L"}},
        UsageCase{"SlashThenBlankThenLetter", {"/ L"}},
        UsageCase{"WrongFirstRightSecond", {"/X", "/L"}},
        // Bytes above 127 are not separators, however char is signed.
        UsageCase{"HighByteAfterLetter", {"/L\xA0"}},
        UsageCase{"HighByteAsLetter", {"/\xCC"}}),
    [](const testing::TestParamInfo<UsageCase>& c) { return c.param.label; });

class StartupSwitch : public testing::TestWithParam<char> {};

// Two identical boards, one run with the upper-case switch and one with the
// lower-case one, end up byte for byte alike.
TEST_P(StartupSwitch, LowerCaseLetterActsAsUpperCase) {
  const char upper = GetParam();
  const char lower = static_cast<char>(upper - 'A' + 'a');
  Board upper_board;
  Board lower_board;
  for (Board* board : {&upper_board, &lower_board}) {
    LayOutBoard(*board);
    // The import works from what an export left.
    if (upper == 'I') {
      ASSERT_EQ(board->Run({"/O"}).exit_code, 0);
    }
  }

  ToolResult by_upper = upper_board.Run({std::string("/") + upper});
  ToolResult by_lower = lower_board.Run({std::string("/") + lower});

  EXPECT_EQ(by_upper.exit_code, 0) << by_upper.screen;
  EXPECT_NE(by_upper.screen, kUsageScreen);
  EXPECT_EQ(by_lower.exit_code, by_upper.exit_code);
  EXPECT_EQ(by_lower.screen, by_upper.screen);
  EXPECT_EQ(SnapshotTree(lower_board.root()), SnapshotTree(upper_board.root()));
}

INSTANTIATE_TEST_SUITE_P(StartupLetters, StartupSwitch, testing::Values('C', 'I', 'L', 'O'),
                         [](const testing::TestParamInfo<char>& c) {
                           return std::string(1, c.param);
                         });

TEST(StartupSwitchList, LowerCaseListWritesTheListing) {
  Board board;
  LayOutBoard(board);
  std::string filecfg = board.Filecfg();

  ToolResult result = board.Run({"/l"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kListedScreen);
  EXPECT_EQ(ListNames(board.work()), std::vector<std::string>{"FILECFG.LST"});
  EXPECT_TRUE(board.WorkFile("FILECFG.LST").starts_with("Area: 1     Games\r\n"));
  EXPECT_EQ(board.Filecfg(), filecfg);
}

class StartupParameters : public testing::TestWithParam<UsageCase> {};

// The command line is split as DOS splits it, at any byte of value 32 or
// less, and only the first parameter counts: each of these lists, and none
// exports.
TEST_P(StartupParameters, OnlyTheFirstParameterCounts) {
  Board board;
  LayOutBoard(board);
  Snapshot board_before = SnapshotTree(board.board());

  ToolResult result = board.Run(GetParam().args);

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kListedScreen);
  EXPECT_EQ(ListNames(board.work()), std::vector<std::string>{"FILECFG.LST"});
  EXPECT_EQ(SnapshotTree(board.board()), board_before);
}

INSTANTIATE_TEST_SUITE_P(
    StartupListSwitch, StartupParameters,
    testing::Values(UsageCase{"ExtraParameter", {"/L", "extra"}},
                    UsageCase{"SecondSwitch", {"/L", "/O"}},
                    UsageCase{"BlankInsideOneArgument", {"/L junk"}},
                    UsageCase{"TabInsideOneArgument", {"/L\t/O"}},
                    UsageCase{"ControlByteInsideOneArgument", {"/L\x01/O"}},
                    UsageCase{"LeadingBlanks", {"   /L"}},
                    UsageCase{"EmptyArgumentFirst", {"", "/L"}},
                    UsageCase{"TrailingBlank", {"/L "}}),
    [](const testing::TestParamInfo<UsageCase>& c) { return c.param.label; });

// --- The run-time error ending when QUICKCFG.DAT can't be read ---------

struct RuntimeError {
  int number = -1;
  std::string location;
};

// Reads |line| when it is "Runtime error NNN at XXXX:XXXX." and nothing
// else (N decimal, X upper-case hexadecimal digits).
bool ReadRuntimeErrorLine(std::string_view line, std::string& number, std::string& location) {
  constexpr std::string_view kLead = "Runtime error ";
  constexpr std::string_view kAt = " at ";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  if (line.size() != kLead.size() + 3 + kAt.size() + 9 + 1 || !line.starts_with(kLead) ||
      !line.ends_with('.')) {
    return false;
  }
  std::string_view n = line.substr(kLead.size(), 3);
  std::string_view at = line.substr(kLead.size() + 3, kAt.size());
  std::string_view where = line.substr(kLead.size() + 3 + kAt.size(), 9);
  if (n.find_first_not_of("0123456789") != std::string_view::npos || at != kAt ||
      where.find_first_not_of(kHex) != 4 || where[4] != ':' ||
      where.find_first_not_of(kHex, 5) != std::string_view::npos) {
    return false;
  }
  number = n;
  location = where;
  return true;
}

// |text| with every "{C}" replaced by the drive's folder.
std::string OnDrive(std::string text, const Board& board) {
  for (size_t at = text.find("{C}"); at != std::string::npos; at = text.find("{C}", at)) {
    text.replace(at, 3, board.root());
    at += board.root().size();
  }
  return text;
}

// The report, after exactly |lines| of the program's own that say what
// failed, on a screen that was never cleared: no banner, no usage screen.
// Returns what it read for the caller's further checks.
RuntimeError ExpectRuntimeError(const std::string& screen, int number,
                                const std::vector<std::string>& lines) {
  std::string head;
  for (const std::string& line : lines) head += WrappedRows(line);
  RuntimeError read;
  std::string read_number;
  std::string_view rest = screen;
  if (!rest.starts_with(head) || !rest.ends_with('\n') ||
      !ReadRuntimeErrorLine(rest.substr(head.size(), rest.size() - head.size() - 1), read_number,
                            read.location)) {
    ADD_FAILURE() << "not the runtime error report after\n" << head << "but:\n" << screen;
    return read;
  }
  char expected[8];
  std::snprintf(expected, sizeof expected, "%03d", number);
  EXPECT_EQ(read_number, expected) << screen;
  read.number = std::stoi(read_number);
  return read;
}

struct QuickCfgCase {
  std::string label;
  std::function<void(Board&)> lay_out;
  std::vector<std::string> env;  // the whole environment; "{C}" is the drive's folder
  int error;
  std::vector<std::string> lines;  // what the screen says before the report
};

const std::vector<std::string> kMapped = {"TAMBRIEL_DRIVE_C={C}", "QUICK=C:\\BBS"};

std::vector<std::string> RunEnv(const Board& board, const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (const std::string& e : env) out.push_back(OnDrive(e, board));
  return out;
}

void PrintTo(const QuickCfgCase& c, std::ostream* os) { *os << c.label; }

void NoQuickCfg(Board&) {}
void WithQuickCfg(Board& b) { b.WriteQuickCfg(); }

class StartupQuickCfg : public testing::TestWithParam<QuickCfgCase> {};

// The first minutes of an operator who has not set everything up yet: each
// mistake ends with the report, after a line that names the file it failed
// on by both its names and why, and a line naming the setting to check
// where one explains it.  QUICKCFG.DAT is read before the switch is looked
// at, so every switch, the usage screen's among them, ends the same way.
TEST_P(StartupQuickCfg, NamesTheFileAndTheSettingBeforeTheReport) {
  const QuickCfgCase& c = GetParam();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/X"}, {"/L"}, {"/O"}, {"/C"}}) {
    SCOPED_TRACE(args.empty() ? "no parameter" : args[0]);
    Board board;
    board.WriteFilecfg(BoardNames({{1, "Games"}}));
    c.lay_out(board);
    Snapshot before = SnapshotTree(board.root());

    ToolResult result = RunTool(args, board.work(), RunEnv(board, c.env));

    EXPECT_EQ(result.exit_code, c.error);
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) lines.push_back(OnDrive(line, board));
    ExpectRuntimeError(result.screen, c.error, lines);
    EXPECT_EQ(SnapshotTree(board.root()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartupFaults, StartupQuickCfg,
    testing::Values(
        QuickCfgCase{"Missing", NoQuickCfg, kMapped, 2,
                     {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/quickcfg.dat): File Not Found"}},
        QuickCfgCase{"BoardFolderMissing", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C={C}", "QUICK=C:\\NOBBS"}, 3,
                     {"Cannot Open C:\\NOBBS\\quickcfg.dat ({C}/NOBBS): Path Not Found"}},
        QuickCfgCase{"BoardFolderIsAFile", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C={C}", "QUICK=C:\\BBS\\FILECFG.DAT"}, 3,
                     {"Cannot Open C:\\BBS\\FILECFG.DAT\\quickcfg.dat ({C}/BBS/FILECFG.DAT): Path "
                      "Not Found"}},
        // C:BBS is BBS below the current folder of drive C:, not C:\BBS.
        QuickCfgCase{"DriveRelativeBoardFolder", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C={C}", "QUICK=C:BBS"}, 3,
                     {"Cannot Open C:BBS\\quickcfg.dat ({C}/WORK/BBS): Path Not Found"}},
        QuickCfgCase{"UnmappedDrive", WithQuickCfg, {"TAMBRIEL_DRIVE_C={C}", "QUICK=D:\\BBS"}, 3,
                     {"Cannot Open D:\\BBS\\quickcfg.dat: Path Not Found",
                      "Drive D: Has No Folder: Set TAMBRIEL_DRIVE_D To The Folder That Holds "
                      "Drive D:"}},
        // The drive's folder named where there is none, or with a ~ that a
        // shell expands only where it is not quoted.
        QuickCfgCase{"DriveFolderMissing", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C={C}/GONE", "QUICK=C:\\BBS"}, 3,
                     {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/GONE): Path Not Found",
                      "TAMBRIEL_DRIVE_C Names A Folder That Is Not There: {C}/GONE"}},
        QuickCfgCase{"DriveFolderWithAQuotedTilde", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C=~/dosbox/c", "QUICK=C:\\BBS"}, 3,
                     {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/WORK/~/dosbox/c): Path Not Found",
                      "TAMBRIEL_DRIVE_C Starts With A ~ The Shell Did Not Expand: Give The Whole "
                      "Path"}},
        QuickCfgCase{"EmptyFile",
                     [](Board& b) { WriteFileBytes(b.board() + "/QUICKCFG.DAT", ""); }, kMapped,
                     100,
                     {"Cannot Read C:\\BBS\\quickcfg.dat ({C}/BBS/QUICKCFG.DAT): Disk Read Error: "
                      "The File Ends Too Soon"}},
        QuickCfgCase{"OneByteShort",
                     [](Board& b) {
                       WriteFileBytes(b.board() + "/QUICKCFG.DAT",
                                      HostConfigBytes("C:\\BBS\\MENUS\\").substr(0, 2083));
                     },
                     kMapped, 100,
                     {"Cannot Read C:\\BBS\\quickcfg.dat ({C}/BBS/QUICKCFG.DAT): Disk Read Error: "
                      "The File Ends Too Soon"}},
        // Opened for reading and writing although only read: a file that
        // may not be written can't be opened, even by root.
        QuickCfgCase{"ReadOnly",
                     [](Board& b) {
                       b.WriteQuickCfg();
                       MakeReadOnly(b.board() + "/QUICKCFG.DAT");
                     },
                     kMapped, 5,
                     {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/QUICKCFG.DAT): Access Denied",
                      "The File Is Read-Only"}},
        QuickCfgCase{"IsAFolder", [](Board& b) { MakeDir(b.board() + "/QUICKCFG.DAT"); }, kMapped,
                     5,
                     {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/QUICKCFG.DAT): Access Denied",
                      "It Is A Folder, Not A File"}},
        // With QUICK unknown the board is the root of the current drive.
        QuickCfgCase{"QuickUnsetAndNoneInTheRoot", WithQuickCfg, {"TAMBRIEL_DRIVE_C={C}"}, 2,
                     {"Cannot Open \\quickcfg.dat ({C}/quickcfg.dat): File Not Found",
                      "QUICK Is Not Set: The Board Is Looked For At The Root Of The Current Drive"}},
        QuickCfgCase{"QuickInLowerCaseAndNoneInTheRoot", WithQuickCfg,
                     {"TAMBRIEL_DRIVE_C={C}", "quick=C:\\BBS"}, 2,
                     {"Cannot Open \\quickcfg.dat ({C}/quickcfg.dat): File Not Found",
                      "QUICK Must Be Named In Upper Case: The Board Is Looked For At The Drive's "
                      "Root"}}),
    [](const testing::TestParamInfo<QuickCfgCase>& c) { return c.param.label; });

// Asking for help needs no board: the usage screen, whatever is set up.
TEST(StartupHelp, TheHostsWaysOfAskingShowTheUsageScreenWithoutABoard) {
  TempDir nowhere;
  for (const char* ask : {"--help", "-h"}) {
    SCOPED_TRACE(ask);
    ToolResult result = RunTool({ask}, nowhere.path(), {});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.screen, kUsageScreen);
    EXPECT_TRUE(ListNames(nowhere.path()).empty());
  }
}

TEST(StartupVersion, NamesTheProgramAndItsVersionWithoutABoard) {
  TempDir nowhere;
  ToolResult result = RunTool({"--version"}, nowhere.path(), {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, std::string("tambriel ") + TAMBRIEL_VERSION + "\n");
  EXPECT_TRUE(ListNames(nowhere.path()).empty());
}

// The location names the operation that failed: the same open gives the
// same location whatever made it fail and however often, the read after it
// another.
TEST(StartupQuickCfgLocation, NamesTheFailedOperationTheSameWayEveryRun) {
  Board board;
  auto location = [&board](int error, const std::vector<std::string>& env = kMapped) {
    ToolResult result = RunTool({"/L"}, board.work(), RunEnv(board, env));
    EXPECT_EQ(result.exit_code, error);
    const size_t last = result.screen.rfind("Runtime error ");
    std::string number, where;
    EXPECT_TRUE(last != std::string::npos &&
                ReadRuntimeErrorLine(std::string_view(result.screen).substr(
                                         last, result.screen.size() - last - 1),
                                     number, where))
        << result.screen;
    return where;
  };

  std::string open_missing = location(2);
  EXPECT_EQ(location(2), open_missing);
  EXPECT_EQ(location(3, {"TAMBRIEL_DRIVE_C={C}", "QUICK=C:\\NOBBS"}), open_missing);

  WriteFileBytes(board.board() + "/QUICKCFG.DAT", std::string(100, 'q'));
  std::string read_short = location(100);
  EXPECT_EQ(location(100), read_short);
  EXPECT_NE(read_short, open_missing);

  board.WriteQuickCfg();
  MakeReadOnly(board.board() + "/QUICKCFG.DAT");
  EXPECT_EQ(location(5), open_missing);
}

// --- Where the board is found ------------------------------------------

// Two boards on drive C:, one in its root and one in C:\BBS, told apart by
// the area each lists.
constexpr char kRootArea[] = "Area of the board in the root";
constexpr char kBbsArea[] = "Area of the board in BBS";

struct BoardFolderCase {
  std::string label;
  std::vector<std::string> env;  // besides the drive mapping
  const char* listed;
  std::function<void(Board&)> lay_out = [](Board&) {};
};

void PrintTo(const BoardFolderCase& c, std::ostream* os) { *os << c.label; }

class StartupBoardFolder : public testing::TestWithParam<BoardFolderCase> {};

TEST_P(StartupBoardFolder, ListsTheBoardThatQuickNames) {
  const BoardFolderCase& c = GetParam();
  Board board;
  WriteFileBytes(board.root() + "/QUICKCFG.DAT", HostConfigBytes("C:\\MENUS\\"));
  WriteFileBytes(board.root() + "/FILECFG.DAT", FilecfgBytes({kRootArea}));
  board.WriteQuickCfg();
  board.WriteFilecfg({kBbsArea});
  c.lay_out(board);
  Snapshot before = SnapshotTree(board.root());
  std::vector<std::string> env = {"TAMBRIEL_DRIVE_C=" + board.root()};
  for (const std::string& e : c.env) {
    std::string value = e;
    if (size_t at = value.find("{bbs}"); at != std::string::npos) {
      value.replace(at, 5, board.board());
    }
    env.push_back(value);
  }

  ToolResult result = RunTool({"/L"}, board.work(), env);

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kListedScreen);
  ASSERT_EQ(ListNames(board.work()), std::vector<std::string>{"FILECFG.LST"});
  EXPECT_EQ(board.WorkFile("FILECFG.LST"), std::string("Area: 1     ") + c.listed + "\r\n");
  // Nothing but the listing was written.
  Snapshot after = SnapshotTree(board.root());
  std::erase_if(after, [](const auto& file) { return file.first == "WORK/FILECFG.LST"; });
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    StartupQuick, StartupBoardFolder,
    testing::Values(
        BoardFolderCase{"Set", {"QUICK=C:\\BBS"}, kBbsArea},
        // The root of the current drive: the mapped folder that holds the
        // current folder.
        BoardFolderCase{"Unset", {}, kRootArea},
        BoardFolderCase{"SetEmpty", {"QUICK="}, kRootArea},
        // Only the upper-case name is looked up.
        BoardFolderCase{"NameInLowerCase", {"quick=C:\\BBS"}, kRootArea},
        BoardFolderCase{"NameInMixedCase", {"Quick=C:\\BBS"}, kRootArea},
        BoardFolderCase{"FirstOfTwoEntries", {"QUICK=C:\\BBS", "QUICK=C:\\"}, kBbsArea},
        // The fixed names are appended as they are: C:\BBS\\quickcfg.dat.
        BoardFolderCase{"TrailingBackslash", {"QUICK=C:\\BBS\\"}, kBbsArea},
        BoardFolderCase{"ValueInLowerCase", {"QUICK=c:\\bbs"}, kBbsArea},
        BoardFolderCase{"HostPath", {"QUICK={bbs}"}, kBbsArea},
        BoardFolderCase{"HostPathWithTrailingSlash", {"QUICK={bbs}/"}, kBbsArea},
        BoardFolderCase{"DriveRoot", {"QUICK=C:"}, kRootArea},
        // Longer than the 79 characters DOS held: a path cut short would
        // name another folder.
        BoardFolderCase{"PathOfMoreThan79Characters",
                        {"QUICK=C:\\" + std::string(90, 'D') + "\\BBS"},
                        kBbsArea,
                        [](Board& b) {
                          MakeDir(b.root() + "/" + std::string(90, 'D'));
                          std::rename(b.board().c_str(),
                                      (b.root() + "/" + std::string(90, 'D') + "/BBS").c_str());
                        }},
        // Names are matched without regard to case, as on DOS.
        BoardFolderCase{"FilesInLowerCase",
                        {"QUICK=C:\\BBS"},
                        kBbsArea,
                        [](Board& b) {
                          std::rename((b.board() + "/QUICKCFG.DAT").c_str(),
                                      (b.board() + "/quickcfg.dat").c_str());
                          std::rename((b.board() + "/FILECFG.DAT").c_str(),
                                      (b.board() + "/FileCfg.Dat").c_str());
                        }}),
    [](const testing::TestParamInfo<BoardFolderCase>& c) { return c.param.label; });

}  // namespace
