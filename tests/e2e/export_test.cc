// /O on fixture boards: the backup, the work copy, the index and the count
// file byte for byte, the screen, the exit code, and FILECFG.DAT untouched.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/locations.h"
#include "console/transcript.h"
#include "driver/start_up.h"
#include "phases/export_phase.h"
#include "phases/run.h"
#include "support/board.h"
#include "support/in_process_run.h"

using namespace tambriel;
using tambriel::test::Call;
using tambriel::test::InProcessRun;

namespace {

// The whole screen of a good export, compared character for character. It starts with an empty
// row, so the title is on row 2, the three progress lines on rows 4 to 6 and the warning on row
// 10; the colour test below counts on those rows.
constexpr char kExported[] =
    "\n"
    "Tambriel V 1.00\n"
    "\n"
    "▬ Reading  :  FILECFG.DAT\n"
    "▬ Creating :  FILECFG.TMP\n"
    "▬ Creating :  FILECFG.IDX\n"
    "\n"
    "Edit FILECFG.IDX With Your Favorite Text Editor\n"
    "And Then Re-Run with the /I switch to re create FILECFG.DAT\n"
    "*WARNING*  Please DO NOT Change OR Delete The Area Names  *WARNING*\n";

// The transcript drops trailing blanks, so "Error Opening FILECFG.DAT "
// shows without its last one.
// The refusal's two lines, and the ones that say which file it was and
// why ("{C}" stands for the drive's folder).
std::string Refused(const std::string& first, const std::string& second,
                    const std::vector<std::string>& why = {}) {
  // The lines of |why| go between the two refusal lines and the closing one, each with its own
  // line end. Any "{C}" stays in the text as it is, so a caller that uses it must pass the result
  // through Board::OnDrive before comparing.
  std::string out = "\nTambriel V 1.00\n\n" + first + "\n" + second + "\n";
  for (const std::string& line : why) out += line + "\n";
  return out + "Nothing Has Been Changed\n";
}

// The first 66 characters must stay the same as kSixtySix, with "CUT!" as the four that fall off.
constexpr char kSeventy[] =
    "A name of seventy characters, of which the export keeps sixty-six!CUT!";
constexpr char kSixtySix[] = "A name of seventy characters, of which the export keeps sixty-six!";
// Guards the lengths only, less the closing NUL that sizeof counts. That one string begins with
// the other is left to whoever edits them.
static_assert(sizeof kSeventy - 1 == 70 && sizeof kSixtySix - 1 == 66);

// Compared with whole folder listings, so a leftover temporary file fails a test just as a missing
// output does. Capitals sort before small letters in these listings, and the expected order must
// follow that.
const std::vector<std::string> kExportedNames = {"FILECFG.IDX", "FILECFG.TMP", "TAMBRIEL.NUM"};
const std::vector<std::string> kBoardAfterExport = {"FILECFG.DAT", "FILECFG.OLD", "MENUS",
                                                    "QUICKCFG.DAT"};

struct ExportCase {
  std::string label;
  std::string filecfg;
  std::string records;  // the whole records of filecfg: what the copies hold
  std::string index;
  std::string count;
};

// A board file of whole records only: both copies hold all of it.
ExportCase Whole(std::string label, const std::string& filecfg, std::string index,
                 std::string count) {
  // |filecfg| fills two fields, so it is taken by reference and copied twice; the other arguments
  // are used once and can be moved.
  return {std::move(label), filecfg, filecfg, std::move(index), std::move(count)};
}

// Each row gives the input bytes and what must come out of them. In PartialLastRecord, two whole
// records are followed by 100 bytes of a third: the copies hold the two, the index lists Games and
// Files, and the count is 2, so "Cut off" appears nowhere but in FILECFG.DAT.
std::vector<ExportCase> ExportCases() {
  std::string two = FilecfgBytes({"Games", "Files"});
  // An area counts as named when its name has any character at all: "" is skipped, but three
  // blanks give an index line and a count of 1. Repeated names are each listed and counted. Ctrl-Z
  // is copied like any other byte; in the source, the "l" after \x1A ends the escape, whereas a
  // letter from a to f there would be read as part of it.
  return {
      Whole("NoRecords", "", "", "0\r\n"),
      {"ShorterThanOneRecord", AreaRecordBytes("Games", 1).substr(0, 233), "", "", "0\r\n"},
      {"PartialLastRecord", two + AreaRecordBytes("Cut off", 3).substr(0, 100), two,
       "Games\r\nFiles\r\n", "2\r\n"},
      Whole("AllBlank", FilecfgBytes(std::vector<std::string>(200)), "", "0\r\n"),
      Whole("TwoHundredAreas",
            FilecfgBytes(BoardNames(
                {{1, "Games"}, {9, "Nine"}, {10, "Ten"}, {100, "Hundred"}, {200, "Last"}})),
            "Games\r\nNine\r\nTen\r\nHundred\r\nLast\r\n", "5\r\n"),
      Whole("MoreThan999Areas",
            FilecfgBytes(BoardNames({{1, "First"}, {1001, "Past a thousand"}}, 1001)),
            "First\r\nPast a thousand\r\n", "2\r\n"),
      Whole("NameOfBlanks", FilecfgBytes({"", "   "}), "   \r\n", "1\r\n"),
      Whole("LeadingAndTrailingBlanks", FilecfgBytes({"  Games  "}), "  Games  \r\n", "1\r\n"),
      Whole("SeventyCharacterName", FilecfgBytes({kSeventy}), std::string(kSixtySix) + "\r\n",
            "1\r\n"),
      Whole("SameNameTwice", FilecfgBytes({"Games", "", "Games"}), "Games\r\nGames\r\n", "2\r\n"),
      Whole("NameHoldingCtrlZ", FilecfgBytes({"Up\x1Aloads"}), "Up\x1Aloads\r\n", "1\r\n"),
  };
}

class ExportBoard : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportBoard, CopiesEveryWholeRecordAndIndexesTheNames) {
  const ExportCase& c = GetParam();
  Board board;
  board.WriteQuickCfg();
  // Written as raw bytes, since some cases end in the middle of a record.
  board.WriteFilecfgBytes(c.filecfg);
  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kExported);
  // The input, tail included, must still be there after the run; the two copies below are held
  // against |records| instead.
  EXPECT_EQ(board.Filecfg(), c.filecfg);
  EXPECT_EQ(board.BoardFile("FILECFG.OLD"), c.records);
  EXPECT_EQ(board.WorkFile("FILECFG.TMP"), c.records);
  EXPECT_EQ(board.WorkFile("FILECFG.IDX"), c.index);
  EXPECT_EQ(board.WorkFile("TAMBRIEL.NUM"), c.count);
  EXPECT_EQ(ListNames(board.work()), kExportedNames);
  EXPECT_EQ(ListNames(board.board()), kBoardAfterExport);
}

