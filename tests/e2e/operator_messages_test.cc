// What the operator is told when a run does not go as planned: every
// ending says whether the board changed, the refusals say what was wrong
// in numbers and names, the report says why an entry was left alone, an
// edited index is never overwritten, and a compress that is refused takes
// its work files with it.  Every file of the drive byte for byte, the
// screen and the exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/rebuild_model.h"
#include "support/screens.h"
#include "support/traced_run.h"

namespace {

using namespace rebuild;

// A board of four named areas among blank ones, and a menu that names a
// named area, a blank one, one past the last record and one it cannot read.
void Lay(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}, {12, "Text"}}));
  board.WriteMenu("MAIN.MNU", {"/F=5", "/F=3", "/F=250", "/F=x", "/F=12"});
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += WrappedRows(line);
  return out;
}

// ---------------------------------------------------------------- run-time errors

// A run-time error of /I or /C before its commit ends, after its progress
// lines, with a line that says the board is as it was, before the
// run-time error itself.
TEST(RunTimeError, BeforeTheCommitSaysNothingHasBeenChanged) {
  struct Case {
    const char* label;
    const char* sw;
    void (*spoil)(Board&);
    std::vector<std::string> lines;  // what failed, {C} the drive
    int code;
  };
  const Case cases[] = {
      {"CountFileMissing", "/I",
       [](Board& b) { ::unlink((b.work() + "/TAMBRIEL.NUM").c_str()); },
       {"Cannot Open TAMBRIEL.NUM ({C}/WORK/TAMBRIEL.NUM): File Not Found"}, 2},
      {"CountFileNotANumber", "/I",
       [](Board& b) { WriteFileBytes(b.work() + "/TAMBRIEL.NUM", "four\r\n"); },
       {"Cannot Read TAMBRIEL.NUM ({C}/WORK/TAMBRIEL.NUM): Invalid Number"}, 106},
      {"MenuReadOnly", "/C",
       [](Board& b) { ::chmod((b.menus() + "/MAIN.MNU").c_str(), 0444); },
       {"Cannot Open C:\\BBS\\MENUS\\MAIN.MNU ({C}/BBS/MENUS/MAIN.MNU): Access Denied"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Root may write any file.
    if (geteuid() == 0 && std::string(c.label) == "MenuReadOnly") continue;
    Board board;
    Lay(board);
    if (std::string(c.sw) == "/I") {
      ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    }
    c.spoil(board);
    const Tree before = TreeOf(board);

    const ToolResult r = board.Run({c.sw}, RunEnv());

    EXPECT_EQ(r.exit_code, c.code);
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) lines.push_back(board.OnDrive(line));
    lines.push_back("Nothing Has Been Changed");
    const std::string tail = Lines(lines) + RuntimeErrorText(c.code);
    const std::string screen = MaskLocation(r.screen);
    ASSERT_GE(screen.size(), tail.size()) << screen;
    EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;
    // A compress takes its work files with it; its backup stays.
    Tree want = before;
    if (std::string(c.sw) == "/C") want["BBS/FILECFG.OLD"] = board.BoardFile("FILECFG.OLD");
    EXPECT_EQ(Differences(TreeOf(board), want), "");
  }
}

// A run-time error once the rebuild's commit stands says that it stands;
// one after a run put back an unfinished rebuild says that nothing more
// was changed.
TEST(RunTimeError, AfterTheCommitOrAPutBackSaysWhatTheBoardIs) {
  // The count file goes once the rebuild stands: its removal fails.
  {
    Board board;
    Lay(board);
    ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    const int removal = OrdinalOfCall(board, {"/I"}, "unlink", "TAMBRIEL.NUM");
    ASSERT_GT(removal, 0);
    const ToolResult r = RunTraced(
        board, {"-e", "inject=unlink:error=EIO:when=" + std::to_string(removal)}, {"/I"});
    EXPECT_EQ(r.exit_code, 162);
    const std::string screen = MaskLocation(r.screen);
    EXPECT_NE(screen.find("\nThe Rebuild Stands: FILECFG.DAT And The Menus Are Rebuilt, As "
                          "TAMBRIEL.RPT Says\nRuntime error 162 at ####:####.\n"),
              std::string::npos)
        << screen;
    EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.UND"));
  }
  // A compress killed in its commit; the next one puts the board back, and
  // then fails to put its backup in place.
  {
    Board board;
    Lay(board);
    const int write = OrdinalOfCall(board, {"/C"}, "pwrite64", "MAIN.MNU");
    ASSERT_GT(write, 0);
    ASSERT_EQ(RunTraced(board, {"-e", "inject=pwrite64:signal=SIGKILL:when=" +
                                          std::to_string(write)},
                        {"/C"})
                  .exit_code,
              128 + 9);
    const int backup = OrdinalOfCall(board, {"/C"}, "rename", "FILECFG.OLD");
    ASSERT_GT(backup, 0);
    const ToolResult r = RunTraced(
        board, {"-e", "inject=rename:error=EIO:when=" + std::to_string(backup)}, {"/C"});
    EXPECT_EQ(r.exit_code, 162);
    const std::string screen = MaskLocation(r.screen);
    EXPECT_NE(screen.find("An Unfinished Rebuild Was Undone"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nNothing More Has Been Changed\nRuntime error 162 at ####:####.\n"),
              std::string::npos)
        << screen;
    EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.JNL"));
  }
}

// ---------------------------------------------------------------- the import's refusals

// The count file and the index disagree: both counts are shown.  A named
// area with no line, where the counts agree, is named instead; the count
// text, which would be false, is not shown.
TEST(ImportRefusal, SaysWhichCountsOrWhichAreaDisagree) {
  struct Case {
    const char* label;
    std::string index;
    std::string count;
    std::string said;  // after the progress lines and the filler line
  };
  const Case cases[] = {
      {"OneLineLess", "Games\r\nFiles\r\nUploads\r\n", "4\r\n",
       "\nThe Number Of New Areas Does Not Equal The Number Of Old Areas\n"
       "FILECFG.IDX Names 3 Areas; TAMBRIEL.NUM Says 4\n"},
      {"CountFileEdited", "Games\r\nFiles\r\nUploads\r\nText\r\n", "5\r\n",
       "\nThe Number Of New Areas Does Not Equal The Number Of Old Areas\n"
       "FILECFG.IDX Names 4 Areas; TAMBRIEL.NUM Says 5\n"},
      // "Uploads" gave its line to an empty one: four areas all the same.
      {"AreaWithoutALine", "Games\r\nFiles\r\n\r\nText\r\n", "4\r\n",
       "\nArea: \"Uploads\" Of FILECFG.DAT Has No Line In FILECFG.IDX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    Lay(board);
    ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    WriteFileBytes(board.work() + "/FILECFG.IDX", c.index);
    WriteFileBytes(board.work() + "/TAMBRIEL.NUM", c.count);
    const Tree before = TreeOf(board);

    const ToolResult r = board.Run({"/I"}, RunEnv());

    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(r.screen, kRow10 + kFillerLine + c.said +
                            "\nYou may not Add, Delete or Change Area Names\n"
                            "Please Re Run TAMBRIEL /O And ReEdit FILECFG.IDX\n" +
                            RestoredLine(true, false));
    EXPECT_EQ(Differences(TreeOf(board), RestoredTree(before, false)), "");
  }
}

// A work copy edited since the export is named as the file that changed;
// a board file changed since is named as before.
TEST(ImportRefusal, NamesTheFileThatChangedSinceTheExport) {
  for (const bool work_copy : {true, false}) {
    SCOPED_TRACE(work_copy ? "FILECFG.TMP" : "FILECFG.DAT");
    Board board;
    Lay(board);
    ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    const std::string edited = FilecfgBytes(BoardNames({{2, "Games"}, {5, "Files"}}));
    WriteFileBytes(work_copy ? board.work() + "/FILECFG.TMP" : board.board() + "/FILECFG.DAT",
                   edited);
    const Tree before = TreeOf(board);

    const ToolResult r = board.Run({"/I"}, RunEnv());

    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(r.screen, kHead + std::string(work_copy ? "FILECFG.TMP" : "FILECFG.DAT") +
                            " Has Changed Since FILECFG.IDX Was Made With The /O Switch\n"
                            "Nothing Has Been Changed: Run TAMBRIEL /O Again And Re-Edit "
                            "FILECFG.IDX\n");
    EXPECT_EQ(Differences(TreeOf(board), before), "");
  }
}

// ---------------------------------------------------------------- the report

// Each entry left alone says why in TAMBRIEL.RPT: one the rule cannot
// read, one that names a blank area, one past the board file's last
// record, which names no area before the rebuild or after it and is listed
// in MENUS.ERR as well, in its usual form.
TEST(Report, SaysWhyEachEntryWasLeftAlone) {
  Board board;
  Lay(board);

  const ToolResult r = board.Run({"/C"}, RunEnv());

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(board.WorkFile("TAMBRIEL.RPT"),
            "Area 2 Is Now Area 1: Games\r\n"
            "Area 5 Is Now Area 2: Files\r\n"
            "Area 9 Is Now Area 3: Uploads\r\n"
            "Area 12 Is Now Area 4: Text\r\n"
            "MAIN.MNU Entry #0: \"/F=5\" Is Now \"/F=2\"\r\n"
            "MAIN.MNU Entry #4: \"/F=12\" Is Now \"/F=4\"\r\n"
            "MAIN.MNU Entry #1 Left As It Is (Area 3 Is Blank), See MENUS.ERR: \"/F=3\"\r\n"
            "MAIN.MNU Entry #2 Left As It Is (Area 250 Is Past The Last Record: It Names No "
            "Area), See MENUS.ERR: \"/F=250\"\r\n"
            "MAIN.MNU Entry #3 Left As It Is (Its Reference Cannot Be Read), See MENUS.ERR: "
            "\"/F=x\"\r\n");
  const std::string log = board.WorkFile("MENUS.ERR");
  EXPECT_NE(log.find("\r\nError On Menu Entry #2\r\nError On Type:3\r\nCurrent Data :/F=250\r\n"),
            std::string::npos)
      << log;
  // The rebuild's last lines name the report.
  EXPECT_NE(r.screen.find("\nTAMBRIEL.RPT Lists The Areas And Menu Entries That Moved\n"
                          "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories\n"),
            std::string::npos)
      << r.screen;
}

// A menu file's name, and an area's, may hold control bytes a terminal
// acts on: the report shows them as \xNN.
TEST(Report, ShowsControlBytesOfNamesEscaped) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{4, "Bell\a"}}));
  board.WriteMenu("A\x1B[2J.MNU", {"/F=4"});

  const ToolResult r = board.Run({"/C"}, RunEnv());

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(board.WorkFile("TAMBRIEL.RPT"),
            "Area 4 Is Now Area 1: Bell\\x07\r\n"
            "A\\x1B[2J.MNU Entry #0: \"/F=4\" Is Now \"/F=1\"\r\n");
}

