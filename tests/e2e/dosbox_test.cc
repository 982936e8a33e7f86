// Boards whose drives come from DOSBox's configuration, end to end: every
// switch does on a drive that only the configuration mounts what it does
// on one TAMBRIEL_DRIVE_C maps; which configuration file is read; the
// errors that name the file and its line and change nothing; the hint that
// says which line mounted the drive of a failing path; and DOSBox itself,
// started on the same configuration, seeing what the tool wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/rebuild_model.h"
#include "support/board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/screens.h"

namespace {

using namespace rebuild;

using Snapshot = std::vector<std::pair<std::string, std::string>>;
using Substitutions = std::vector<std::pair<std::string, std::string>>;

// Where DOSBox 0.74 as Debian ships it keeps its configuration, below HOME.
constexpr char kDebianConf[] = ".dosbox/dosbox-0.74-3.conf";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// |text| with each placeholder ("{C}", "{home}", ...) replaced.
std::string Fill(std::string text, const Substitutions& subs) {
  for (const auto& [from, to] : subs) text = ReplaceAll(std::move(text), from, to);
  return text;
}

std::vector<std::string> Fill(const std::vector<std::string>& lines, const Substitutions& subs) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Fill(line, subs));
  return out;
}

// Writes a file, making the folders on its way.
void WriteFileAt(const std::string& path, const std::string& bytes) {
  MakeDir(std::filesystem::path(path).parent_path().string());
  WriteFileBytes(path, bytes);
}

// A configuration whose [autoexec] mounts |folder| as drive C:.
std::string MountingConf(const std::string& folder) {
  return "[sdl]\noutput=surface\n\n[autoexec]\nmount c \"" + folder + "\"\n";
}

// What a run leaves: its exit code, its screen (the drive's folder read
// as "{C}", so that runs on two boards compare) and every file of the
// drive, byte for byte.
struct Outcome {
  int exit_code = -1;
  std::string screen;
  Snapshot drive;
};

Outcome RunOn(const Board& board, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  ToolResult r = RunTool(args, board.work(), env);
  return {r.exit_code, ReplaceAll(r.screen, board.root(), "{C}"), SnapshotTree(board.root())};
}

// Puts every file of the drive back as |snapshot| has it, and removes
// those it does not have.
void PutBack(const Board& board, const Snapshot& snapshot) {
  for (const auto& [path, bytes] : SnapshotTree(board.root())) {
    std::filesystem::remove(board.root() + "/" + path);
  }
  for (const auto& [path, bytes] : snapshot) WriteFileAt(board.root() + "/" + path, bytes);
}

void ExpectSameOutcome(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.exit_code, want.exit_code);
  EXPECT_EQ(got.screen, want.screen);
  EXPECT_EQ(TreeDifferences(got.drive, want.drive), "")
      << "first: the drive DOSBox's configuration mounts; second: the one TAMBRIEL_DRIVE_C maps";
}

// The environment of a run on a board that TAMBRIEL_DRIVE_C maps, with a
// HOME of its own that holds no DOSBox configuration.
std::vector<std::string> MappedEnv(const Board& board, const TempDir& empty_home,
                                   std::vector<std::string> extra = {}) {
  std::vector<std::string> env = {"HOME=" + empty_home.path(), "TAMBRIEL_DRIVE_C=" + board.root()};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A board with named areas among blank ones (names with CP437 letters and
// box characters among them) and menus that name areas in several ways.
const std::vector<std::pair<int, std::string>> kNamed = {{3, "Games"},
                                                         {9, "Spi\x84le f\x81r DOS"},
                                                         {57, "\xB0\xB1\xB2 Art \xB2\xB1\xB0"},
                                                         {120, "Sysop Only"},
                                                         {199, "Uploads"}};

// Every reference names a named area: nothing is reported, so MENUS.ERR
// and its contact line stay out of the picture.
const Menus kPlainMenus = {
    {"MAIN.MNU", {AreaRef(3), AreaRef(9, "Go ", " now"), Plain("Goodbye"), AreaRef(57)}},
    {"FILES.MNU", {AreaRef(120, "Files: "), AreaRef(199), AreaRef(57, "", "", "/F=", "$39")}}};

// As above, with an entry the renumbering cannot read and one that names
// a blank area: both reported in MENUS.ERR.
const Menus kReportingMenus = {
    {"MAIN.MNU", {AreaRef(3), AreaRef(9, "Go ", " now"), Plain("Goodbye"), AreaRef(57)}},
    {"FILES.MNU", {AreaRef(120, "Files: "), Unreadable("/F=12x"), AreaRef(4), AreaRef(199)}}};

void LayOut(Board& board, const Menus& menus = kReportingMenus,
            const std::vector<std::pair<int, std::string>>& named = kNamed) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames(named));
  WriteMenus(board.menus(), menus);
}

// Another board, nothing like the first, for a configuration that must
// not be the one read.
void LayOutDecoy(Board& board) {
  LayOut(board, {{"MAIN.MNU", {AreaRef(2), AreaRef(150)}}},
         {{2, "Decoy Two"}, {150, "Decoy Hundred Fifty"}});
}

Snapshot AsSnapshot(const Tree& tree) { return {tree.begin(), tree.end()}; }

