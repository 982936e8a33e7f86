// tambriel.exe, the Windows build, run under Wine on a board on Wine's Z:
// drive, must do what the Linux build does on a copy of the same board:
// the same exit code, the same screen (its lines ended CR LF, its host
// paths in Windows form), and every file of the drive byte for byte the
// same after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/process.h"

namespace {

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
                         name == "TAMBRIEL_DOSBOX_CONF";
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

bool WineRuns() {
  static const bool runs = [] {
    ProcessOptions o;
    o.argv = {"wine", "cmd", "/c", "exit", "0"};
    o.env = std::vector<std::string>{"WINEPREFIX=" + kPrefix, "WINEDEBUG=-all",
                                     "HOME=" + kPrefix + "/..", "DISPLAY="};
    return RunProcess(o).exit_code == 0;
  }();
  return runs;
}

ToolResult RunUnderWine(const Board& board, const std::vector<std::string>& args,
                        const std::vector<std::string>& extra) {
  ProcessOptions o;
  o.argv = {"wine", kExe};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = board.work();
  std::vector<std::string> env = {"WINEPREFIX=" + kPrefix, "WINEDEBUG=-all",
                                  "HOME=" + kPrefix + "/..", "DISPLAY="};
  for (const std::string& e : board.Env(extra)) env.push_back(ForWindows(e));
  o.env = env;
  const ProcessResult r = RunProcess(o);
  return ToolResult{r.exit_code, AsOnLinux(r.out, board.root()), r.signal};
}

std::vector<std::pair<std::string, std::string>> DriveOf(const Board& board) {
  return SnapshotTree(board.root());
}

struct Step {
  std::vector<std::string> args;
  // Run on each board before the step, as the operator edits between runs.
  std::function<void(const Board&)> edit;
};

struct Case {
  std::string name;
  std::function<void(Board&)> lay_out;
  std::vector<Step> steps;
  std::vector<std::string> env;  // beside the drive and QUICK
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

void WithNodes(Board& b) {
  RichBoard(b);
  for (const char* node : {"NODE1", "NODE2"}) {
    MakeDir(b.root() + "/" + node);
    WriteFileBytes(b.root() + "/" + node + "/FILECFG.DAT", b.Filecfg());
  }
}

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

std::vector<Case> Cases() {
  return {
      {"SampleBoardListExportImportCompressUndo",
       SampleBoard,
       {{{"/L"}, nullptr},
        {{"/O"}, nullptr},
        {{"/I"}, ShuffleIndex},
        {{"/U"}, nullptr},
        {{"/C"}, nullptr},
        {{"/U"}, nullptr}},
       {}},
      {"EveryKindOfReference", RichBoard, {{{"/C"}, nullptr}, {{"/U"}, nullptr}}, {}},
      {"NodeFolders",
       WithNodes,
       {{{"/L"}, nullptr}, {{"/C"}, nullptr}, {{"/U"}, nullptr}},
       {"TAMBRIEL_NODES=C:\\NODE1;{C}/NODE2"}},
      {"NodeCopyDiffers",
       [](Board& b) {
         WithNodes(b);
         WriteFileBytes(b.root() + "/NODE2/FILECFG.DAT", "edited");
       },
       {{{"/C"}, nullptr}},
       {"TAMBRIEL_NODES=C:\\NODE1;C:\\NODE2"}},
      {"NoFilecfg",
       [](Board& b) {
         RichBoard(b);
         std::remove((b.board() + "/FILECFG.DAT").c_str());
       },
       {{{"/L"}, nullptr}, {{"/C"}, nullptr}},
       {}},
      {"UsageAndBadSwitch", RichBoard, {{{}, nullptr}, {{"/Q"}, nullptr}}, {}},
  };
}

class SameAsLinux : public testing::TestWithParam<Case> {};

TEST_P(SameAsLinux, EveryRunWritesTheSameBytes) {
  if (!FileExists(kExe)) {
    GTEST_SKIP() << kExe << " is not built: cmake -S . -B build-windows --toolchain "
                 << "cmake/mingw-w64.cmake && cmake --build build-windows";
  }
  if (!WineRuns()) GTEST_SKIP() << "Wine cannot run here (is wine64 installed?)";
  const Case& c = GetParam();
  Board linux_board, windows_board;
  linux_board.AlsoSet(c.env);
  windows_board.AlsoSet(c.env);
  c.lay_out(linux_board);
  c.lay_out(windows_board);
  for (const Step& step : c.steps) {
    std::string run;
    for (const std::string& a : step.args) run += " " + a;
    SCOPED_TRACE("tambriel" + run);
    if (step.edit) {
      step.edit(linux_board);
      step.edit(windows_board);
    }
    const ToolResult on_linux = linux_board.Run(step.args);
    const ToolResult on_windows = RunUnderWine(windows_board, step.args, {});
    EXPECT_EQ(on_windows.exit_code, on_linux.exit_code);
    // The drive's folder differs between the two: each screen names its own.
    std::string linux_screen = on_linux.screen;
    for (size_t at = linux_screen.find(linux_board.root()); at != std::string::npos;
         at = linux_screen.find(linux_board.root(), at)) {
      linux_screen.replace(at, linux_board.root().size(), windows_board.root());
    }
    EXPECT_EQ(on_windows.screen, linux_screen);
    const std::string differences = TreeDifferences(DriveOf(windows_board), DriveOf(linux_board));
    EXPECT_EQ(differences, "") << "files that differ after the run";
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, SameAsLinux, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
