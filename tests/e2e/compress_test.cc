// /C on fixture boards: every file of the drive byte for byte, the screen
// and the exit code, on random boards and on the boards that once lost
// areas; and a commit that fails halfway leaves the board as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/rebuild_model.h"
#include "support/board.h"
#include "support/screens.h"
#include "support/process.h"

namespace {

using namespace rebuild;

ToolResult Compress(const Board& board) { return board.Run({"/C"}, RunEnv()); }

struct BoardLayout {
  std::string filecfg;  // FILECFG.DAT as laid
  Menus menus;
};

void Lay(Board& board, const BoardLayout& layout) {
  board.WriteQuickCfg();
  board.WriteFilecfgBytes(layout.filecfg);
  WriteMenus(board.menus(), layout.menus);
}

// The drive a good /C leaves, from the drive it found.
Expected Compressed(const Tree& before, const Menus& menus) {
  Tree exported = Exported(before, true);
  return Rebuilt(exported, NamedAreas(Records(exported.at("BBS/FILECFG.DAT"))), menus, true);
}

void ExpectCompressed(Board& board, const BoardLayout& layout) {
  Lay(board, layout);
  const Tree before = TreeOf(board);
  ToolResult r = Compress(board);
  Expected want = Compressed(before, layout.menus);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, want.screen);
  EXPECT_EQ(TreeOf(board), want.tree);
}

// ---------------------------------------------------------------- random boards

// Names repeat on purpose; blanks around a name and letter case count.
const std::vector<std::string> kNamePool = {"Games",   "games",      "Files", " Files", "Utilities",
                                            "Uploads", "Sysop Only", "   ",   "Text",   "Graphics"};

std::string Pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[rng() % from.size()];
}

// A reference in one of the ways an operator writes one.
MenuEntry RandomReference(std::mt19937& rng, int areas) {
  const std::vector<std::string> before = {"", "Go ", "Files: "};
  switch (rng() % 10) {
    case 0:
      return Plain(Pick(rng, {"", "Goodbye", "/X=5", "/F=*", "/F=-1", "/F=+", "/F=* /F=5"}));
    case 1:
      return Unreadable(Pick(rng, {"/F=", "/F= 12", "/F=12x", "/F=1234", "/F=$1FF", "/F=x"}));
    case 2:  // nothing on the board has that number
      return AreaRef(rng() % 3 == 0 ? 0 : 201 + static_cast<int>(rng() % 799));
    default:
      break;
  }
  int area = 1 + static_cast<int>(rng() % static_cast<unsigned>(areas));
  std::string head = Pick(rng, before);
  switch (rng() % 5) {
    case 0:  // only when the text holds no "/F=" is "/f=" read
      return AreaRef(area, head, Pick(rng, {"", " X"}), "/f=");
    case 1: {
      char hex[8];
      std::snprintf(hex, sizeof hex, rng() % 2 ? "$%X" : "$%x", area);
      return AreaRef(area, head, "", "/F=", hex);
    }
    case 2:
      if (area < 100) {
        return AreaRef(area, head, "", "/F=", (area < 10 ? "00" : "0") + std::to_string(area));
      }
      [[fallthrough]];
    default:  // a second reference later in the text is never read
      return AreaRef(area, head, Pick(rng, {"", " now", " /F=7"}));
  }
}

BoardLayout RandomBoard(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> names(kAreas);
  for (std::string& n : names) {
    if (rng() % 100 < 35) {
      n = rng() % 2 ? Pick(rng, kNamePool) : "Area " + std::to_string(rng() % 1000);
    }
  }
  BoardLayout layout;
  layout.filecfg = FilecfgBytes(names);
  if (seed % 3 == 0) layout.filecfg += AreaRecordBytes("Partial", 99).substr(0, 77);
  const std::vector<std::string> files = {"MAIN.MNU", "files.mnu", "Sysop.Mnu", "Z.MNU"};
  const size_t file_count = 1 + rng() % files.size();
  for (size_t f = 0; f < file_count; ++f) {
    std::vector<MenuEntry>& entries = layout.menus[files[f]];
    const size_t record_count = rng() % 25;
    for (size_t i = 0; i < record_count; ++i) entries.push_back(RandomReference(rng, kAreas));
  }
  return layout;
}

class CompressRandomBoard : public testing::TestWithParam<unsigned> {};