// The label becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ExportedBoards, ExportBoard, testing::ValuesIn(ExportCases()),
                         [](const testing::TestParamInfo<ExportCase>& c) { return c.param.label; });

// |prepare| is a plain function pointer, so the lambdas given for it can't capture anything.
// |screen| may hold "{C}", which the test fills in once the board, and with it the folder, exists.
struct RefusalCase {
  std::string label;
  void (*prepare)(Board&);
  std::string screen;
};

class ExportRefusal : public testing::TestWithParam<RefusalCase> {};

// A refused export leaves every file of the drive as it was.
TEST_P(ExportRefusal, EndsWith100AndWritesNothing) {
  Board board;
  board.WriteQuickCfg();
  GetParam().prepare(board);
  // Taken after |prepare|, so that the files it makes are part of the state to be kept and don't
  // count as changes by the run.
  auto before = SnapshotTree(board.root());
  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.screen, board.OnDrive(GetParam().screen));
  EXPECT_EQ(SnapshotTree(board.root()), before);
  // The comparison above shows only that nothing changed; this shows that the work folder was
  // empty to begin with, so no output can have been there all along.
  EXPECT_TRUE(ListNames(board.work()).empty());
}

// The last case has 32768 blank records, one more than the limit its message names. It passes no
// |why| lines, so its screen goes straight from the two refusal lines to the closing one.
INSTANTIATE_TEST_SUITE_P(
    ExportedBoards, ExportRefusal,
    testing::Values(
        RefusalCase{"MissingBoardFile", [](Board&) {},
                    Refused("Error Opening FILECFG.DAT", "Please Correct Errors And Rerun",
                            {"Cannot Open C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT): File Not "
                             "Found"})},
        RefusalCase{"ReadOnlyBoardFile",
                    [](Board& b) {
                      b.WriteFilecfg({"Games"});
                      // An export leaves FILECFG.DAT unchanged, yet a read-only one is refused
                      // when it is opened.
                      MakeReadOnly(b.board() + "/FILECFG.DAT");
                    },
                    Refused("Error Opening FILECFG.DAT", "Please Correct Errors And Rerun",
                            {"Cannot Open C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT): Access "
                             "Denied",
                             "The File Is Read-Only"})},
        RefusalCase{"ReadOnlyBackup",
                    [](Board& b) {
                      b.WriteFilecfg({"Games"});
                      // The old backup has to exist before it can be made read-only. Its contents
                      // differ from the board's, so an overwrite would show in the snapshot.
                      WriteFileBytes(b.board() + "/FILECFG.OLD", FilecfgBytes({"Old backup"}));
                      MakeReadOnly(b.board() + "/FILECFG.OLD");
                    },
                    Refused("Undetected DOS Error!", "Cannot Create File On: C:\\BBS",
                            {"Cannot Create C:\\BBS\\Filecfg.old ({C}/BBS/FILECFG.OLD): Access "
                             "Denied",
                             "The File Is Read-Only"})},
        RefusalCase{"MoreThan32767Records",
                    [](Board& b) { b.WriteFilecfg(std::vector<std::string>(32768)); },
                    Refused("FILECFG.DAT Has More Than 32767 Records!",
                            "Please Correct Errors And Rerun")}),
    [](const testing::TestParamInfo<RefusalCase>& c) { return c.param.label; });