// The index after the operator's edit: its lines the other way round.
void ReverseIndex(const Board& board) {
  const std::string path = board.work() + "/FILECFG.IDX";
  const std::string index = ReadFileBytes(path);
  std::vector<std::string> lines;
  for (size_t at = 0; at < index.size();) {
    const size_t end = index.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "an index line without its CR LF";
    lines.push_back(index.substr(at, end - at + 2));
    at = end + 2;
  }
  ASSERT_GT(lines.size(), 1u);
  std::reverse(lines.begin(), lines.end());
  std::string reversed;
  for (const std::string& line : lines) reversed += line;
  WriteFileBytes(path, reversed);
}

// ------------------------------------------------- the drive from DOSBox

// The operator's whole round on a board set up only in DOSBox's
// configuration, each run against the same run on a twin board that
// TAMBRIEL_DRIVE_C maps: the listing, the export, the import of an edited
// index, the compress and its undo.
TEST(DosboxBoard, EverySwitchDoesWhatItDoesOnAMappedDrive) {
  Board mounted;
  Board mapped;
  LayOut(mounted);
  LayOut(mapped);
  TempDir home;
  TempDir empty_home;
  WriteFileAt(home.Sub(kDebianConf), MountingConf(mounted.root()));
  const Snapshot home_before = SnapshotTree(home.path());
  std::vector<std::string> mounted_env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
  for (const std::string& e : RunEnv()) mounted_env.push_back(e);
  std::vector<std::string> mapped_env = MappedEnv(mapped, empty_home, {"QUICK=C:\\BBS"});
  for (const std::string& e : RunEnv()) mapped_env.push_back(e);

  const std::vector<std::string> steps = {"/L", "/O", "edit", "/I", "/C", "/U"};
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    if (step == "edit") {
      ASSERT_NO_FATAL_FAILURE(ReverseIndex(mounted));
      ASSERT_NO_FATAL_FAILURE(ReverseIndex(mapped));
      continue;
    }
    const Outcome want = RunOn(mapped, {step}, mapped_env);
    ASSERT_EQ(want.exit_code, 0) << want.screen;
    ExpectSameOutcome(RunOn(mounted, {step}, mounted_env), want);
  }
  EXPECT_EQ(TreeDifferences(SnapshotTree(home.path()), home_before), "");
}

// The undo record names the board's files by their DOS paths: a rebuild
// made with the drive set up one way is undone with it set up the other.
TEST(DosboxBoard, ARebuildIsUndoneWhicheverWayTheDriveIsSetUp) {
  for (bool dosbox_first : {true, false}) {
    SCOPED_TRACE(dosbox_first ? "/C through DOSBox, /U mapped" : "/C mapped, /U through DOSBox");
    Board board;
    Board twin;
    LayOut(board);
    LayOut(twin);
    TempDir home;
    TempDir empty_home;
    WriteFileAt(home.Sub(kDebianConf), MountingConf(board.root()));
    auto board_env = [&](bool dosbox) {
      std::vector<std::string> env =
          dosbox ? std::vector<std::string>{"HOME=" + home.path(), "QUICK=C:\\BBS"}
                 : MappedEnv(board, empty_home, {"QUICK=C:\\BBS"});
      for (const std::string& e : RunEnv()) env.push_back(e);
      return env;
    };
    std::vector<std::string> twin_env = MappedEnv(twin, empty_home, {"QUICK=C:\\BBS"});
    for (const std::string& e : RunEnv()) twin_env.push_back(e);

    for (const char* sw : {"/C", "/U"}) {
      SCOPED_TRACE(sw);
      const Outcome want = RunOn(twin, {sw}, twin_env);
      ASSERT_EQ(want.exit_code, 0) << want.screen;
      ExpectSameOutcome(RunOn(board, {sw}, board_env(dosbox_first == (sw[1] == 'C'))), want);
    }
  }
}

// The README's way: in the work folder, QUICK='C:\BBS' tambriel /C with
// nothing else set up but the HOME whose DOSBox mounts the board.  The
// drive is what the model of a compress says, and what the same command
// leaves on a mapped twin.
TEST(DosboxBoard, TheReadmeCommandCompressesABoardOnlyDosboxMounts) {
  Board board;
  Board twin;
  LayOut(board, kPlainMenus);
  LayOut(twin, kPlainMenus);
  TempDir home;
  TempDir empty_home;
  WriteFileAt(home.Sub(kDebianConf), MountingConf(board.root()));
  const Tree before = TreeOf(board);

  const Outcome got = RunOn(board, {"/C"}, {"HOME=" + home.path(), "QUICK=C:\\BBS"});

  const Tree exported = Exported(before, true);
  const Expected want =
      Rebuilt(exported, NamedAreas(Records(exported.at("BBS/FILECFG.DAT"))), kPlainMenus, true);
  EXPECT_EQ(got.exit_code, 0);
  EXPECT_EQ(got.screen, want.screen);
  EXPECT_EQ(TreeDifferences(AsSnapshot(TreeOf(board)), AsSnapshot(want.tree)), "");
  ExpectSameOutcome(got, RunOn(twin, {"/C"}, MappedEnv(twin, empty_home, {"QUICK=C:\\BBS"})));
}

// The mount line as operators write it, each read to the folder DOSBox
// mounts.  Folders reached through links in HOME stand for a drive kept
// at a path with spaces or below HOME.
struct MountFormCase {
  std::string label;
  std::string conf;  // {C}: the drive's folder; {home}: HOME
};
void PrintTo(const MountFormCase& c, std::ostream* os) { *os << c.label; }

class DosboxMountForm : public testing::TestWithParam<MountFormCase> {};