TEST_P(CompressRandomBoard, NamedAreasFirstAndEveryReferenceFollowsItsArea) {
  Board board;
  ExpectCompressed(board, RandomBoard(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(CompressSeeds, CompressRandomBoard, testing::Range(1u, 25u));

// ---------------------------------------------------------------- chosen boards

struct BoardCase {
  std::string label;
  BoardLayout layout;
};
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.label; }

std::vector<std::string> TwoHundredNamed() {
  std::vector<std::string> names;
  for (int i = 1; i <= 200; ++i) names.push_back("Area " + std::to_string(i));
  return names;
}

std::vector<BoardCase> BoardCases() {
  const Menus refs = {
      {"MAIN.MNU",
       {AreaRef(1), AreaRef(2), AreaRef(3), AreaRef(7), AreaRef(9), AreaRef(199), AreaRef(200)}}};
  return {
      // Both areas survive, in their order, and each keeps its menu entries.
      {"RepeatedNames",
       {FilecfgBytes(BoardNames({{3, "Games"}, {7, "Games"}, {9, "Files"}})), refs}},
      {"ThreeOfOneName",
       {FilecfgBytes(BoardNames({{1, "Same"}, {2, "Same"}, {9, "Same"}, {200, "Same"}})), refs}},
      // The filler is the first blank area, not a copy of the named area 200.
      {"NamedArea200", {FilecfgBytes(BoardNames({{3, "Games"}, {200, "Last"}})), refs}},
      {"NamedArea200AndArea1Blank",
       {FilecfgBytes(BoardNames({{2, "Two"}, {3, "Three"}, {200, "Last"}})), refs}},
      {"EveryAreaNamed", {FilecfgBytes(TwoHundredNamed()), refs}},
      {"EveryAreaBlank", {FilecfgBytes(std::vector<std::string>(200)), refs}},
      {"AlreadyCompressed", {FilecfgBytes(BoardNames({{1, "One"}, {2, "Two"}})), refs}},
      {"NoMenuFiles", {FilecfgBytes(BoardNames({{5, "Five"}})), {}}},
      {"MenuFileOfNoWholeRecord",
       {FilecfgBytes(BoardNames({{5, "Five"}})), {{"EMPTY.MNU", {}}, {"MAIN.MNU", {AreaRef(5)}}}}},
      {"MoreThan200Records",
       {FilecfgBytes(BoardNames({{1, "One"}, {150, "Middle"}, {220, "Beyond"}}, 230)),
        {{"MAIN.MNU", {AreaRef(150), AreaRef(220), AreaRef(225), AreaRef(2)}}}}},
  };
}

class CompressBoard : public testing::TestWithParam<BoardCase> {};

TEST_P(CompressBoard, KeepsEveryNamedAreaAndItsReferences) {
  Board board;
  ExpectCompressed(board, GetParam().layout);
}

INSTANTIATE_TEST_SUITE_P(CompressBoards, CompressBoard, testing::ValuesIn(BoardCases()),
                         [](const testing::TestParamInfo<BoardCase>& c) { return c.param.label; });

// /C writes no count file, so one left by an earlier /O is no business of it.
TEST(CompressBoard, LeavesAnEarlierCountFileAlone) {
  Board board;
  WriteFileBytes(board.work() + "/TAMBRIEL.NUM", "57\r\n");
  ExpectCompressed(board, {FilecfgBytes(BoardNames({{4, "Four"}, {8, "Eight"}})),
                           {{"MAIN.MNU", {AreaRef(4), AreaRef(8)}}}});
}

// An earlier error log stays when nothing is reported, and is replaced
// once something is.
TEST(CompressBoard, AnEarlierErrorLogIsReplacedOnlyByANewReport) {
  for (bool report : {false, true}) {
    Board board;
    WriteFileBytes(board.work() + "/MENUS.ERR", "an earlier log\r\n");
    ExpectCompressed(board,
                     {FilecfgBytes(BoardNames({{4, "Four"}})),
                      {{"MAIN.MNU", {AreaRef(4), report ? Unreadable("/F=x") : Plain("")}}}});
  }
}

// Without QUICK the board is the root of the current drive, and so are the
// rebuild's own files while it commits.
TEST(CompressBoard, WithoutQuickTheBoardIsTheDriveRoot) {
  Board board;
  const std::vector<std::string> names = BoardNames({{4, "Four"}, {8, "Eight"}});
  WriteFileBytes(board.root() + "/QUICKCFG.DAT", HostConfigBytes("C:\\BBS\\MENUS\\"));
  WriteFileBytes(board.root() + "/FILECFG.DAT", FilecfgBytes(names));
  const Menus menus = {{"MAIN.MNU", {AreaRef(4), AreaRef(8)}}};
  WriteMenus(board.menus(), menus);
  ToolResult r = RunTool({"/C"}, board.work(), {"TAMBRIEL_DRIVE_C=" + board.root()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, RebuiltScreen(0));
  const std::vector<std::string> records = Records(FilecfgBytes(names));
  const Rebuild model = Model(records, NamedAreas(records));
  EXPECT_EQ(ReadFileBytes(board.root() + "/FILECFG.DAT"), model.filecfg);
  EXPECT_EQ(ReadFileBytes(board.root() + "/FILECFG.OLD"), FilecfgBytes(names));
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"),
            RenumberModel(menus, records, model).files.at("MAIN.MNU"));
  EXPECT_EQ(ListNames(board.root()),
            (std::vector<std::string>{"BBS", "FILECFG.DAT", "FILECFG.OLD", "QUICKCFG.DAT",
                                      "TAMBRIEL.UND", "WORK"}));
}

// ---------------------------------------------------------------- endings

// A name that the index cannot carry ends the run with the board restored:
// a Ctrl-Z ends the index at that line, and a name longer than 66
// characters is cut there.
struct EndingCase {
  std::string label;
  std::vector<std::string> names;
  bool missing_name;  // else the named areas after the cut are missing
  std::string line;   // the line that is not found, or the first area missing, as shown
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.label; }

constexpr char kTooLong[] =
    "A name of more than sixty-six characters, which no index line can hold";
static_assert(sizeof kTooLong - 1 > 66);

class CompressEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(CompressEnding, RestoresTheBoard) {
  const EndingCase& c = GetParam();
  Board board;
  Lay(board, {FilecfgBytes(c.names), {{"MAIN.MNU", {AreaRef(2), AreaRef(9)}}}});
  WriteFileBytes(board.work() + "/TAMBRIEL.NUM", "3\r\n");
  const Tree exported = Exported(TreeOf(board), true);
  ToolResult r = Compress(board);
  EXPECT_EQ(r.exit_code, 100);
  const bool put_back = BackupMovesBack(exported);
  EXPECT_EQ(r.screen, c.missing_name ? MissingNameScreen(c.line, false, put_back, true)
                                     : UnplacedAreaScreen(c.line, put_back, true));
  // The missing-name restore removes any count file; the other one leaves
  // a count file that /C did not write.
  EXPECT_EQ(TreeOf(board), RestoredTree(exported, !c.missing_name, true));
}

INSTANTIATE_TEST_SUITE_P(
    CompressEndings, CompressEnding,
    testing::Values(
        EndingCase{"NameStartingWithCtrlZ",
                   BoardNames({{2, "Games"}, {5, "\x1AHidden"}, {9, "Files"}}), false,
                   "\xE2\x86\x92Hidden"},
        EndingCase{"NameHoldingCtrlZ", BoardNames({{2, "Games"}, {5, "Up\x1Aloads"}, {9, "Files"}}),
                   true, "Up"},
        EndingCase{"NameLongerThan66", BoardNames({{2, "Games"}, {5, kTooLong}, {9, "Files"}}),
                   true, std::string(kTooLong).substr(0, 66)}),
    [](const testing::TestParamInfo<EndingCase>& c) { return c.param.label; });

// Refusals after the export: FILECFG.DAT and the menus stay as they were,
// the backup the export wrote stays, and the compress's own work files
// go.
struct RefusalCase {
  std::string label;
  std::function<void(Board&)> prepare;
  std::function<std::string(const Board&)> screen;
  int exit_code;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class CompressRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CompressRefusal, ChangesNeitherFilecfgNorTheMenus) {
  const RefusalCase& c = GetParam();
  Board board;
  Lay(board, {FilecfgBytes(BoardNames({{2, "Games"}, {9, "Files"}})),
              {{"MAIN.MNU", {AreaRef(2), AreaRef(9)}}}});
  c.prepare(board);
  Tree exported = Exported(TreeOf(board), true);
  exported.erase("WORK/FILECFG.IDX");
  exported.erase("WORK/FILECFG.TMP");
  ToolResult r = Compress(board);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(MaskLocation(r.screen), c.screen(board));
  EXPECT_EQ(TreeOf(board), exported);
}

INSTANTIATE_TEST_SUITE_P(
    CompressRefusals, CompressRefusal,
    testing::Values(
        RefusalCase{"MoreThan200NamedAreas",
                    [](Board& b) {
                      std::vector<std::string> names(205, "Same");
                      names[7] = "";
                      names[100] = "";
                      b.WriteFilecfg(names);
                    },
                    [](const Board&) {
                      return kRow10 +
                             "FILECFG.IDX Places More Than 200 Areas; FILECFG.DAT Holds 200\n"
                             "Nothing Has Been Changed: FILECFG.DAT Has More Than 200 Named "
                             "Areas\n";
                    },
                    100},
        RefusalCase{"MenuFolderMissing", [](Board& b) { b.WriteQuickCfg("C:\\BBS\\NOMENUS\\"); },
                    [](const Board& b) {
                      return kHead + "Bad Path to Menu Files!\n" +
                             WrappedRows("MenuPath C:\\BBS\\NOMENUS Leads To " + b.board() +
                                  "/NOMENUS: Path Not Found") +
                             "Nothing Has Been Changed: Correct The Menu Path And Rerun\n";
                    },
                    100},
        // The error is on a line of its own, and says which file and why.
        RefusalCase{"ReadOnlyMenuFile", [](Board& b) { MakeReadOnly(b.menus() + "/MAIN.MNU"); },
                    [](const Board& b) {
                      return kRow10 + kFillerLine +
                             FailureText(b,
                                         {"Cannot Open C:\\BBS\\MENUS\\MAIN.MNU "
                                          "({C}/BBS/MENUS/MAIN.MNU): Access Denied",
                                          "The File Is Read-Only"},
                                         5, true);
                    },
                    5}),
    [](const testing::TestParamInfo<RefusalCase>& c) { return c.param.label; });

// ---------------------------------------------------------------- failing commits

// Runs the tool under strace with |strace_args| before it, as Board::Run
// would run it alone.
ToolResult RunTraced(const Board& board, const std::vector<std::string>& strace_args,
                     const std::vector<std::string>& args) {
  ProcessOptions options;
  options.argv = {"strace"};
  options.argv.insert(options.argv.end(), strace_args.begin(), strace_args.end());
  options.argv.push_back(LinuxToolBinary());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = board.work();
  options.env = board.Env(RunEnv());
  options.keep_stderr = true;
  ProcessResult r = RunProcess(options);
  return ToolResult{r.exit_code, r.out};
}

bool TracingWorks() {
  Board board;
  board.WriteQuickCfg();
  return RunTraced(board, {"-f", "-o", "/dev/null"}, {"/X"}).exit_code == 0;
}

// Menus of several files, with records to rewrite, to report and to keep.
BoardLayout CommitBoard() {
  BoardLayout layout;
  layout.filecfg =
      FilecfgBytes(BoardNames({{3, "Games"}, {7, "Files"}, {12, "Text"}, {40, "Last"}}));
  layout.menus = {{"A.MNU", {AreaRef(7), Plain("Hello"), AreaRef(40)}},
                  {"MAIN.MNU", {AreaRef(3), Unreadable("/F=x"), AreaRef(12), AreaRef(5)}},
                  {"Z.MNU", {AreaRef(12, "", " /F=3")}}};
  return layout;
}

// What a commit changes: FILECFG.DAT and the menu files.
Tree CommitFiles(const Tree& drive) {
  Tree board;
  for (const auto& [path, bytes] : drive) {
    if (path == "BBS/FILECFG.DAT" || path.rfind("BBS/MENUS/", 0) == 0) board[path] = bytes;
  }
  return board;
}

// How often a run without failures makes |call|, checking that the run
// under strace gives the complete result.
// The calls of one kind a clean /C makes, as strace shows them.
std::vector<std::string> TracedCalls(const BoardLayout& layout, const std::string& call) {
  Board board;
  Lay(board, layout);
  const Expected complete = Compressed(TreeOf(board), layout.menus);
  TempDir trace;
  const std::string log = trace.path() + "/calls";
  ToolResult r = RunTraced(board, {"-f", "-o", log, "-e", "trace=" + call}, {"/C"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(TreeOf(board) == complete.tree);
  std::vector<std::string> calls;
  for (const std::string& line : TranscriptRows(ReadFileBytes(log))) {
    if (line.find(call + "(") != std::string::npos) calls.push_back(line);
  }
  return calls;
}

int CountCalls(const BoardLayout& layout, const std::string& call) {
  return static_cast<int>(TracedCalls(layout, call).size());
}

// The calls to fail: the first, every one of the last few (the commit
// comes last), and a sample of those between.
std::vector<int> FailurePoints(int calls) {
  std::vector<int> points;
  for (int n = 1; n <= calls; ++n) {
    if (n == 1 || n > calls - 24 || n % 37 == 0) points.push_back(n);
  }
  return points;
}

// Fails the Nth call of |call| alone: each run either completes or leaves
// FILECFG.DAT and every menu exactly as they were, ends with exit code 0
// only when complete, and leaves no file of its own behind.
void FailEachCall(const std::string& call, const std::string& error) {
  const BoardLayout layout = CommitBoard();
  const int calls = CountCalls(layout, call);
  if (calls == 0) return;  // a way of syncing the run does not use
  bool rolled_back = false;
  for (int n : FailurePoints(calls)) {
    Board board;
    Lay(board, layout);
    const Tree before = TreeOf(board);
    ToolResult r = RunTraced(board,
                             {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                              "inject=" + call + ":error=" + error + ":when=" + std::to_string(n)},
                             {"/C"});
    SCOPED_TRACE(call + " call " + std::to_string(n) + " of " + std::to_string(calls) + ": " +
                 r.screen);
    Tree after = TreeOf(board);
    // A lock whose removal failed belongs to a run that has ended, and the
    // next run takes it over.
    if (call == "unlink") after.erase("BBS/TAMBRIEL.LCK");
    for (const char* own : {"BBS/TAMBRIEL.NEW", "BBS/TAMBRIEL.JNL", "BBS/TAMBRIEL.LCK"}) {
      EXPECT_EQ(after.count(own), 0u) << own;
    }
    const Expected complete = Compressed(before, layout.menus);
    if (r.exit_code == 0) {
      EXPECT_EQ(after, complete.tree);
      EXPECT_EQ(r.screen, complete.screen);
    } else if (CommitFiles(after) == CommitFiles(complete.tree)) {
      // Failing once the commit is complete cannot undo it.
      EXPECT_TRUE(r.screen.find("Updating Menu Files") != std::string::npos);
    } else {
      EXPECT_EQ(CommitFiles(after), CommitFiles(before));
      if (r.screen.find("Updating Menu Files") != std::string::npos) rolled_back = true;
    }
    if (testing::Test::HasFailure()) return;
  }
  // The menus are written after the new FILECFG.DAT is in place: some
  // failing write must have met the commit there and undone it.
  if (call == "pwrite64") {
    EXPECT_TRUE(rolled_back) << "no failure reached the commit";
  }
}

// Ctrl-C while FILECFG.DAT is being replaced waits for the commit: the
// run then ends as interrupted, with the board complete.
TEST(CompressCommit, CtrlCDuringTheCommitWaitsForItsEnd) {
  if (!TracingWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
  const BoardLayout layout = CommitBoard();
  Board board;
  Lay(board, layout);
  const Expected complete = Compressed(TreeOf(board), layout.menus);
  // The exchange that puts the new FILECFG.DAT in place.
  const std::vector<std::string> renames = TracedCalls(layout, "renameat2");
  size_t commit = 0;
  while (commit < renames.size() && renames[commit].find("TAMBRIEL.NEW") == std::string::npos) {
    ++commit;
  }
  ASSERT_LT(commit, renames.size());
  ToolResult r = RunTraced(board,
                           {"-f", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                            "inject=renameat2:signal=SIGINT:when=" + std::to_string(commit + 1)},
                           {"/C"});
  EXPECT_EQ(r.exit_code, 255);
  // The screen says that the rebuild is complete before the caret.
  EXPECT_EQ(r.screen, complete.screen + "^C\n");
  const Tree after = TreeOf(board);
  EXPECT_TRUE(CommitFiles(after) == CommitFiles(complete.tree));
  EXPECT_EQ(after.at("WORK/MENUS.ERR"), complete.tree.at("WORK/MENUS.ERR"));
  for (const char* own : {"BBS/TAMBRIEL.NEW", "BBS/TAMBRIEL.JNL", "BBS/TAMBRIEL.LCK"}) {
    EXPECT_EQ(after.count(own), 0u) << own;
  }
}

TEST(CompressCommit, FailingCallsLeaveTheBoardCompleteOrAsItWas) {
  if (!TracingWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
  EXPECT_GT(CountCalls(CommitBoard(), "pwrite64"), 0);
  for (const auto& [call, error] :
       std::vector<std::pair<std::string, std::string>>{{"pwrite64", "ENOSPC"},
                                                        {"fsync", "EIO"},
                                                        {"syncfs", "EIO"},
                                                        {"rename", "EIO"},
                                                        {"renameat2", "EIO"},
                                                        {"unlink", "EIO"}}) {
    FailEachCall(call, error);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