// ---------------------------------------------------------------- the index

// An export finds an index an earlier export left, which the operator may
// have edited: one that is not the index it writes is kept as FILECFG.BAK
// before the new one takes its place, and the screen says so; one that is
// the same is simply written again.  A compress reads its own index back
// and removes it, and keeps an edit all the same.
TEST(Index, AnEditIsNeverOverwritten) {
  struct Case {
    const char* label;
    const char* sw;
    bool edited;
  };
  const Case cases[] = {
      {"ExportAfterAnEdit", "/O", true},
      {"ExportOfTheSameIndex", "/O", false},
      {"CompressAfterAnEdit", "/C", true},
  };
  const std::string kept = "An Edited FILECFG.IDX Was There: It Is Kept As FILECFG.BAK\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    Lay(board);
    ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    const std::string exported = board.WorkFile("FILECFG.IDX");
    const std::string edit = "Text\r\nGames\r\nUploads\r\nFiles\r\n";
    if (c.edited) WriteFileBytes(board.work() + "/FILECFG.IDX", edit);

    const ToolResult r = board.Run({c.sw}, RunEnv());

    ASSERT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(r.screen.find(kept) != std::string::npos, c.edited) << r.screen;
    EXPECT_EQ(FileExists(board.work() + "/FILECFG.BAK"), c.edited);
    if (c.edited) {
      EXPECT_EQ(board.WorkFile("FILECFG.BAK"), edit);
    }
    if (std::string(c.sw) == "/O") {
      EXPECT_EQ(board.WorkFile("FILECFG.IDX"), exported);
    } else {
      EXPECT_FALSE(FileExists(board.work() + "/FILECFG.IDX"));
      // Said again under the import's banner, which clears the screen:
      // the last screen holds it once.
      EXPECT_EQ(r.screen.rfind(kept), r.screen.find(kept)) << r.screen;
    }
  }
}

