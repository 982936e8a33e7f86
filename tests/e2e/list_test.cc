// /L on fixture boards: FILECFG.LST byte for byte, the screen, the exit
// code, and a board left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/screens.h"

namespace {

// Builds the whole screen of a refused run, with the reason between the banner and the closing
// line. Tests compare it exactly, or append the detail lines that a failed open prints after it.
std::string Refused(const std::string& reason) {
  return "\nTambriel V 1.00\n\n" + reason + "\nPlease Correct Errors and Rerun\n";
}

// The first 66 characters are the text of kSixtySix and the last four, "CUT!", must not reach the
// listing, so a cut at the wrong length shows up in the compare.
constexpr char kSeventy[] =
    "A name of seventy characters, of which the listing keeps sixty-sixCUT!";
constexpr char kSixtySix[] = "A name of seventy characters, of which the listing keeps sixty-six";
// sizeof counts the terminating NUL of a literal, hence the minus one. A reworded name of the
// wrong length fails to compile instead of weakening the seventy-character case.
static_assert(sizeof kSeventy - 1 == 70 && sizeof kSixtySix - 1 == 66);

// A line as the operator sees it in an editor: the name at column 13,
// and never fewer than three blanks after the number.
std::string ListingLine(int area, const std::string& name) {
  std::string line = "Area: " + std::to_string(area);
  // Pads to 12 characters or to three blanks after the number, whichever is longer. "Area: 9" has
  // 7 characters and gets five blanks, "Area: 999" has 9 and gets three, and "Area: 1000" has 10,
  // so the line grows to 13 and the name starts at column 14.
  line.resize(std::max<size_t>(12, line.size() + 3), ' ');
  // Only an empty name counts as undefined; a name made of blanks is printed as it stands.
  return line + (name.empty() ? "Area Not Defined" : name) + "\r\n";
}

// Element 0 is area 1. An empty element still yields a line, so the numbers follow the position in
// the file and not the count of named areas.
std::string ListingOf(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += ListingLine(static_cast<int>(i) + 1, names[i]);
  return out;
}

// Splits at CR LF and drops the separators. Text ending in CR LF gives no empty last element,
// because the loop stops once start reaches the size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    // A last line without CR LF has already been pushed whole. Going on would add 2 to npos, which
    // wraps to 1 and restarts the scan near the front of the text.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// Takes raw bytes rather than names, so a caller can pass a file that ends in the middle of a
// record.
ToolResult List(Board& board, const std::string& filecfg) {
  board.WriteQuickCfg();
  board.WriteFilecfgBytes(filecfg);
  return board.Run({"/L"});
}

// Checks a successful run from all sides: exit code, screen, untouched FILECFG.DAT and exact
// listing. The listing must exist even when it is expected to be empty.
void ExpectListed(const Board& board, const ToolResult& result, const std::string& filecfg,
                  const std::string& listing) {
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kListedScreen);
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_EQ(ListNames(board.work()), std::vector<std::string>{"FILECFG.LST"});
  EXPECT_EQ(board.WorkFile("FILECFG.LST"), listing);
  // The exact set of names also catches anything the run leaves behind in the board folder, such
  // as a lock, a backup or a journal.
  EXPECT_EQ(ListNames(board.board()),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "QUICKCFG.DAT"}));
}

// The label becomes part of the test's name, so it must be unique within the suite and hold only
// letters, digits and underscores.
struct ListCase {
  std::string label;
  std::string filecfg;
  std::string listing;
};

class ListBoard : public testing::TestWithParam<ListCase> {};

TEST_P(ListBoard, WritesOneLinePerWholeRecord) {
  Board board;
  ToolResult result = List(board, GetParam().filecfg);
  ExpectListed(board, result, GetParam().filecfg, GetParam().listing);
}

