// tambriel.exe on a console: Wine gives a program started from a terminal
// a Windows console drawn on that terminal, so the Windows build's screen
// (virtual-terminal sequences, UTF-8 glyphs, colours, the cursor) is read
// back from a tmux pane as the Linux build's is, and must be the same.
// Wine draws its console's buffer onto the terminal anew, and breaks a row
// that a program writes in several pieces after a move of the cursor (the
// progress lines of /O and /C), which a Windows console does not: those
// runs are compared as files and transcripts in same_as_linux_test.cc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/pane.h"

namespace {

const std::string kExe = TAMBRIEL_WINDOWS_EXE;
const std::string kPrefix = TAMBRIEL_WINE_PREFIX;

std::string OnZ(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

void SampleBoard(const Board& b) {
  for (const auto& [path, bytes] : SnapshotTree(std::string(TAMBRIEL_SAMPLE_BOARD) + "/BBS")) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDir(b.board() + "/" + path.substr(0, slash));
    WriteFileBytes(b.board() + "/" + path, bytes);
  }
}

struct Shown {
  int exit_status = -1;
  std::vector<std::string> rows;
  bool cursor_visible = false;
};

Shown Watch(const Pane& pane) {
  Shown s;
  s.exit_status = pane.WaitForExit();
  s.rows = pane.Rows();
  s.cursor_visible = pane.CursorVisible();
  return s;
}

class WindowsConsole : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WindowsConsole, ShowsTheScreenTheLinuxBuildShows) {
  const bool must = std::getenv("TAMBRIEL_REQUIRE_WINE") != nullptr;
  if (!FileExists(kExe) || !HaveTmux()) {
    if (must) FAIL() << kExe << " or tmux is missing";
    GTEST_SKIP() << kExe << " is not built, or tmux is not installed";
  }
  const std::vector<std::string>& args = GetParam();
  Board linux_board, windows_board;
  SampleBoard(linux_board);
  SampleBoard(windows_board);

  std::vector<std::string> linux_command = {TAMBRIEL_BINARY};
  linux_command.insert(linux_command.end(), args.begin(), args.end());
  Pane on_linux(linux_board.work(), linux_board.Env(), linux_command);
  ASSERT_TRUE(on_linux.started());
  const Shown linux_shown = Watch(on_linux);

  std::vector<std::string> windows_command = {"wine", kExe};
  windows_command.insert(windows_command.end(), args.begin(), args.end());
  Pane on_windows(windows_board.work(),
                  {"WINEPREFIX=" + kPrefix, "WINEDEBUG=-all", "HOME=" + kPrefix + "/..",
                   "DISPLAY=", "LANG=C.UTF-8", "TAMBRIEL_DRIVE_C=" + OnZ(windows_board.root()),
                   "QUICK=C:\\BBS"},
                  windows_command);
  ASSERT_TRUE(on_windows.started());
  const Shown windows_shown = Watch(on_windows);

  ASSERT_NE(linux_shown.exit_status, -1);
  EXPECT_EQ(windows_shown.exit_status, linux_shown.exit_status);
  EXPECT_EQ(windows_shown.rows, linux_shown.rows);
  EXPECT_EQ(windows_shown.cursor_visible, linux_shown.cursor_visible);
  EXPECT_EQ(TreeDifferences(SnapshotTree(windows_board.root()), SnapshotTree(linux_board.root())),
            "");
}

// Ctrl-C typed on the console reaches the run through its console control
// handler: the run ends with 255 and "^C" (Wine's terminal echoes one of
// its own before it), and the board is as it was or, when the key came too
// late to stop the commit, as the run makes it.
TEST(WindowsConsoleCtrlC, EndsTheRunAndLeavesTheBoardWhole) {
  const bool must = std::getenv("TAMBRIEL_REQUIRE_WINE") != nullptr;
  if (!FileExists(kExe) || !HaveTmux()) {
    if (must) FAIL() << kExe << " or tmux is missing";
    GTEST_SKIP() << kExe << " is not built, or tmux is not installed";
  }
  Board board;
  SampleBoard(board);
  // Enough menus that the run is still reading them when the key comes.
  // (Names built by append: GCC 12 takes "M" + a temporary string at -O3
  // for an overlapping copy.)
  std::vector<std::string> entries;
  for (int i = 0; i < 100; ++i) entries.push_back(std::string("Go /F=").append(std::to_string(3 + i % 40)));
  for (int m = 0; m < 1500; ++m) {
    board.WriteMenu(std::string("M").append(std::to_string(m)).append(".MNU"), entries);
  }
  const auto before = SnapshotTree(board.root());
  Board copy;
  for (const auto& [path, bytes] : before) {
    MakeDir(copy.root() + "/" + path.substr(0, path.find_last_of('/')));
    WriteFileBytes(copy.root() + "/" + path, bytes);
  }
  ASSERT_EQ(copy.Run({"/C"}).exit_code, 0);
  const auto rebuilt = SnapshotTree(copy.root());

  Pane pane(board.work(),
            {"WINEPREFIX=" + kPrefix, "WINEDEBUG=-all", "HOME=" + kPrefix + "/..", "DISPLAY=",
             "LANG=C.UTF-8", "TAMBRIEL_DRIVE_C=" + OnZ(board.root()), "QUICK=C:\\BBS"},
            {"wine", kExe, "/C"},
            // The shell that waits for the run must outlive the Ctrl-C; it
            // catches the signal rather than ignoring it, which Wine would
            // inherit.
            "trap : INT\n");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForRow(3, "\u25AC Re-Creating :  FILECFG.DAT")) << "the run did not start";
  pane.SendKeys("C-c");
  const int status = pane.WaitForExit();
  const auto after = SnapshotTree(board.root());

  if (status == 0) {
    EXPECT_EQ(TreeDifferences(after, rebuilt), "") << "ended with 0, yet not rebuilt";
    return;
  }
  EXPECT_EQ(status, 255);
  std::string screen;
  for (const std::string& row : pane.PlainRows()) screen += row + "\n";
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
  // The export half's copy of the board file from before, FILECFG.OLD, may
  // stay, as on Linux.
  auto without_backup = after;
  std::erase_if(without_backup, [&](const auto& file) {
    return file.first == "BBS/FILECFG.OLD" && file.second == ReadFileBytes(copy.root() + "/BBS/FILECFG.OLD");
  });
  const bool as_before = TreeDifferences(without_backup, before).empty();
  const bool as_rebuilt = TreeDifferences(after, rebuilt).empty();
  EXPECT_TRUE(as_before || as_rebuilt) << "neither as before nor rebuilt:\n"
                                       << TreeDifferences(after, before);
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowsConsole,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"/L"},
                                         std::vector<std::string>{"/Q"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& p) {
                           return p.param.empty() ? std::string("Usage")
                                                  : std::string(1, p.param[0][1]);
                         });

}  // namespace
