// tambriel.exe, the Windows build, run under Wine on a board on Wine's Z:
// drive, must do what the Linux build does on the same board: the same
// exit code, the same screen (its lines ended CR LF, its host paths in
// Windows form), and every file of the drive byte for byte the same after
// each run.  Both builds run in the same folder, one after the other, each
// on the drive as its own last run left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/traced_run.h"

namespace {

using Drive = std::vector<std::pair<std::string, std::string>>;

const std::string kExe = TAMBRIEL_WINDOWS_EXE;
const std::string kPrefix = TAMBRIEL_WINE_PREFIX;

// A host path as a program under Wine names it: on its Z: drive, which
// Wine maps to the root of the Linux file system.
std::string OnZ(const std::string& path) {
  std::string out = "Z:" + path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// The settings whose values are host paths, given to the Windows build in
// its own form; a list (TAMBRIEL_NODES) item by item.
std::string ForWindows(const std::string& entry) {
  const size_t eq = entry.find('=');
  const std::string name = entry.substr(0, eq);
  const bool host_path = name.rfind("TAMBRIEL_DRIVE_", 0) == 0 || name == "TAMBRIEL_NODES" ||
                         name == "TAMBRIEL_DOSBOX_CONF" || name == "LOCALAPPDATA";
  if (!host_path) return entry;
  std::string out = name + "=";
  const std::string value = entry.substr(eq + 1);
  size_t start = 0;
  for (;;) {
    const size_t end = value.find(';', start);
    const std::string item = value.substr(start, end == std::string::npos ? end : end - start);
    out += item.rfind('/', 0) == 0 ? OnZ(item) : item;
    if (end == std::string::npos) break;
    out += ';';
    start = end + 1;
  }
  return out;
}

// The screen of the Windows run with its lines ended as on Linux, and the
// drive's folder, and what follows it up to a blank, in Linux form again.
std::string AsOnLinux(std::string screen, const std::string& root) {
  for (size_t at = screen.find("\r\n"); at != std::string::npos; at = screen.find("\r\n", at)) {
    screen.erase(at, 1);
  }
  const std::string windows_root = OnZ(root);
  for (size_t at = screen.find(windows_root); at != std::string::npos;
       at = screen.find(windows_root, at)) {
    screen.replace(at, windows_root.size(), root);
    at += root.size();
    for (; at < screen.size() && screen[at] != ' ' && screen[at] != '\n' && screen[at] != ')';
         ++at) {
      if (screen[at] == '\\') screen[at] = '/';
    }
  }
  return screen;
}

std::vector<std::string> WineEnv(const std::string& prefix = kPrefix) {
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "HOME=" + kPrefix + "/..", "DISPLAY="};
}

// Where the Windows build must be tested (TAMBRIEL_REQUIRE_WINE, which
// scripts/test.sh sets), a missing build or Wine fails the test instead of
// skipping it.
#define SKIP_OR_FAIL(why)                                                        \
  do {                                                                         \
    if (const char* must = std::getenv("TAMBRIEL_REQUIRE_WINE"); must && *must) { \
      FAIL() << why;                                                           \
    }                                                                          \
    GTEST_SKIP() << why;                                                       \
  } while (0)

bool WineRuns() {
  static const bool runs = [] {
    ProcessOptions o;
    o.argv = {"wine", "cmd", "/c", "exit", "0"};
    o.env = WineEnv();
    return RunProcess(o).exit_code == 0;
  }();
  return runs;
}

ToolResult RunUnderWine(const Board& board, const std::vector<std::string>& args,
                        const std::vector<std::string>& tool_env,
                        const std::string& prefix = kPrefix) {
  ProcessOptions o;
  o.argv = {"wine", kExe};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = board.work();
  std::vector<std::string> env = WineEnv(prefix);
  env.insert(env.end(), tool_env.begin(), tool_env.end());
  o.env = env;
  // A Wine that lost the race to start its server, beside the other tests,
  // ends with 1 before the tool runs, which always says something: it is
  // started again (as tests/windows/tambriel-under-wine does).
  ProcessResult r = RunProcess(o);
  for (int again = 0; again < 2 && r.out.empty() && r.exit_code == 1; ++again) r = RunProcess(o);
  // A transcript on Windows ends its lines CR LF, every one of them.
  for (size_t at = r.out.find('\n'); at != std::string::npos; at = r.out.find('\n', at + 1)) {
    if (at == 0 || r.out[at - 1] != '\r') {
      ADD_FAILURE() << "a line of the transcript ends LF alone, at byte " << at << ":\n" << r.out;
      break;
    }
  }
  return ToolResult{r.exit_code, AsOnLinux(r.out, board.root()), r.signal};
}

// The drive's folder emptied and laid out as |drive| says.
void LayOut(const Board& board, const Drive& drive) {
  for (const auto& entry : std::filesystem::directory_iterator(board.root())) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(entry.path());
  }
  for (const char* folder : {"BBS/MENUS", "WORK"}) MakeDir(board.root() + "/" + folder);
  for (const auto& [path, bytes] : drive) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDir(board.root() + "/" + path.substr(0, slash));
    WriteFileBytes(board.root() + "/" + path, bytes);
  }
}

