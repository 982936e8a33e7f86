// The sample board under examples/sample-board: its generator gives the
// checked-in files byte for byte, the files have the board's layout, and
// /C on a copy does what the demo shows.  Also the documents: the two
// manuals in doc/, README.md and debian/changelog.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/process.h"

#if defined(TAMBRIEL_SAMPLE_GENERATOR) && defined(TAMBRIEL_SAMPLE_BOARD)

namespace {

// The first byte of a record is the length of the area's name, and the name follows from offset 1.
// FILECFG.DAT holds 200 such records, 46,800 bytes.
constexpr size_t kAreaRecordSize = 234;
constexpr size_t kMenuRecordSize = 167;

const std::string kSample = TAMBRIEL_SAMPLE_BOARD;

// Returns the generator's exit code, 127 when it could not be executed, and -1 when the fork or
// wait failed or a signal ended it. The child leaves through _exit so that it doesn't flush or
// clean up what it inherited from the test process.
int RunGenerator(const std::string& out) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(TAMBRIEL_SAMPLE_GENERATOR, TAMBRIEL_SAMPLE_GENERATOR, out.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // The pid is tested first, because waitpid(-1) would wait for any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The board copied where Board puts its fixtures: drive C: with C:\BBS.
void CopySample(const Board& board) {
  std::filesystem::copy(kSample + "/BBS", board.board(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

// The entry's data is a length byte at offset 84 with up to 80 characters behind it. A length byte
// of 200 is cut to 80, giving bytes 85 to 164.
std::string EntryData(const std::string& record) {
  size_t length = std::min<size_t>(static_cast<unsigned char>(record[84]), 80);
  return record.substr(85, length);
}

// Texts keep the order of the records, so the tests can address an entry by its position, counted
// from 0.
std::vector<std::string> EntryTexts(const std::string& menu_file) {
  std::vector<std::string> texts;
  for (const std::string& record : SplitRecords(ReadFileBytes(menu_file), kMenuRecordSize)) {
    texts.push_back(EntryData(record));
  }
  return texts;
}

TEST(SampleBoard, GeneratorReproducesTheCheckedInFiles) {
  TempDir out;
  ASSERT_EQ(RunGenerator(out.path()), 0);
  auto generated = SnapshotTree(out.path());
  auto checked_in = SnapshotTree(kSample);
  // The loop pairs both lists by index, so a difference in size has to stop the test here.
  ASSERT_EQ(generated.size(), checked_in.size());
  for (size_t i = 0; i < generated.size(); ++i) {
    EXPECT_EQ(generated[i].first, checked_in[i].first);
    // Compared inside EXPECT_TRUE so that a mismatch prints the hint and not two binary files.
    EXPECT_TRUE(generated[i].second == checked_in[i].second)
        << generated[i].first << " differs from the checked-in file; run "
        << "make_sample_board examples/sample-board";
  }
}

TEST(SampleBoard, HasTheBoardLayout) {
  std::string cfg = ReadFileBytes(kSample + "/BBS/QUICKCFG.DAT");
  ASSERT_EQ(cfg.size(), 2084u);
  // A length byte of 13, then the 13 characters of the path. The literal is split because "\x0dC"
  // would be read as the single escape 0xDC.
  EXPECT_EQ(cfg.substr(554, 1 + 13), std::string("\x0d") + "C:\\BBS\\MENUS\\");

  std::string filecfg = ReadFileBytes(kSample + "/BBS/FILECFG.DAT");
  ASSERT_EQ(filecfg.size(), 200 * kAreaRecordSize);
  int named = 0;
  for (const std::string& record : SplitRecords(filecfg, kAreaRecordSize)) {
    size_t length = static_cast<unsigned char>(record[0]);
    ASSERT_LE(length, 66u);
    if (length > 0) ++named;
    // Every byte behind the name is set, so a moved record is recognised.
    EXPECT_EQ(record.find('\0', 1 + length), std::string::npos);
  }
  EXPECT_GT(named, 40);
  EXPECT_LT(named, 100);
  // The compress test expects a copy of this record in each slot behind the named areas.
  EXPECT_EQ(static_cast<unsigned char>(filecfg[199 * kAreaRecordSize]), 0) << "area 200 is blank";

  std::vector<std::string> kinds = {"/F=12", "/f=7", "/F=$1F", "/F=*", "/F=12x", "FILES"};
  std::string all;
  for (const auto& [name, bytes] : SnapshotTree(kSample + "/BBS/MENUS")) {
    EXPECT_EQ(bytes.size() % kMenuRecordSize, 0u) << name;
    // The newline closes each text, so the search for "/F=12" below isn't satisfied by "/F=12x".
    for (const std::string& text : EntryTexts(kSample + "/BBS/MENUS/" + name)) all += text + "\n";
  }
  for (const std::string& kind : kinds) {
    EXPECT_NE(all.find(kind + "\n"), std::string::npos) << kind;
  }
}

// What scripts/demo.sh shows: the named areas move to the front in their
// order, and the menus follow them.
TEST(SampleBoard, CompressMovesTheNamedAreasAndTheMenusFollow) {
  Board board;
  CopySample(board);
  std::vector<std::string> before = SplitRecords(board.Filecfg(), kAreaRecordSize);

  ToolResult result = board.Run({"/C"});
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_NE(result.screen.find("\nWriting Out Blank Records Until 200 Records.\n"
                               "▬ Updating Menu Files\n"
                               "► Error Processing Menu Record! See File MENUS.ERR For More "
                               "Information\n\n"
                               "TAMBRIEL.RPT Lists The Areas And Menu Entries That Moved\n"
                               "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories\n"),
            std::string::npos)
      << result.screen;

  std::vector<std::string> after = SplitRecords(board.Filecfg(), kAreaRecordSize);
  ASSERT_EQ(after.size(), 200u);
  std::vector<std::string> named;
  for (const std::string& record : before) {
    if (record[0] != 0) named.push_back(record);
  }
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < named.size()) {
      EXPECT_TRUE(after[i] == named[i]) << "area " << i + 1;
    } else {
      EXPECT_TRUE(after[i] == before[199]) << "area " << i + 1 << " is a copy of area 200";
    }
  }

  std::vector<std::string> files = EntryTexts(board.menus() + "/FILES.MNU");
  std::vector<std::string> sample = EntryTexts(kSample + "/BBS/MENUS/FILES.MNU");
  ASSERT_EQ(files.size(), sample.size());
  // Area 12 became area 8, area 31 ($1F) area 19, area 7 area 5.
  EXPECT_EQ(files[5], "/F=8");
  EXPECT_EQ(files[11], "/F=19");
  EXPECT_EQ(files[3], "/f=5");
  EXPECT_EQ(files[15], "/F=12x");  // unreadable: reported, left alone
  EXPECT_EQ(files[16], "/F=*");
  std::string log = board.WorkFile("MENUS.ERR");
  EXPECT_NE(log.find("Error On Menu:FILES.MNU\r\nError On Menu Entry #15\r\n"
                     "Error On Type:21\r\nCurrent Data :/F=12x\r\n"),
            std::string::npos)
      << log;
}

const std::string kTree = kSample + "/../..";
const std::string kDoc = kTree + "/doc";

// TAMBRIEL.DOC is read on DOS: ASCII, CR LF line ends, lines that fit the
// 80-column screen.
TEST(Manuals, DosManualIsDosText) {
  std::string doc = ReadFileBytes(kDoc + "/TAMBRIEL.DOC");
  // With an empty file, size() - 2 below would wrap round.
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(doc.substr(doc.size() - 2), "\r\n");
  size_t line = 1;
  size_t start = 0;
  for (size_t i = 0; i < doc.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(doc[i]);
    // 0x1A is the DOS end-of-file mark, where TYPE would stop showing the text.
    EXPECT_TRUE(c < 0x80 && c != 0x1A) << "line " << line;
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && doc[i - 1] == '\r') << "line " << line << " ends in LF alone";
      // The extra 1 takes off the CR: with 79 characters from offset 0 the LF is at 80, and 80 - 0
      // - 1 = 79 just passes.
      EXPECT_LE(i - start - 1, 79u) << "line " << line;
      start = i + 1;
      ++line;
    } else if (c == '\r') {
      EXPECT_TRUE(i + 1 < doc.size() && doc[i + 1] == '\n') << "line " << line;
    }
  }
}

// The two manuals cover the same ground: every file, setting and exit code.
TEST(Manuals, ManPageAndDosManualNameTheSameThings) {
  std::string page = ReadFileBytes(kDoc + "/tambriel.1");
  std::string doc = ReadFileBytes(kDoc + "/TAMBRIEL.DOC");
  for (const char* term :
       {"QUICKCFG.DAT", "FILECFG.DAT", "FILECFG.OLD", "FILECFG.TMP", "FILECFG.IDX",
        "TAMBRIEL.NUM", "FILECFG.LST", ".MNU", "MENUS.ERR", "TAMBRIEL.JNL", "TAMBRIEL.LCK",
        "TAMBRIEL.NEW", "QUICK", "TAMBRIEL_DRIVE_", "TAMBRIEL_NODES", "TAMBRIEL_CONTACT",
        "NO_COLOR", "TERM",
        "2, 3, 4, 5, 100, 101, 103, 106", "255", "Runtime error", "DOSBox", "CR LF"}) {
    EXPECT_NE(page.find(term), std::string::npos) << "tambriel.1 lacks " << term;
    EXPECT_NE(doc.find(term), std::string::npos) << "TAMBRIEL.DOC lacks " << term;
  }
}

// |text| with each run of spaces and line ends as one space, so that a
// phrase is found wherever the lines of a document wrap it.
std::string Flattened(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\r' || c == '\n';
    if (!blank) {
      out.push_back(c);
    } else if (out.empty() || out.back() != ' ') {
      out.push_back(' ');
    }
  }
  return out;
}