// Two board files whose names differ only in case: the program won't
// guess, and says why it found none.
TEST(ExportPhase, AmbiguousBoardFileNamesBothCandidates) {
  Board board;
  board.WriteQuickCfg();
  WriteFileBytes(board.board() + "/FILECFG.DAT", FilecfgBytes({"Games"}));
  // Needs a host file system that tells letter case apart; on one that doesn't, this write would
  // replace the file made just above and leave nothing ambiguous.
  WriteFileBytes(board.board() + "/FileCfg.Dat", FilecfgBytes({"Files"}));
  auto before = SnapshotTree(board.root());
  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 100);
  std::string refused = "\nTambriel V 1.00\n\nError Opening FILECFG.DAT\n"
                        "Please Correct Errors And Rerun\n";
  // Must be an ASSERT: with a shorter screen, the substr below would throw std::out_of_range
  // instead of reporting the text that was shown.
  ASSERT_TRUE(result.screen.starts_with(refused)) << result.screen;
  EXPECT_EQ(result.screen.substr(refused.size()),
            "Cannot Open C:\\BBS\\filecfg.dat (" + board.board() +
                "/filecfg.dat): Access Denied\nAmbiguous Name filecfg.dat In " + board.board() +
                ": FILECFG.DAT, FileCfg.Dat\nNothing Has Been Changed\n");
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

// Outputs left by an earlier export under other letter cases are reused,
// not doubled, and cut to their new length.
TEST(ExportPhase, ReplacesEarlierOutputsOfOtherLetterCase) {
  Board board;
  board.WriteQuickCfg();
  std::string filecfg = FilecfgBytes({"Games", ""});
  board.WriteFilecfgBytes(filecfg);
  // Each stale file is longer than what replaces it: five records against two, two index lines
  // against one, "12345" against "1". A file written over but not cut would keep a tail and fail
  // the byte comparisons.
  std::string stale = FilecfgBytes(std::vector<std::string>(5, "Stale"));
  WriteFileBytes(board.board() + "/filecfg.old", stale);
  WriteFileBytes(board.work() + "/filecfg.tmp", stale);
  WriteFileBytes(board.work() + "/Filecfg.Idx", "Stale\r\nStale\r\n");
  WriteFileBytes(board.work() + "/tambriel.num", "12345\r\n");

  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 0);
  // The index left there is not the one written: it may be an edit, and
  // is kept.
  const std::string kept = "An Edited FILECFG.IDX Was There: It Is Kept As FILECFG.BAK\n";
  std::string want = kExported;
  // The match starts at the line end of the empty row before the instructions. The notice
  // therefore lands right under "Creating :  FILECFG.IDX", and the empty row still follows it.
  want.insert(want.find("\nEdit FILECFG.IDX"), kept);
  EXPECT_EQ(result.screen, want);
  EXPECT_EQ(board.WorkFile("FILECFG.BAK"), "Stale\r\nStale\r\n");
  EXPECT_EQ(ListNames(board.board()),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "QUICKCFG.DAT", "filecfg.old"}));
  EXPECT_EQ(ListNames(board.work()), (std::vector<std::string>{"FILECFG.BAK", "Filecfg.Idx",
                                                               "filecfg.tmp", "tambriel.num"}));
  EXPECT_EQ(board.BoardFile("filecfg.old"), filecfg);
  EXPECT_EQ(board.WorkFile("filecfg.tmp"), filecfg);
  EXPECT_EQ(board.WorkFile("Filecfg.Idx"), "Games\r\n");
  EXPECT_EQ(board.WorkFile("tambriel.num"), "1\r\n");
}