// Only whole records count: 233 bytes give an empty listing, and 100 bytes after two full records
// add no third line. In NameOfBlanks the eight blanks after the number are five of padding and
// three of name.
INSTANTIATE_TEST_SUITE_P(
    ListedBoards, ListBoard,
    testing::Values(
        ListCase{"NoRecords", "", ""},
        ListCase{"ShorterThanOneRecord", AreaRecordBytes("Games", 1).substr(0, 233), ""},
        ListCase{"PartialLastRecord",
                 FilecfgBytes({"Games", "Files"}) + AreaRecordBytes("Cut off", 3).substr(0, 100),
                 "Area: 1     Games\r\n"
                 "Area: 2     Files\r\n"},
        ListCase{"AllBlank", FilecfgBytes(std::vector<std::string>(10)),
                 "Area: 1     Area Not Defined\r\n"
                 "Area: 2     Area Not Defined\r\n"
                 "Area: 3     Area Not Defined\r\n"
                 "Area: 4     Area Not Defined\r\n"
                 "Area: 5     Area Not Defined\r\n"
                 "Area: 6     Area Not Defined\r\n"
                 "Area: 7     Area Not Defined\r\n"
                 "Area: 8     Area Not Defined\r\n"
                 "Area: 9     Area Not Defined\r\n"
                 "Area: 10    Area Not Defined\r\n"},
        ListCase{"NamedAndBlankMixed", FilecfgBytes({"Games", "", "Utilities"}),
                 "Area: 1     Games\r\n"
                 "Area: 2     Area Not Defined\r\n"
                 "Area: 3     Utilities\r\n"},
        ListCase{"NameOfBlanks", FilecfgBytes({"   "}), "Area: 1        \r\n"},
        ListCase{"LeadingAndTrailingBlanks", FilecfgBytes({"  Games  "}),
                 "Area: 1       Games  \r\n"},
        ListCase{"SeventyCharacterName", FilecfgBytes({kSeventy}),
                 std::string("Area: 1     ") + kSixtySix + "\r\n"},
        ListCase{"SameNameTwice", FilecfgBytes({"Games", "Games"}),
                 "Area: 1     Games\r\n"
                 "Area: 2     Games\r\n"}),
    [](const testing::TestParamInfo<ListCase>& c) { return c.param.label; });

TEST(ListPhase, TwoHundredAreasLineUpAtColumn13) {
  std::vector<std::string> names;
  // Every seventh area is blank, which puts an undefined area at 98, right before the step from
  // two digits to three.
  for (int area = 1; area <= 200; ++area) {
    names.push_back(area % 7 == 0 ? "" : "Files of area " + std::to_string(area));
  }
  Board board;
  std::string filecfg = FilecfgBytes(names);
  ToolResult result = List(board, filecfg);
  ExpectListed(board, result, filecfg, ListingOf(names));

  // ListingOf pads by its own formula, so these lines, written out by hand around 9/10 and 99/100,
  // check the layout independently of it.
  std::vector<std::string> lines = Lines(board.WorkFile("FILECFG.LST"));
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[8], "Area: 9     Files of area 9");
  EXPECT_EQ(lines[9], "Area: 10    Files of area 10");
  EXPECT_EQ(lines[97], "Area: 98    Area Not Defined");
  EXPECT_EQ(lines[98], "Area: 99    Files of area 99");
  EXPECT_EQ(lines[99], "Area: 100   Files of area 100");
  EXPECT_EQ(lines[199], "Area: 200   Files of area 200");
}

TEST(ListPhase, AreasFrom1000OnStartAtColumn14) {
  // Areas 1 to 998 stay blank; only the three around the step to four digits get names.
  std::vector<std::string> names(1001);
  names[998] = "Area 999";
  names[999] = "Area 1000";
  names[1000] = "Area 1001";
  Board board;
  std::string filecfg = FilecfgBytes(names);
  ToolResult result = List(board, filecfg);
  ExpectListed(board, result, filecfg, ListingOf(names));

  std::vector<std::string> lines = Lines(board.WorkFile("FILECFG.LST"));
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[998], "Area: 999   Area 999");
  EXPECT_EQ(lines[999], "Area: 1000   Area 1000");
  EXPECT_EQ(lines[1000], "Area: 1001   Area 1001");
}

TEST(ListPhase, ReadOnlyBoardFileIsListed) {
  Board board;
  std::string filecfg = FilecfgBytes({"Games", ""});
  board.WriteQuickCfg();
  board.WriteFilecfgBytes(filecfg);
  // The file has to be written before it is made read-only, so this test does the steps of List
  // itself.
  MakeReadOnly(board.board() + "/FILECFG.DAT");
  ToolResult result = board.Run({"/L"});
  ExpectListed(board, result, filecfg, "Area: 1     Games\r\nArea: 2     Area Not Defined\r\n");
}

struct ExistingListing {
  std::string label;
  std::string name;
};

class ListOverExisting : public testing::TestWithParam<ExistingListing> {};