struct Step {
  std::vector<std::string> args;
  // Run on the drive before the step, as the operator edits between runs.
  std::function<void(const Board&)> edit;
};

// Each build's environment for a run on |board|: by default the board's
// own, in each host's form.
using EnvFor = std::function<std::vector<std::string>(const Board&)>;

struct Case {
  std::string name;
  std::function<void(Board&)> lay_out;
  std::vector<Step> steps;
  std::vector<std::string> settings;  // beside the drive and QUICK, for both
  EnvFor linux_env, windows_env;      // instead of the board's own
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The shipped sample board.
void SampleBoard(Board& b) {
  for (const auto& [path, bytes] : SnapshotTree(std::string(TAMBRIEL_SAMPLE_BOARD) + "/BBS")) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDir(b.board() + "/" + path.substr(0, slash));
    WriteFileBytes(b.board() + "/" + path, bytes);
  }
}

// References of every kind the rules know, across several menus.
void RichBoard(Board& b) {
  b.WriteQuickCfg();
  b.WriteFilecfg(BoardNames({{1, "Uploads"}, {3, "Games"}, {5, "Utilities"}, {8, "Graphics"},
                             {12, "Sound"}, {31, "Hex target"}, {77, "  Blanks  "}, {200, "Last"}}));
  b.WriteMenu("MAIN.MNU", {"Games /F=3", "/f=8", "/F=$1F", "/F=*", "/F=-1", "/F=+", "plain",
                           "/F=0", "/F=300", "/F=1", "/f=3 then /F=12"});
  b.WriteMenu("FILES.MNU", {"/F=12", "/F=x", "/F=", "/F=12x", "/F=2", "/F=77"});
  b.WriteMenu("lower.mnu", {"/F=200", "/f=31"});
  WriteFileBytes(b.menus() + "/TAIL.MNU", MenuFileBytes({"/F=3"}) + std::string(40, 'T'));
}

// Two nodes, C:\NODE1 and D:\NODE2 on a drive of its own.  (A node named
// by its host path is named in each host's own form, and the undo record
// and the report keep it as named: the bytes differ by that name.)
void WithNodes(Board& b) {
  RichBoard(b);
  for (const char* node : {"NODE1", "DRIVED/NODE2"}) {
    MakeDir(b.root() + "/" + node);
    WriteFileBytes(b.root() + "/" + node + "/FILECFG.DAT", b.Filecfg());
  }
}
const std::vector<std::string> kNodes = {"TAMBRIEL_NODES=C:\\NODE1;D:\\NODE2",
                                         "TAMBRIEL_DRIVE_D={C}/DRIVED"};

// The exported index with its lines in another order.
void ShuffleIndex(const Board& b) {
  const std::string index = ReadFileBytes(b.work() + "/FILECFG.IDX");
  std::vector<std::string> lines;
  for (size_t at = 0; at < index.size();) {
    size_t end = index.find("\r\n", at);
    if (end == std::string::npos) end = index.size();
    lines.push_back(index.substr(at, end - at));
    at = end + 2;
  }
  std::mt19937 random(11);
  std::shuffle(lines.begin(), lines.end(), random);
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  WriteFileBytes(b.work() + "/FILECFG.IDX", out);
}