TEST_P(DosboxMountForm, CompressesTheBoardTheLineMounts) {
  Board board;
  Board twin;
  LayOut(board);
  LayOut(twin);
  TempDir home;
  TempDir empty_home;
  MakeDir(home.Sub("Dos Games"));
  std::filesystem::create_directory_symlink(board.root(), home.Sub("Dos Games/c"));
  MakeDir(home.Sub("dosbox"));
  std::filesystem::create_directory_symlink(board.root(), home.Sub("dosbox/c"));
  WriteFileAt(home.Sub(kDebianConf),
              Fill(GetParam().conf, {{"{C}", board.root()}, {"{home}", home.path()}}));
  std::vector<std::string> env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
  for (const std::string& e : RunEnv()) env.push_back(e);
  std::vector<std::string> twin_env = MappedEnv(twin, empty_home, {"QUICK=C:\\BBS"});
  for (const std::string& e : RunEnv()) twin_env.push_back(e);

  const Outcome want = RunOn(twin, {"/C"}, twin_env);
  ASSERT_EQ(want.exit_code, 0) << want.screen;
  ExpectSameOutcome(RunOn(board, {"/C"}, env), want);
}

INSTANTIATE_TEST_SUITE_P(
    DosboxMountForms, DosboxMountForm,
    testing::Values(
        MountFormCase{"QuotedFolderWithSpaces", "[autoexec]\nmount c \"{home}/Dos Games/c\"\n"},
        MountFormCase{"FolderBelowTilde", "[autoexec]\nmount c ~/dosbox/c\n"},
        MountFormCase{"OptionsAfterTheFolder",
                      "[autoexec]\nMOUNT C: \"{C}\" -label BBS -freesize 200\n"},
        // CR LF lines, other sections and commands; DOSBox refuses the
        // second mount of C:, so the first one counts.
        MountFormCase{"FirstOfTwoMountsCounts",
                      "# settings\r\n[sdl]\r\noutput=surface\r\n[autoexec]\r\n@echo off\r\n"
                      "rem mount c \"{home}\"\r\n@z:\\mount.com c \"{C}\"\r\n"
                      "mount c \"{home}\"\r\nc:\r\ncd \\work\r\n"},
        MountFormCase{"MountedAgainAfterAnUnmount",
                      "[autoexec]\nmount c \"{home}\"\nmount -u c\nmount c \"{C}\"\n"}),
    [](const testing::TestParamInfo<MountFormCase>& c) { return c.param.label; });

// ------------------------------------------------- which file is read

// A configuration file that mounts drive C:, and which board it mounts.
struct ConfFile {
  std::string where;  // {home}/... or {work}/... (the current folder)
  char mounts;        // 'A': the board the run is in; 'B': the other one
};

struct ChoiceCase {
  std::string label;
  std::vector<ConfFile> files;
  std::vector<std::string> env;  // besides HOME and QUICK; {home}, {A} (its drive folder)
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }

class DosboxConfigChoice : public testing::TestWithParam<ChoiceCase> {};

// The run in board A's work folder changes board A, exactly as a mapped
// twin's run changes the twin, and leaves board B, which the files that
// must not count mount, byte for byte as it was.
TEST_P(DosboxConfigChoice, TheFileThatCountsMountsTheBoardTheRunChanges) {
  const ChoiceCase& c = GetParam();
  Board a;
  Board b;
  Board twin;
  LayOut(a);
  LayOut(twin);
  LayOutDecoy(b);
  TempDir home;
  TempDir empty_home;
  // The files in A's work folder, by their path on the drive, which the
  // twin's drive does not have.
  std::map<std::string, std::string> on_a;
  for (const ConfFile& f : c.files) {
    const std::string text = MountingConf(f.mounts == 'A' ? a.root() : b.root());
    WriteFileAt(Fill(f.where, {{"{home}", home.path()}, {"{work}", a.work()}}), text);
    if (f.where.starts_with("{work}")) on_a[Fill(f.where, {{"{work}", "WORK"}})] = text;
  }
  const Snapshot b_before = SnapshotTree(b.root());
  std::vector<std::string> env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
  for (const std::string& e : Fill(c.env, {{"{home}", home.path()}, {"{A}", a.root()}})) {
    env.push_back(e);
  }

  const Outcome want = RunOn(twin, {"/C"}, MappedEnv(twin, empty_home, {"QUICK=C:\\BBS"}));
  ASSERT_EQ(want.exit_code, 0) << want.screen;
  Outcome got = RunOn(a, {"/C"}, env);
  for (const auto& [path, text] : on_a) {
    auto it = std::find_if(got.drive.begin(), got.drive.end(),
                           [&](const auto& file) { return file.first == path; });
    ASSERT_NE(it, got.drive.end()) << path;
    EXPECT_TRUE(it->second == text) << path << " was changed";
    got.drive.erase(it);
  }
  ExpectSameOutcome(got, want);
  EXPECT_EQ(TreeDifferences(SnapshotTree(b.root()), b_before), "")
      << "the board a file that must not count mounts was changed";
}

const char kXdgStaging[] = "{home}/xdg/dosbox/dosbox-staging.conf";
const char kStaging[] = "{home}/.config/dosbox/dosbox-staging.conf";
const char kFlatpak[] =
    "{home}/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf";
const char kDosboxX[] = "{home}/.config/dosbox-x/dosbox-x.conf";