// ---------------------------------------------------------------- a refused compress

// A compress refused before its commit removes the index and the work
// copy it made; the backup stays, as after every export.
TEST(CompressRefused, TakesItsWorkFilesWithIt) {
  Board board;
  Lay(board);
  board.WriteQuickCfg("C:\\BBS\\NOMENUS\\");
  const Tree before = TreeOf(board);

  const ToolResult r = board.Run({"/C"}, RunEnv());

  EXPECT_EQ(r.exit_code, 100);
  Tree want = before;
  want["BBS/FILECFG.OLD"] = before.at("BBS/FILECFG.DAT");
  EXPECT_EQ(Differences(TreeOf(board), want), "");
}

// A name of the board file may hold an LF byte: the compress reads the
// index it wrote itself by its CR LF line ends, and the area keeps its
// place.
TEST(CompressBoard, AnAreaNameWithAnLineFeedInIt) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{3, "Two\nLines"}, {6, "Files"}}));
  board.WriteMenu("MAIN.MNU", {"/F=3", "/F=6"});

  const ToolResult r = board.Run({"/C"}, RunEnv());

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(RecordName(SplitRecords(board.Filecfg(), kAreaSize)[0]), "Two\nLines");
  EXPECT_EQ(board.BoardFile("MENUS/MAIN.MNU"), MenuFileBytes({"/F=1", "/F=2"}));
}