// The old listing is longer than the new one, so a listing that was not
// cut to length first would show its tail.
TEST_P(ListOverExisting, ReplacesTheListingUnderItsOwnName) {
  Board board;
  const std::string& existing = GetParam().name;
  WriteFileBytes(board.work() + "/" + existing, std::string(5000, 'x') + "\r\n");
  board.WriteQuickCfg();
  board.WriteFilecfg({"Games"});
  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.screen, kListedScreen);
  // The listing must be found whatever the case of its name. A run that created FILECFG.LST beside
  // filecfg.lst would leave two names here.
  EXPECT_EQ(ListNames(board.work()), std::vector<std::string>{existing});
  EXPECT_EQ(board.WorkFile(existing), "Area: 1     Games\r\n");
}

INSTANTIATE_TEST_SUITE_P(ListedBoards, ListOverExisting,
                         testing::Values(ExistingListing{"UpperCase", "FILECFG.LST"},
                                         ExistingListing{"LowerCase", "filecfg.lst"},
                                         ExistingListing{"MixedCase", "Filecfg.Lst"}),
                         [](const testing::TestParamInfo<ExistingListing>& c) {
                           return c.param.label;
                         });

TEST(ListPhase, MissingBoardFileKeepsTheOldListing) {
  Board board;
  board.WriteQuickCfg();
  // The old listing must survive, which requires the board file to be opened before the listing is
  // created or cut.
  WriteFileBytes(board.work() + "/FILECFG.LST", "Area: 1     Old\r\n");
  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.screen, Refused("Error Opening FILECFG.DAT!") +
                               "Cannot Open C:\\BBS\\filecfg.dat (" + board.board() +
                               "/FILECFG.DAT): File Not Found\n");
  EXPECT_EQ(ListNames(board.work()), std::vector<std::string>{"FILECFG.LST"});
  EXPECT_EQ(board.WorkFile("FILECFG.LST"), "Area: 1     Old\r\n");
  // The failed open must not have created an empty FILECFG.DAT either.
  EXPECT_EQ(ListNames(board.board()), (std::vector<std::string>{"MENUS", "QUICKCFG.DAT"}));
}

// Two board files whose names differ only in case: the program won't
// guess, and says why it found none.
TEST(ListPhase, AmbiguousBoardFileNamesBothCandidates) {
  Board board;
  board.WriteQuickCfg();
  // Neither name is spelled exactly like the filecfg.dat being looked for, so no exact match can
  // settle the choice.
  WriteFileBytes(board.board() + "/FILECFG.DAT", FilecfgBytes({"Games"}));
  WriteFileBytes(board.board() + "/FileCfg.Dat", FilecfgBytes({"Files"}));
  ToolResult result = board.Run({"/L"});
  EXPECT_EQ(result.exit_code, 100);
  std::string refused = Refused("Error Opening FILECFG.DAT!");
  // Has to be an ASSERT: on a screen shorter than the prefix, the substr below would throw.
  ASSERT_TRUE(result.screen.starts_with(refused)) << result.screen;
  EXPECT_EQ(result.screen.substr(refused.size()),
            "Cannot Open C:\\BBS\\filecfg.dat (" + board.board() +
                "/filecfg.dat): Access Denied\nAmbiguous Name filecfg.dat In " + board.board() +
                ": FILECFG.DAT, FileCfg.Dat\n");
  EXPECT_TRUE(ListNames(board.work()).empty());
}

TEST(ListPhase, RefusesMoreThan32767RecordsBeforeWritingAnything) {
  Board board;
  // One record over the limit; the last test lists exactly 32767, so the two pin the boundary from
  // both sides.
  std::string filecfg = FilecfgBytes(std::vector<std::string>(32768));
  ToolResult result = List(board, filecfg);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.screen, Refused("FILECFG.DAT Has More Than 32767 Records!"));
  EXPECT_TRUE(ListNames(board.work()).empty());
  EXPECT_EQ(board.Filecfg(), filecfg);
}

TEST(ListPhase, Lists32767RecordsWellUnderASecond) {
  std::vector<std::string> names(32767);
  // Names areas 1, 4, 7 and so on, leaving two blank areas after each, so both kinds of line are
  // part of the timing.
  for (size_t i = 0; i < names.size(); i += 3) names[i] = "Area " + std::to_string(i + 1);
  Board board;
  std::string filecfg = FilecfgBytes(names);
  board.WriteQuickCfg();
  board.WriteFilecfgBytes(filecfg);

  // Only the run itself is timed: the board is written before the clock starts and the listing is
  // compared after it stops.
  auto start = std::chrono::steady_clock::now();
  ToolResult result = board.Run({"/L"});
  auto took = std::chrono::steady_clock::now() - start;

  ExpectListed(board, result, filecfg, ListingOf(names));
  EXPECT_LT(took, std::chrono::milliseconds(500));
}

}  // namespace