INSTANTIATE_TEST_SUITE_P(
    DosboxConfigFiles, DosboxConfigChoice,
    testing::Values(
        ChoiceCase{"NamedFileOverEveryDefault",
                   {{"{home}/boards/a.conf", 'A'},
                    {"{home}/.dosbox/dosbox-0.74-3.conf", 'B'},
                    {kStaging, 'B'},
                    {kDosboxX, 'B'}},
                   {"TAMBRIEL_DOSBOX_CONF={home}/boards/a.conf"}},
        ChoiceCase{"NamedFileFromTheCurrentFolder",
                   {{"{work}/dosbox.conf", 'A'}, {"{home}/.dosbox/dosbox-0.74-3.conf", 'B'}},
                   {"TAMBRIEL_DOSBOX_CONF=dosbox.conf"}},
        ChoiceCase{"DriveVariableOverTheFile",
                   {{"{home}/.dosbox/dosbox-0.74-3.conf", 'B'}, {"{home}/named.conf", 'B'}},
                   {"TAMBRIEL_DRIVE_C={A}", "TAMBRIEL_DOSBOX_CONF={home}/named.conf"}},
        // Of DOSBox 0.74's files the highest version, number by number;
        // ~/.dosbox before every other default.
        ChoiceCase{"HighestDosbox074VersionFirst",
                   {{"{home}/.dosbox/dosbox-0.74-10.conf", 'A'},
                    {"{home}/.dosbox/dosbox-0.74-3.conf", 'B'},
                    {"{home}/.dosbox/dosbox-0.74.conf", 'B'},
                    {kStaging, 'B'},
                    {kFlatpak, 'B'},
                    {kDosboxX, 'B'}},
                   {}},
        ChoiceCase{"StagingUnderXdgConfigHome",
                   {{kXdgStaging, 'A'}, {kStaging, 'B'}, {kFlatpak, 'B'}, {kDosboxX, 'B'}},
                   {"XDG_CONFIG_HOME={home}/xdg"}},
        ChoiceCase{
            "StagingUnderDotConfig", {{kStaging, 'A'}, {kFlatpak, 'B'}, {kDosboxX, 'B'}}, {}},
        // A relative XDG_CONFIG_HOME is no setting: ~/.config is read.
        ChoiceCase{"RelativeXdgConfigHomeIsPassedOver",
                   {{"{work}/xdg/dosbox/dosbox-staging.conf", 'B'}, {kStaging, 'A'}},
                   {"XDG_CONFIG_HOME=xdg"}},
        ChoiceCase{"StagingFromFlatpak", {{kFlatpak, 'A'}, {kDosboxX, 'B'}}, {}},
        ChoiceCase{"DosboxXVersionedOverUnversioned",
                   {{"{home}/.config/dosbox-x/dosbox-x-2024.03.01.conf", 'A'},
                    {"{home}/.config/dosbox-x/dosbox-x-0.83.25.conf", 'B'},
                    {kDosboxX, 'B'}},
                   {}},
        ChoiceCase{"DosboxXUnversioned", {{kDosboxX, 'A'}}, {}}),
    [](const testing::TestParamInfo<ChoiceCase>& c) { return c.param.label; });

// ------------------------------------------------- errors

// The screen of a run that failed with the run-time error |error| after
// |lines|, the location masked.
std::string FailureScreen(const std::vector<std::string>& lines, int error) {
  std::string out;
  for (const std::string& line : lines) out += WrappedRows(line);
  return out + RuntimeErrorText(error);
}