// Without QUICK the board files are those in the root of the current drive.
std::vector<std::string> EnvWithoutQuick(const Board& board) {
  // Only drive C: is given a folder; QUICK is left out of the list.
  return {"TAMBRIEL_DRIVE_C=" + board.root()};
}

TEST(ExportPhase, WithoutQuickBacksUpInTheDriveRoot) {
  Board board;
  std::string filecfg = FilecfgBytes({"Games"});
  // Put in the root by hand, because Board::WriteQuickCfg writes to the board folder, where this
  // run must not look.
  WriteFileBytes(board.root() + "/QUICKCFG.DAT", HostConfigBytes("C:\\BBS\\MENUS\\"));
  WriteFileBytes(board.root() + "/FILECFG.DAT", filecfg);
  ToolResult result = RunTool({"/O"}, board.work(), EnvWithoutQuick(board));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kExported);
  EXPECT_EQ(ReadFileBytes(board.root() + "/FILECFG.OLD"), filecfg);
  EXPECT_EQ(board.WorkFile("FILECFG.TMP"), filecfg);
  EXPECT_EQ(board.WorkFile("FILECFG.IDX"), "Games\r\n");
  // Nothing was made in the board folder: the backup went beside the FILECFG.DAT it was taken
  // from.
  EXPECT_EQ(ListNames(board.board()), std::vector<std::string>{"MENUS"});
}

TEST(ExportPhase, WithoutQuickTheCreateFailureNamesNoFolder) {
  Board board;
  WriteFileBytes(board.root() + "/QUICKCFG.DAT", HostConfigBytes("C:\\BBS\\MENUS\\"));
  WriteFileBytes(board.root() + "/FILECFG.DAT", FilecfgBytes({"Games"}));
  // An empty file is enough here, as it only has to exist and refuse writing. With QUICK set, the
  // same failure names C:\BBS after "Cannot Create File On:".
  WriteFileBytes(board.root() + "/FILECFG.OLD", "");
  MakeReadOnly(board.root() + "/FILECFG.OLD");
  ToolResult result = RunTool({"/O"}, board.work(), EnvWithoutQuick(board));
  EXPECT_EQ(result.exit_code, 100);
  // "Cannot Create File On: " with its trailing blank dropped.
  EXPECT_EQ(result.screen,
            board.OnDrive(Refused("Undetected DOS Error!", "Cannot Create File On:",
                                  {"Cannot Create \\Filecfg.old ({C}/FILECFG.OLD): Access Denied",
                                   "The File Is Read-Only"})));
  EXPECT_TRUE(ListNames(board.work()).empty());
}

TEST(ExportPhase, WarningLineBlinksAroundWhiteAndLeavesBlinkingYellow) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg({"Games"});
  // Run inside the test process, because the colours are read from the console's own cells and the
  // text of a ToolResult carries none.
  InProcessRun p(board);
  ASSERT_EQ(p.Run({"/O"}), 0);

  const Screen& screen = p.console.screen();
  // Text-mode attributes: the low four bits are the letter's colour and the top bit makes it
  // blink, so 0x8E is yellow, 0x0E, plus 0x80.
  constexpr uint8_t kGrey = 0x07, kWhite = 0x0F, kBlinkingYellow = 0x8E;
  EXPECT_EQ(screen.At(1, 2).attribute, kWhite);  // the title
  for (int row = 4; row <= 9; ++row) {
    for (int column = 1; column <= 20; ++column) {
      EXPECT_EQ(screen.At(column, row).attribute, kGrey) << column << "," << row;
    }
  }
  std::vector<uint8_t> warning;
  // The row is 67 columns wide: 9 for "*WARNING*", 49 for the sentence with the two blanks on
  // either side of it, and 9 for the second "*WARNING*". The blanks are white too.
  for (int column = 1; column <= 67; ++column) warning.push_back(screen.At(column, 10).attribute);
  std::vector<uint8_t> expected(9, kBlinkingYellow);
  expected.insert(expected.end(), 49, kWhite);
  expected.insert(expected.end(), 9, kBlinkingYellow);
  EXPECT_EQ(warning, expected);
  EXPECT_EQ(screen.attribute(), kBlinkingYellow);
}