// What the documents tell the operator is what the tool does: it reads an
// edited FILECFG.IDX with CR LF or LF line ends (ImportEdits' cases), a
// run that reports no entry leaves an older MENUS.ERR (CompressBoard's),
// and the endings say what they say.
// None of them asks for the CR LF line ends to be kept in an edit.
TEST(Manuals, SayWhatTheToolAcceptsAndKeeps) {
  const struct {
    const char* file;
    const char* phrase;
  } kSays[] = {
      {"README.md", "reads it back with CR LF or LF ones"},
      {"doc/tambriel.1", "reads it back with CR LF or LF ones"},
      {"doc/tambriel.1", "FILECFG.IDX The name index to edit, written with CR LF line ends and "
                         "read back with CR LF or LF ones"},
      {"doc/TAMBRIEL.DOC", "reads it back with CR LF or LF ones"},
      {"doc/TAMBRIEL.DOC", "FILECFG.IDX The name index to edit, written with CR LF line ends "
                           "and read back with CR LF or LF ones"},
      {"README.md", "an older `MENUS.ERR` stays as it was"},
      // The endings, in the words the runs of operator_messages_test.cc
      // see on the screen and in the files.
      {"doc/tambriel.1", "An Edited FILECFG.IDX Was There: It Is Kept As FILECFG.BAK"},
      {"doc/TAMBRIEL.DOC", "An Edited FILECFG.IDX Was There: It Is Kept As FILECFG.BAK"},
      {"doc/tambriel.1", "FILECFG.IDX Names 152 Areas; TAMBRIEL.NUM Says 153"},
      {"doc/TAMBRIEL.DOC", "FILECFG.IDX Names 152 Areas; TAMBRIEL.NUM Says 153"},
      {"doc/tambriel.1", "Left As It Is (Its Reference Cannot Be Read), See MENUS.ERR"},
      {"doc/TAMBRIEL.DOC", "Left As It Is (Its Reference Cannot Be Read), See MENUS.ERR"},
      {"doc/tambriel.1", "Is Past The Last Record: It Names No Area"},
      {"doc/TAMBRIEL.DOC", "Is Past The Last Record: It Names No Area"},
      {"doc/tambriel.1", "Nothing More Has Been Changed"},
      {"doc/TAMBRIEL.DOC", "Nothing More Has Been Changed"},
      {"doc/tambriel.1", "is written whole on one line"},
      {"doc/TAMBRIEL.DOC", "is written whole on one line"},
      {"README.md", "each line whole however long"},
      {"README.md", "A `/C` that does not complete removes its `FILECFG.IDX` and `FILECFG.TMP`"},
      // A board of several nodes, in the words the runs of nodes_test.cc
      // see on the screen and in the report.  The man page writes its
      // hyphens as "\-".
      {"doc/tambriel.1", "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories"},
      {"doc/TAMBRIEL.DOC", "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories"},
      {"README.md", "The New FILECFG.DAT Is Also In The 3 Node Folders Of TAMBRIEL_NODES"},
      {"doc/tambriel.1", "The New FILECFG.DAT Is Also In The 3 Node Folders Of TAMBRIEL_NODES"},
      {"doc/TAMBRIEL.DOC", "The New FILECFG.DAT Is Also In The 3 Node Folders Of TAMBRIEL_NODES"},
      {"doc/tambriel.1", "The New FILECFG.DAT Is Also In The Node Folder Of TAMBRIEL_NODES"},
      {"doc/TAMBRIEL.DOC", "The New FILECFG.DAT Is Also In The Node Folder Of TAMBRIEL_NODES"},
      {"README.md", "FILECFG.DAT Replaced In Node Folder"},
      {"doc/tambriel.1", "FILECFG.DAT Replaced In Node Folder"},
      {"doc/TAMBRIEL.DOC", "FILECFG.DAT Replaced In Node Folder"},
      {"doc/tambriel.1", "Node Folder C:\\eNODE3: The Folder Is Not There"},
      {"doc/TAMBRIEL.DOC", "Node Folder C:\\NODE3: The Folder Is Not There"},
      {"doc/tambriel.1", "It Has No FILECFG.DAT"},
      {"doc/TAMBRIEL.DOC", "It Has No FILECFG.DAT"},
      {"README.md",
       "Its FILECFG.DAT Differs From The Board's: It Is Left As It Is, It May Hold An Edit"},
      {"doc/tambriel.1",
       "Its FILECFG.DAT Differs From The Board's: It Is Left As It Is, It May Hold An Edit"},
      {"doc/TAMBRIEL.DOC",
       "Its FILECFG.DAT Differs From The Board's: It Is Left As It Is, It May Hold An Edit"},
      {"doc/tambriel.1", "Its FILECFG.DAT Is Read\\-Only"},
      {"doc/TAMBRIEL.DOC", "Its FILECFG.DAT Is Read-Only"},
      {"doc/tambriel.1", "Its FILECFG.DAT Cannot Be Written"},
      {"doc/TAMBRIEL.DOC", "Its FILECFG.DAT Cannot Be Written"},
      {"doc/tambriel.1", "Its Folder May Not Be Written"},
      {"doc/TAMBRIEL.DOC", "Its Folder May Not Be Written"},
      {"doc/tambriel.1", "Its FILECFG.DAT Cannot Be Read: "},
      {"doc/TAMBRIEL.DOC", "Its FILECFG.DAT Cannot Be Read: "},
      {"README.md", "TAMBRIEL_NODES Is Not What It Was: "},
      {"doc/tambriel.1", "TAMBRIEL_NODES Is Not What It Was: "},
      {"doc/TAMBRIEL.DOC", "TAMBRIEL_NODES Is Not What It Was: "},
      {"doc/tambriel.1", "Is Not As The Rebuild Left It"},
      {"doc/TAMBRIEL.DOC", "Is Not As The Rebuild Left It"},
      // The Windows build, as tests/windows/same_as_linux_test.cc runs it:
      // the host's own drive letters, DOSBox's configuration in
      // %LOCALAPPDATA%, host paths in Windows form; and what a FAT disk
      // cannot keep.
      {"README.md", "no mount in DOSBox's configuration is the Windows drive of that letter"},
      {"doc/tambriel.1", "no mount in DOSBox's configuration is the Windows drive of that letter"},
      {"doc/TAMBRIEL.DOC",
       "no mount in DOSBox's configuration is the Windows drive of that letter"},
      {"README.md", "%LOCALAPPDATA%\\DOSBox\\dosbox-VERSION.conf"},
      {"doc/tambriel.1", "%LOCALAPPDATA%\\eDOSBox\\edosbox\\- VERSION .conf"},
      {"doc/TAMBRIEL.DOC", "%LOCALAPPDATA%\\DOSBox\\dosbox-VERSION.conf"},
      {"README.md", "Cannot Open C:\\BBS\\quickcfg.dat (C:\\DOSBOX\\C\\BBS): Path Not Found"},
      {"doc/tambriel.1",
       "Cannot Open C:\\eBBS\\equickcfg.dat (C:\\eDOSBOX\\eC\\eBBS): Path Not Found"},
      {"doc/TAMBRIEL.DOC",
       "Cannot Open C:\\BBS\\quickcfg.dat (C:\\DOSBOX\\C\\BBS): Path Not Found"},
      {"README.md", "ends with exit code 143"},
      {"doc/tambriel.1", "ends with exit status 143"},
      {"doc/TAMBRIEL.DOC", "ends with exit code 143"},
      {"README.md", "Keep a live board on NTFS"},
      {"doc/tambriel.1", "Keep a live board on NTFS"},
      {"doc/TAMBRIEL.DOC", "Keep a live board on NTFS"},
  };
  for (const auto& says : kSays) {
    EXPECT_NE(Flattened(ReadFileBytes(kTree + "/" + says.file)).find(says.phrase),
              std::string::npos)
        << says.file << " does not say: " << says.phrase;
  }
  // Every way a line would ask for the CR LF line ends to be kept, in
  // lower case.
  std::vector<std::string> demands;
  for (const char* ends : {"cr lf", "dos line ends"}) {
    for (const char* keep : {"keep ", "keep the ", "keep its "}) {
      demands.push_back(keep + std::string(ends));
    }
  }
  for (const char* close : {"", ")"}) {
    for (const char* mark : {";", ":", ","}) {
      demands.push_back(std::string("cr lf") + close + mark + " keep");
    }
  }
  for (const char* verb : {"have", "keep", "end with"}) {
    demands.push_back("must " + std::string(verb) + " cr lf");
  }
  for (const char* file : {"README.md", "doc/tambriel.1", "doc/TAMBRIEL.DOC"}) {
    std::string text = Flattened(ReadFileBytes(kTree + "/" + file));
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& demand : demands) {
      EXPECT_EQ(text.find(demand), std::string::npos) << file << ": " << demand;
    }
  }
}