struct ErrorCase {
  std::string label;
  std::string conf;              // ~/.dosbox/dosbox-0.74-3.conf; "" for none.  {C}, {home}
  std::vector<std::string> env;  // besides HOME and QUICK; {home}
  int error;
  std::vector<std::string> lines;  // before the report; {C}, {home}, {conf}
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class DosboxConfigError : public testing::TestWithParam<ErrorCase> {};

// A configuration that gives drive C: no usable folder ends every run that
// needs the drive before it changes anything, with the line that says why
// and where; with TAMBRIEL_DRIVE_C set the same configuration is of no
// account, and the run is the one a board without DOSBox gets.
TEST_P(DosboxConfigError, NamesTheFileAndLineAndChangesNothing) {
  const ErrorCase& c = GetParam();
  Board board;
  LayOut(board);
  TempDir home;
  const std::string conf = home.Sub(kDebianConf);
  const Substitutions subs = {{"{C}", board.root()}, {"{home}", home.path()}, {"{conf}", conf}};
  if (!c.conf.empty()) WriteFileAt(conf, Fill(c.conf, subs));
  const Snapshot before = SnapshotTree(board.root());
  const Snapshot home_before = SnapshotTree(home.path());
  std::vector<std::string> env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
  for (const std::string& e : Fill(c.env, subs)) env.push_back(e);

  for (const char* sw : {"/L", "/C"}) {
    SCOPED_TRACE(sw);
    ToolResult r = RunTool({sw}, board.work(), env);
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(MaskLocation(r.screen), FailureScreen(Fill(c.lines, subs), c.error));
    EXPECT_EQ(TreeDifferences(SnapshotTree(board.root()), before), "");
  }
  EXPECT_EQ(TreeDifferences(SnapshotTree(home.path()), home_before), "");

  Board twin;
  LayOut(twin);
  TempDir empty_home;
  env.push_back("TAMBRIEL_DRIVE_C=" + board.root());
  const Outcome want = RunOn(twin, {"/C"}, MappedEnv(twin, empty_home, {"QUICK=C:\\BBS"}));
  ASSERT_EQ(want.exit_code, 0) << want.screen;
  ExpectSameOutcome(RunOn(board, {"/C"}, env), want);
}

const char kCannotOpen[] = "Cannot Open C:\\BBS\\quickcfg.dat: Path Not Found";

INSTANTIATE_TEST_SUITE_P(
    DosboxConfigErrors, DosboxConfigError,
    testing::Values(
        ErrorCase{"CdRom",
                  "[autoexec]\nmount c \"{C}\" -t cdrom\n",
                  {},
                  3,
                  {kCannotOpen, "Drive C: Is A CD-ROM In {conf} Line 2: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{
            "FloppyAfterOtherSections",
            "# the board\n[sdl]\noutput=surface\n\n[mixer]\nnosound=true\n[autoexec]\n"
            "@echo off\nmount c \"{C}\" -t floppy\n",
            {},
            3,
            {kCannotOpen, "Drive C: Is A Floppy Drive In {conf} Line 9: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{"ImageMount",
                  "[autoexec]\nimgmount c \"{home}/c.img\" -t hdd\n",
                  {},
                  3,
                  {kCannotOpen,
                   "Drive C: Is Mounted From An Image In {conf} Line 2: Set TAMBRIEL_DRIVE_C"}},
        // DOSBox takes it from the folder it was started in, which the
        // tool cannot know.
        ErrorCase{"RelativeFolder",
                  "[autoexec]\nmount c dosbox/c\n",
                  {},
                  3,
                  {kCannotOpen,
                   "Drive C: dosbox/c Is A Relative Path In {conf} Line 2: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{
            "FolderNotThere",
            "[autoexec]\nmount c \"{C}/GONE\"\n",
            {},
            3,
            {kCannotOpen, "Drive C: {C}/GONE Is Not There In {conf} Line 2: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{"OnlyAnotherDriveMounted",
                  "[autoexec]\nmount d \"{C}\"\n",
                  {},
                  3,
                  {kCannotOpen,
                   "Drive C: Has No Folder: Set TAMBRIEL_DRIVE_C To The Folder That Holds Drive "
                   "C:"}},
        // A file that is named is never passed over for a default one,
        // here one that would mount the board.
        ErrorCase{"NamedFileNotThere",
                  "[autoexec]\nmount c \"{C}\"\n",
                  {"TAMBRIEL_DOSBOX_CONF={home}/missing.conf"},
                  3,
                  {kCannotOpen,
                   "Drive C: Has No Folder, And TAMBRIEL_DOSBOX_CONF Names A File That Is Not "
                   "There: {home}/missing.conf: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{"NamedFolder",
                  "[autoexec]\nmount c \"{C}\"\n",
                  {"TAMBRIEL_DOSBOX_CONF={home}"},
                  3,
                  {kCannotOpen,
                   "Drive C: Has No Folder, And TAMBRIEL_DOSBOX_CONF Names Something That Is Not "
                   "A File: {home}: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{"NamedWithAQuotedTilde",
                  "[autoexec]\nmount c \"{C}\"\n",
                  {"TAMBRIEL_DOSBOX_CONF=~/.dosbox/dosbox-0.74-3.conf"},
                  3,
                  {kCannotOpen,
                   "Drive C: Has No Folder, And TAMBRIEL_DOSBOX_CONF Starts With A ~ The Shell "
                   "Did Not Expand: Give The Whole Path: Set TAMBRIEL_DRIVE_C"}},
        ErrorCase{"TooLarge",
                  "[autoexec]\nmount c \"{C}\"\n#" + std::string(1 << 20, '-') + "\n",
                  {},
                  3,
                  {kCannotOpen,
                   "Drive C: Has No Folder, And DOSBox's Configuration {conf} Cannot Be Read: It "
                   "Is Too Large: Set TAMBRIEL_DRIVE_C"}}),
    [](const testing::TestParamInfo<ErrorCase>& c) { return c.param.label; });

// A drive the configuration names but cannot be used, or a configuration
// that cannot be read, is an error only for a run that needs the drive.
struct UnneededCase {
  std::string label;
  std::string conf;              // ~/.dosbox/dosbox-0.74-3.conf; "" for none.  {C}, {home}
  std::vector<std::string> env;  // besides HOME; {C}, {home}
  std::string menu_path;         // QUICKCFG.DAT's; {C}
};
void PrintTo(const UnneededCase& c, std::ostream* os) { *os << c.label; }

class DosboxUnneededDrive : public testing::TestWithParam<UnneededCase> {};

// A board that names its menus by host path has that path, and what
// follows from it, in its undo record: the run to compare with is made on
// the same board, put back as it was between the two.
TEST_P(DosboxUnneededDrive, RunsAsIfItWereNotThere) {
  const UnneededCase& c = GetParam();
  Board board;
  TempDir home;
  TempDir empty_home;
  LayOut(board);
  const Substitutions subs = {{"{C}", board.root()}, {"{home}", home.path()}};
  board.WriteQuickCfg(Fill(c.menu_path, subs));
  if (!c.conf.empty()) WriteFileAt(home.Sub(kDebianConf), Fill(c.conf, subs));
  std::vector<std::string> env = {"HOME=" + home.path()};
  for (const std::string& e : Fill(c.env, subs)) env.push_back(e);
  // The same settings without DOSBox, drive C: mapped.
  std::vector<std::string> mapped_env;
  for (const std::string& e : Fill(c.env, subs)) {
    if (!e.starts_with("TAMBRIEL_DOSBOX_CONF=")) mapped_env.push_back(e);
  }
  const Snapshot before = SnapshotTree(board.root());

  const Outcome want = RunOn(board, {"/C"}, MappedEnv(board, empty_home, mapped_env));
  ASSERT_EQ(want.exit_code, 0) << want.screen;
  PutBack(board, before);
  ASSERT_EQ(TreeDifferences(SnapshotTree(board.root()), before), "");
  ExpectSameOutcome(RunOn(board, {"/C"}, env), want);
}

INSTANTIATE_TEST_SUITE_P(
    DosboxUnneededDrives, DosboxUnneededDrive,
    testing::Values(
        UnneededCase{"OtherDrivesUnusable",
                     "[autoexec]\nmount c \"{C}\"\nimgmount d \"{home}/d.img\"\n"
                     "mount e \"{home}\" -t cdrom\nmount f relative/f\nmount g \"{C}/GONE\"\n",
                     {"QUICK=C:\\BBS"},
                     "C:\\BBS\\MENUS\\"},
        UnneededCase{"DriveCUnusableAndOnlyHostPaths",
                     "[autoexec]\nmount c relative/c\n",
                     {"QUICK={C}/BBS"},
                     "{C}/BBS/MENUS/"},
        UnneededCase{"NamedFileNotThereAndOnlyHostPaths",
                     "",
                     {"TAMBRIEL_DOSBOX_CONF={home}/missing.conf", "QUICK={C}/BBS"},
                     "{C}/BBS/MENUS/"}),
    [](const testing::TestParamInfo<UnneededCase>& c) { return c.param.label; });

// ------------------------------------------------- the hint line

struct HintCase {
  std::string label;
  std::function<void(Board&)> spoil;
  std::string conf_at;           // where the configuration is: {home}/...
  std::vector<std::string> env;  // besides HOME; {home}
  int error;
  std::vector<std::string> lines;  // {C}, {conf}
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.label; }

class DosboxMountHint : public testing::TestWithParam<HintCase> {};

// A run that fails on a path of a drive the configuration mounted ends
// with a line naming the drive's folder, the file and the line of the
// mount, after what failed; nothing is changed.
TEST_P(DosboxMountHint, NamesTheLineThatMountedTheDrive) {
  const HintCase& c = GetParam();
  Board board;
  LayOut(board);
  c.spoil(board);
  TempDir home;
  const std::string conf = Fill(c.conf_at, {{"{home}", home.path()}});
  // The mount on line 7, options after its folder.
  WriteFileAt(conf, "# DOSBox 0.74\n[sdl]\noutput=surface\n\n[autoexec]\n@echo off\nmount c \"" +
                        board.root() + "\" -label BBS\nc:\n");
  const Substitutions subs = {{"{C}", board.root()}, {"{home}", home.path()}, {"{conf}", conf}};
  const Snapshot before = SnapshotTree(board.root());
  std::vector<std::string> env = {"HOME=" + home.path()};
  for (const std::string& e : Fill(c.env, subs)) env.push_back(e);

  for (const char* sw : {"/L", "/C"}) {
    SCOPED_TRACE(sw);
    ToolResult r = RunTool({sw}, board.work(), env);
    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(MaskLocation(r.screen), FailureScreen(Fill(c.lines, subs), c.error));
    EXPECT_EQ(TreeDifferences(SnapshotTree(board.root()), before), "");
  }
}

void RemoveQuickCfg(Board& b) { std::filesystem::remove(b.board() + "/QUICKCFG.DAT"); }

const char kHint[] = "Drive C: Is {C}, As {conf} Line 7 Mounts It";

INSTANTIATE_TEST_SUITE_P(
    DosboxMountHints, DosboxMountHint,
    testing::Values(
        HintCase{
            "QuickCfgMissing",
            RemoveQuickCfg,
            "{home}/.dosbox/dosbox-0.74-3.conf",
            {"QUICK=C:\\BBS"},
            2,
            {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/quickcfg.dat): File Not Found", kHint}},
        // Found where the drive leads: its folder does not explain it.
        HintCase{"QuickCfgIsAFolder",
                 [](Board& b) {
                   RemoveQuickCfg(b);
                   MakeDir(b.board() + "/QUICKCFG.DAT");
                 },
                 "{home}/.config/dosbox-x/dosbox-x.conf",
                 {"QUICK=C:\\BBS"},
                 5,
                 {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/QUICKCFG.DAT): Access Denied",
                  "It Is A Folder, Not A File"}},
        // QUICK forgotten: the board is looked for at the drive's root,
        // whatever mapped the drive, and the mount is named too.
        HintCase{"QuickForgotten",
                 [](Board&) {},
                 "{home}/.dosbox/dosbox-0.74-3.conf",
                 {},
                 2,
                 {"Cannot Open \\quickcfg.dat ({C}/quickcfg.dat): File Not Found",
                  "QUICK Is Not Set: The Board Is Looked For At The Root Of The Current Drive",
                  kHint}},
        HintCase{"QuickInLowerCase",
                 [](Board&) {},
                 "{home}/.dosbox/dosbox-0.74-3.conf",
                 {"quick=C:\\BBS"},
                 2,
                 {"Cannot Open \\quickcfg.dat ({C}/quickcfg.dat): File Not Found",
                  "QUICK Must Be Named In Upper Case: The Board Is Looked For At The Drive's Root",
                  kHint}},
        HintCase{"BoardFolderNotThere",
                 [](Board&) {},
                 "{home}/.dosbox/dosbox-0.74-3.conf",
                 {"QUICK=C:\\NOBBS"},
                 3,
                 {"Cannot Open C:\\NOBBS\\quickcfg.dat ({C}/NOBBS): Path Not Found", kHint}},
        HintCase{
            "NamedFileAndQuickCfgMissing",
            RemoveQuickCfg,
            "{home}/boards/quick.conf",
            {"TAMBRIEL_DOSBOX_CONF={home}/boards/quick.conf", "QUICK=C:\\BBS"},
            2,
            {"Cannot Open C:\\BBS\\quickcfg.dat ({C}/BBS/quickcfg.dat): File Not Found", kHint}}),
    [](const testing::TestParamInfo<HintCase>& c) { return c.param.label; });

// Failures the drive's folder does not explain get no line of the mount:
// a count file missing or holding no number (in the start folder, found
// there whatever the drive), two menu names that differ only in case.
TEST(DosboxMountHint, IsNotAddedToFailuresItDoesNotExplain) {
  struct Case {
    const char* label;
    const char* sw;
    void (*spoil)(Board&);
    int error;
  };
  const Case cases[] = {
      {"CountFileMissing", "/I", [](Board& b) { ::unlink((b.work() + "/TAMBRIEL.NUM").c_str()); },
       2},
      {"CountFileNotANumber", "/I",
       [](Board& b) { WriteFileBytes(b.work() + "/TAMBRIEL.NUM", "many\r\n"); }, 106},
      {"MenuNamesDifferingInCase", "/C",
       [](Board& b) { WriteFileBytes(b.menus() + "/main.mnu", MenuFileBytes({"/F=2"})); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    LayOut(board, {{"MAIN.MNU", {AreaRef(2)}}});
    TempDir home;
    WriteFileAt(home.path() + "/.dosbox/dosbox-0.74-3.conf",
                "[autoexec]\nmount c \"" + board.root() + "\"\nc:\n");
    const std::vector<std::string> env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
    if (std::string(c.sw) == "/I") {
      ASSERT_EQ(RunTool({"/O"}, board.work(), env).exit_code, 0);
    }
    c.spoil(board);

    const ToolResult r = RunTool({c.sw}, board.work(), env);

    EXPECT_EQ(r.exit_code, c.error);
    EXPECT_EQ(r.screen.find("Mounts It"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("\nNothing Has Been Changed\nRuntime error"), std::string::npos)
        << r.screen;
  }
}

// ------------------------------------------------- DOSBox itself

constexpr char kDosbox[] = "/usr/bin/dosbox";
constexpr int kDosboxTimeoutSeconds = 30;

struct DosboxRun {
  int exit_code = -1;
  std::string out;
  std::chrono::milliseconds took{0};
};

// Runs DOSBox headless on |conf|, with HOME |home| and nothing else, ended
// after kDosboxTimeoutSeconds if it has not ended by itself.
DosboxRun RunDosbox(const std::string& conf, const std::string& home) {
  ProcessOptions o;
  o.argv = {"timeout", "-k", "5", std::to_string(kDosboxTimeoutSeconds), kDosbox, "-conf", conf};
  o.cwd = home;
  o.env =
      std::vector<std::string>{"HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  o.keep_stderr = true;
  const auto start = std::chrono::steady_clock::now();
  ProcessResult r = RunProcess(o);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return {r.exit_code, r.out, took};
}

// What DOSBox needs to run with no display and no sound, and to end when
// its autoexec is done.
std::string HeadlessConf(const std::string& autoexec) {
  return "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\n" + autoexec + "exit\n";
}

// Why DOSBox cannot be run here, or "" when it can: it must start
// headless, mount a folder and write a file there.
std::string DosboxUnavailable() {
  static const std::string why = [] {
    if (!FileExists(kDosbox)) return std::string(kDosbox) + " is not installed";
    TempDir probe;
    const std::string conf = probe.Sub("probe.conf");
    WriteFileBytes(conf,
                   HeadlessConf("mount c \"" + probe.path() + "\"\necho ok> c:\\probe.txt\n"));
    const DosboxRun r = RunDosbox(conf, probe.path());
    if (r.exit_code != 0 || !FileExists(probe.Sub("PROBE.TXT"))) {
      return std::string(kDosbox) + " does not run headless here (exit code " +
             std::to_string(r.exit_code) + "):\n" + r.out;
    }
    return std::string();
  }();
  return why;
}

// The file of |folder| whose name is |name| but for letter case; "" if none.
std::string FileNamedIgnoringCase(const std::string& folder, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const std::string& n : ListNames(folder)) {
    if (lower(n) == lower(name)) return folder + "/" + n;
  }
  return "";
}

// A size as DOSBox 0.74's DIR shows it (country 1): thousands set off by
// commas.
std::string WithCommas(uintmax_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string PaddedRight(const std::string& s, size_t width) {
  return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}
std::string PaddedLeft(const std::string& s, size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// Whether |text| has the shape of |pattern|: '9' stands for a digit, '_'
// for a blank or a digit, anything else for itself.
bool HasShape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9'   ? !digit
        : pattern[i] == '_' ? !(digit || text[i] == ' ')
                            : text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// An entry's line of DOSBox 0.74's DIR: the name in 8 columns, the
// extension in 3, three columns on the size right-aligned in 16 (or
// "<DIR>" left-aligned), then the date and the time the host gives it.
bool IsDirLine(const std::string& row, const std::string& name, const std::string& size) {
  const size_t dot = name.find('.');
  const std::string head = PaddedRight(name.substr(0, dot), 8) + " " +
                           PaddedRight(dot == std::string::npos ? "" : name.substr(dot + 1), 3) +
                           "   " +
                           (size == "<DIR>" ? PaddedRight(size, 16) : PaddedLeft(size, 16)) + " ";
  return row.starts_with(head) &&
         HasShape(std::string_view(row).substr(head.size()), "99-99-9999 _9:99\r");
}

// One configuration for the tool and for DOSBox: the tool compresses and
// lists the board DOSBox mounts; DOSBox, started on the same file, lists
// C:\BBS and types the listing into files of its own.  DIR shows the
// tool's files under their DOS names with the sizes the tool wrote, and
// nothing else; TYPE copies a file byte for byte up to a Ctrl-Z (0x1A),
// which the listing does not hold, so it gives back the listing exactly,
// CR LF ends and CP437 letters and all.
TEST(DosboxItself, SeesTheFilesTheToolWroteOnTheDriveItMounts) {
  if (const std::string why = DosboxUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Board board;
  LayOut(board);
  TempDir home;
  const std::string conf = home.Sub(kDebianConf);
  WriteFileAt(conf, HeadlessConf("mount c \"" + board.root() +
                                 "\"\n"
                                 "dir c:\\bbs > c:\\work\\dir.txt\n"
                                 "type c:\\work\\filecfg.lst > c:\\work\\typed.txt\n"));
  std::vector<std::string> env = {"HOME=" + home.path(), "QUICK=C:\\BBS"};
  for (const std::string& e : RunEnv()) env.push_back(e);
  for (const char* sw : {"/C", "/L"}) {
    ToolResult r = RunTool({sw}, board.work(), env);
    ASSERT_EQ(r.exit_code, 0) << sw << "\n" << r.screen;
  }
  const std::vector<std::string> files = {"FILECFG.DAT", "FILECFG.OLD", "QUICKCFG.DAT",
                                          "TAMBRIEL.UND"};
  ASSERT_EQ(ListNames(board.board()),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.OLD", "MENUS", "QUICKCFG.DAT",
                                      "TAMBRIEL.UND"}));
  const std::string listing = board.WorkFile("FILECFG.LST");
  ASSERT_EQ(listing.find('\x1A'), std::string::npos);
  ASSERT_NE(listing.find("Spi\x84le f\x81r DOS\r\n"), std::string::npos);

  const DosboxRun run = RunDosbox(conf, home.path());
  ASSERT_NE(run.exit_code, 124) << "DOSBox did not end within " << kDosboxTimeoutSeconds << " s";
  ASSERT_EQ(run.exit_code, 0) << run.out;
  RecordProperty("dosbox_milliseconds", static_cast<int>(run.took.count()));

  const std::string dir_file = FileNamedIgnoringCase(board.work(), "DIR.TXT");
  ASSERT_NE(dir_file, "") << "DOSBox wrote no DIR.TXT:\n" << run.out;
  const std::vector<std::string> rows = TranscriptRows(ReadFileBytes(dir_file));
  uintmax_t total = 0;
  for (const std::string& name : files) {
    const uintmax_t size = std::filesystem::file_size(board.board() + "/" + name);
    total += size;
    EXPECT_EQ(std::count_if(
                  rows.begin(), rows.end(),
                  [&](const std::string& row) { return IsDirLine(row, name, WithCommas(size)); }),
              1)
        << name << " of " << size << " bytes in DIR's listing:\n"
        << ReadFileBytes(dir_file);
  }
  // Nothing else: no lock, journal or scratch file left for DOS to see.
  const std::string count = PaddedLeft(std::to_string(files.size()), 5) + " File(s) " +
                            PaddedLeft(WithCommas(total), 17) + " Bytes.\r";
  EXPECT_EQ(std::count(rows.begin(), rows.end(), count), 1) << "no line \"" << count << "\" in:\n"
                                                            << ReadFileBytes(dir_file);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& row) { return IsDirLine(row, "MENUS", "<DIR>"); }),
            1)
      << ReadFileBytes(dir_file);

  const std::string typed_file = FileNamedIgnoringCase(board.work(), "TYPED.TXT");
  ASSERT_NE(typed_file, "") << "DOSBox wrote no TYPED.TXT:\n" << run.out;
  const std::string typed = ReadFileBytes(typed_file);
  EXPECT_TRUE(typed == listing)
      << "TYPE gave " << typed.size() << " bytes for the " << listing.size()
      << " of FILECFG.LST; they first differ at byte "
      << (std::mismatch(typed.begin(), typed.end(), listing.begin(), listing.end()).first -
          typed.begin());
}

// Of two mounted drives one inside the other, a failure on the inner one
// names the inner drive and its own mount line.
TEST(DosboxMountHintNested, NamesTheInnermostDrive) {
  Board board;
  LayOut(board);
  RemoveQuickCfg(board);
  TempDir home;
  const std::string conf = home.path() + "/.dosbox/dosbox-0.74-3.conf";
  WriteFileAt(conf, "[autoexec]\nmount c \"" + board.root() + "\"\nmount d \"" + board.board() +
                        "\"\n");
  ToolResult r = RunTool({"/L"}, board.work(), {"HOME=" + home.path(), "QUICK=D:\\"});
  EXPECT_EQ(r.exit_code, 2) << r.screen;
  EXPECT_NE(r.screen.find("\nDrive D: Is " + board.board() + ", As " + conf +
                          " Line 3 Mounts It\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("Drive C:"), std::string::npos) << r.screen;
}

}  // namespace