// An import rebuilds FILECFG.DAT trusting the backup to be on the disk: it
// is written whole under a name of its own, made durable, renamed into
// place, and its folder flushed, in that order, after the last record.
TEST(ExportPhase, BackupAndItsFolderReachTheDiskAfterTheLastRecord) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{1, "Games"}, {200, "Last"}}));
  WriteFileBytes(board.board() + "/FILECFG.OLD", "an older backup");
  InProcessRun p(board);
  p.disk.recording = true;
  ASSERT_EQ(p.Run({"/O"}), 0);

  const std::string bbs = board.board();
  std::string replacement;  // the name the new backup is written under
  std::vector<std::string> backup;
  // Reduces the log to the steps that matter for the backup. The temporary name is learnt from the
  // call that opens it, and from then on writes, syncs and renames count only for that exact path.
  // Folder flushes are noted for any folder, so a later flush of another one would fail the check
  // of the last step.
  for (const test::CallInfo& call : p.disk.log) {
    if (call.call == Call::kOpen && call.path.starts_with(bbs + "/TAMBRIEL.$")) {
      replacement = call.path;
    }
    const bool ours = !replacement.empty() && call.path == replacement;
    if (call.call == Call::kWriteAt && ours) backup.push_back("write");
    if (call.call == Call::kSync && ours) backup.push_back("sync");
    if (call.call == Call::kRename && ours) backup.push_back("rename to " + call.to);
    if (call.call == Call::kSyncDir) backup.push_back("sync folder " + call.path);
  }
  // Also keeps the positions counted from the end from wrapping below zero. Two writes, for
  // example, give five steps: write, write, sync, rename, sync folder, with the sync at 5 - 3 = 2.
  ASSERT_GE(backup.size(), 4u);
  EXPECT_EQ(backup[0], "write");
  EXPECT_EQ(backup[backup.size() - 3], "sync");
  EXPECT_EQ(backup[backup.size() - 2], "rename to " + bbs + "/FILECFG.OLD");
  EXPECT_EQ(backup.back(), "sync folder " + bbs);
  EXPECT_EQ(board.BoardFile("FILECFG.OLD"), board.Filecfg());
  EXPECT_EQ(ListNames(bbs), (std::vector<std::string>{"FILECFG.DAT", "FILECFG.OLD", "MENUS",
                                                      "QUICKCFG.DAT"}));
}

// The first half of a compress run: the import follows at once and needs
// neither the count nor the operator's instructions.
TEST(ExportPhase, InCompressModeWritesNoCountFileAndNoInstructions) {
  Board board;
  board.WriteQuickCfg();
  std::string filecfg = FilecfgBytes({"Games", "", "Files"});
  board.WriteFilecfgBytes(filecfg);
  // A count that doesn't fit this board, so that a rewritten file would show: the export would
  // have put 2 there.
  WriteFileBytes(board.work() + "/TAMBRIEL.NUM", "7\r\n");
  InProcessRun p(board);
  const Locations where = InitLocations(p.dos, p.console, p.env);
  BoardLock lock(p.dos, where.lock);
  ScratchFiles scratch(p.dos);
  tambriel::Run run{p.dos, p.console, p.env, where, lock, scratch, "", RunFlags{}};
  run.flags.export_phase = true;
  run.flags.compress = true;
  // The phase is called directly, as a full /C run would go on to the import and change the files
  // checked below.
  ExportPhase(run);

  EXPECT_EQ(Transcript(p.console.screen()),
            "\n"
            "Tambriel V 1.00\n"
            "\n"
            "▬ Reading  :  FILECFG.DAT\n"
            "▬ Creating :  FILECFG.TMP\n"
            "▬ Creating :  FILECFG.IDX\n");
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_EQ(board.BoardFile("FILECFG.OLD"), filecfg);
  EXPECT_EQ(board.WorkFile("FILECFG.TMP"), filecfg);
  EXPECT_EQ(board.WorkFile("FILECFG.IDX"), "Games\r\nFiles\r\n");
  EXPECT_EQ(board.WorkFile("TAMBRIEL.NUM"), "7\r\n");
  // With no count file written, the number of named areas is handed on here; the blank record
  // between the two isn't counted.
  EXPECT_EQ(run.area_count, 2);
}

}  // namespace