// A compress of the Linux build killed in the middle of its commit: its
// journal is left for the next run of either build to put the board back.
void KilledLinuxCompress(Board& b) {
  RichBoard(b);
  const int write = OrdinalOfCall(b, {"/C"}, "pwrite64", "lower.mnu");
  ASSERT_GT(write, 0);
  const ToolResult killed = RunTraced(
      b, {"-e", "trace=pwrite64", "-e", "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(write)},
      {"/C"});
  ASSERT_EQ(killed.exit_code, 128 + 9);
  ASSERT_TRUE(FileExists(b.board() + "/TAMBRIEL.JNL"));
  // Its lock goes with it on either host.
  std::remove((b.board() + "/TAMBRIEL.LCK").c_str());
}

// The board on drive Z: by its own letter, as DOS itself would have it:
// QUICK and MenuPath name Z:, which the Windows build finds as the host's
// drive Z: and the Linux build as TAMBRIEL_DRIVE_Z=/.
void OnDriveZ(Board& b) {
  RichBoard(b);
  b.WriteQuickCfg(OnZ(b.menus()) + "\\");
}
std::vector<std::string> QuickOnZ(const Board& b) { return {"QUICK=" + OnZ(b.board())}; }

// Where a Windows program's %LOCALAPPDATA% is in a prefix of Wine's own
// (Wine sets it for the user, whatever the Linux environment says), in
// Linux form; "" when it cannot be told.
std::string LocalAppData(const std::string& prefix) {
  ProcessOptions o;
  o.argv = {"wine", "cmd", "/c", "echo", "%LOCALAPPDATA%"};
  o.env = WineEnv(prefix);
  std::string out = RunProcess(o).out;
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
  if (out.size() < 3 || out.compare(0, 3, "C:\\") != 0) return "";
  std::string path = prefix + "/drive_c/" + out.substr(3);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"SampleBoardListExportImportCompressUndo",
       SampleBoard,
       {{{"/L"}, nullptr},
        {{"/O"}, nullptr},
        {{"/I"}, ShuffleIndex},
        {{"/U"}, nullptr},
        {{"/C"}, nullptr},
        {{"/U"}, nullptr}},
       {},
       nullptr,
       nullptr},
      {"EveryKindOfReference", RichBoard, {{{"/C"}, nullptr}, {{"/U"}, nullptr}}, {}, nullptr,
       nullptr},
      {"NodeFolders",
       WithNodes,
       {{{"/L"}, nullptr}, {{"/C"}, nullptr}, {{"/U"}, nullptr}},
       kNodes,
       nullptr,
       nullptr},
      {"NodeCopyDiffers",
       [](Board& b) {
         WithNodes(b);
         WriteFileBytes(b.root() + "/DRIVED/NODE2/FILECFG.DAT", "edited");
       },
       {{{"/L"}, nullptr}, {{"/C"}, nullptr}},
       kNodes,
       nullptr,
       nullptr},
      {"NoFilecfg",
       [](Board& b) {
         RichBoard(b);
         std::remove((b.board() + "/FILECFG.DAT").c_str());
       },
       {{{"/L"}, nullptr}, {{"/C"}, nullptr}},
       {},
       nullptr,
       nullptr},
      {"UsageAndBadSwitch", RichBoard, {{{}, nullptr}, {{"/Q"}, nullptr}}, {}, nullptr, nullptr},
      {"JournalOfAKilledRun", KilledLinuxCompress, {{{"/O"}, nullptr}, {{"/C"}, nullptr}}, {},
       nullptr, nullptr},
      {"TheHostsOwnDriveLetter",
       OnDriveZ,
       {{{"/C"}, nullptr}, {{"/U"}, nullptr}},
       {},
       [](const Board& b) {
         std::vector<std::string> env = QuickOnZ(b);
         env.push_back("TAMBRIEL_DRIVE_Z=/");
         return env;
       },
       QuickOnZ},
  };
  return cases;
}