// groff sets the man page without a warning (-ww: all of them, a line it
// cannot adjust among them) at its own line length and at those of
// narrower and wider terminals.
TEST(Manuals, ManPageSetsWithoutWarnings) {
  for (const char* width : {"", "-rLL=58n", "-rLL=98n", "-rLL=130n"}) {
    SCOPED_TRACE(width);
    ProcessOptions o;
    o.argv = {"sh", "-c",
              "command -v groff >/dev/null || exit 127; "
              "groff -ww -man -Tutf8 $1 \"$2\" 2>&1 >/dev/null",
              "sh", width, kDoc + "/tambriel.1"};
    ProcessResult r = RunProcess(o);
    if (r.exit_code == 127) GTEST_SKIP() << "no groff";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
  }
}

// The changelog names every switch the usage screen offers, as "(/X)".
TEST(Manuals, ChangelogNamesEverySwitchOfTheUsageScreen) {
  TempDir nowhere;
  ToolResult usage = RunTool({"--help"}, nowhere.path(), {});
  ASSERT_EQ(usage.exit_code, 0);
  const std::string changelog = ReadFileBytes(kTree + "/debian/changelog");
  // The lines "           /X To ...".
  std::vector<std::string> switches;
  for (size_t at = usage.screen.find('\n'); at != std::string::npos;
       at = usage.screen.find('\n', at + 1)) {
    const size_t start = usage.screen.find_first_not_of(' ', at + 1);
    if (start == at + 1 || start == std::string::npos) continue;
    const std::string rest = usage.screen.substr(start, 6);
    if (rest.size() == 6 && rest[0] == '/' && std::isupper(static_cast<unsigned char>(rest[1])) &&
        rest.substr(2) == " To ") {
      switches.push_back(rest.substr(0, 2));
    }
  }
  ASSERT_FALSE(switches.empty()) << usage.screen;
  for (const std::string& name : switches) {
    EXPECT_NE(changelog.find("(" + name + ")"), std::string::npos) << name;
  }
}

}  // namespace

#endif