// ---------------------------------------------------------------- the menu folder

// Two menu names that differ only in letter case are refused with the
// DOS name of the first, and nothing changes.
TEST(MenuFolder, NamesDifferingInCaseAreNamedTheDosWay) {
  Board board;
  Lay(board);
  board.WriteMenu("main.mnu", {"/F=5"});
  const Tree before = TreeOf(board);

  const ToolResult r = board.Run({"/C"}, RunEnv());

  EXPECT_EQ(r.exit_code, 5);
  // On one line however long: a log is searched for it.
  const std::string failure = board.OnDrive(
      "Cannot Find C:\\BBS\\MENUS\\MAIN.MNU ({C}/BBS/MENUS/MAIN.MNU): Access Denied");
  ASSERT_GT(failure.size(), 80u);
  EXPECT_NE(r.screen.find("\n" + failure + "\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("\nNothing Has Been Changed\nRuntime error 005"), std::string::npos)
      << r.screen;
  Tree want = before;
  want["BBS/FILECFG.OLD"] = before.at("BBS/FILECFG.DAT");
  EXPECT_EQ(Differences(TreeOf(board), want), "");
}

// A MenuPath on a drive no variable maps: the fix is the drive's variable,
// not the menu path.
TEST(MenuFolder, OnADriveWithNoFolderNamesTheVariableToSet) {
  Board board;
  Lay(board);
  board.WriteQuickCfg("D:\\MENUS\\");

  const ToolResult r = board.Run({"/C"}, RunEnv());

  EXPECT_EQ(r.exit_code, 100);
  EXPECT_NE(r.screen.find("Bad Path to Menu Files!\n"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("\nNothing Has Been Changed: Set TAMBRIEL_DRIVE_D And Rerun\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("Correct The Menu Path"), std::string::npos) << r.screen;
}

}  // namespace