// Without TAMBRIEL_DRIVE_C the Windows build finds drive C: in DOSBox's
// configuration where DOSBox 0.74 keeps it on Windows: %LOCALAPPDATA%\DOSBox,
// the newest version's file.  The Linux build has TAMBRIEL_DRIVE_C.  In a
// prefix of its own, so that no other test finds the file.
TEST(WindowsDosboxConfiguration, MountsTheDriveFromLocalAppData) {
  if (!FileExists(kExe)) SKIP_OR_FAIL(kExe << " is not built");
  if (!WineRuns()) SKIP_OR_FAIL("Wine cannot run here (is wine64 installed?)");
  const std::string prefix = kPrefix + "-dosbox";
  const std::string local = LocalAppData(prefix);
  ASSERT_NE(local, "") << "no %LOCALAPPDATA% in " << prefix;
  MakeDir(local + "/DOSBox");
  Board board;
  RichBoard(board);
  WriteFileBytes(local + "/DOSBox/dosbox-0.74-3.conf",
                 "[autoexec]\r\nmount c " + OnZ(board.root()) + "\r\nc:\r\n");
  // An older version's file, which the newer one is read before.
  WriteFileBytes(local + "/DOSBox/dosbox-0.74.conf", "[autoexec]\r\nmount c Z:\\nothere\r\n");
  const Drive before = SnapshotTree(board.root());

  const ToolResult linux_run = board.Run({"/C"});
  const Drive on_linux = SnapshotTree(board.root());
  LayOut(board, before);
  const ToolResult windows_run = RunUnderWine(board, {"/C"}, {"QUICK=C:\\BBS"}, prefix);
  std::remove((local + "/DOSBox/dosbox-0.74-3.conf").c_str());
  std::remove((local + "/DOSBox/dosbox-0.74.conf").c_str());

  EXPECT_EQ(linux_run.exit_code, 0) << linux_run.screen;
  EXPECT_EQ(windows_run.exit_code, 0) << windows_run.screen;
  EXPECT_EQ(windows_run.screen, linux_run.screen);
  EXPECT_EQ(TreeDifferences(SnapshotTree(board.root()), on_linux), "");
}

// Windows takes a variable's name without regard to case: "set quick=..."
// in cmd.exe sets QUICK, and the Windows build runs as the Linux build
// does with QUICK.
TEST(WindowsSettings, NamesAreTakenWithoutRegardToCase) {
  if (!FileExists(kExe)) SKIP_OR_FAIL(kExe << " is not built");
  if (!WineRuns()) SKIP_OR_FAIL("Wine cannot run here (is wine64 installed?)");
  Board board;
  RichBoard(board);
  const Drive before = SnapshotTree(board.root());
  const ToolResult linux_run = board.Run({"/C"});
  const Drive on_linux = SnapshotTree(board.root());
  LayOut(board, before);
  const ToolResult windows_run = RunUnderWine(
      board, {"/C"}, {"tambriel_drive_c=" + OnZ(board.root()), "quick=C:\\BBS"});
  EXPECT_EQ(linux_run.exit_code, 0) << linux_run.screen;
  EXPECT_EQ(windows_run.exit_code, 0) << windows_run.screen;
  EXPECT_EQ(windows_run.screen, linux_run.screen);
  EXPECT_EQ(TreeDifferences(SnapshotTree(board.root()), on_linux), "");
}

class SameAsLinux : public testing::TestWithParam<Case> {};

TEST_P(SameAsLinux, EveryRunWritesTheSameBytes) {
  if (!FileExists(kExe)) {
    SKIP_OR_FAIL(kExe << " is not built: cmake -S . -B build-windows --toolchain "
                      << "cmake/mingw-w64.cmake && cmake --build build-windows");
  }
  if (!WineRuns()) SKIP_OR_FAIL("Wine cannot run here (is wine64 installed?)");
  const Case& c = GetParam();
  Board board;
  board.AlsoSet(c.settings);
  ASSERT_NO_FATAL_FAILURE(c.lay_out(board));
  Drive on_linux = SnapshotTree(board.root());
  Drive on_windows = on_linux;
  for (const Step& step : c.steps) {
    std::string run;
    for (const std::string& a : step.args) run += " " + a;
    SCOPED_TRACE("tambriel" + run);

    LayOut(board, on_linux);
    if (step.edit) step.edit(board);
    const ToolResult linux_run =
        RunTool(step.args, board.work(), c.linux_env ? c.linux_env(board) : board.Env());
    on_linux = SnapshotTree(board.root());

    LayOut(board, on_windows);
    if (step.edit) step.edit(board);
    std::vector<std::string> windows_env;
    if (c.windows_env) {
      windows_env = c.windows_env(board);
    } else {
      for (const std::string& e : board.Env()) windows_env.push_back(ForWindows(e));
    }
    const ToolResult windows_run = RunUnderWine(board, step.args, windows_env);
    on_windows = SnapshotTree(board.root());

    EXPECT_EQ(windows_run.exit_code, linux_run.exit_code);
    EXPECT_EQ(windows_run.screen, linux_run.screen);
    EXPECT_EQ(TreeDifferences(on_windows, on_linux), "") << "files that differ after the run";
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, SameAsLinux, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
