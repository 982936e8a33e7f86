// The tool on a real terminal: a tmux pane of 80 by 25, read back with
// its colours.  The pane is kept alive by the wrapper script after the
// tool has ended (tmux's own remain-on-exit scrolls the pane and drops
// the cursor flag when it marks the pane dead), so what is read is what
// the tool left.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/pane.h"
#include "support/screens.h"
#include "support/process.h"

namespace {

const std::vector<std::string> kUsageRows = TranscriptRows(kUsageScreen);

// Whether |row| is "Runtime error NNN at XXXX:XXXX." with |number| for NNN
// and upper-case hexadecimal digits for the X.
bool IsRuntimeErrorRow(const std::string& row, const std::string& number) {
  const std::string lead = "Runtime error " + number + " at ";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  if (row.size() != lead.size() + 10 || row.compare(0, lead.size(), lead) != 0 ||
      row.back() != '.') {
    return false;
  }
  std::string_view where = std::string_view(row).substr(lead.size(), 9);
  return where.find_first_not_of(kHex) == 4 && where[4] == ':' &&
         where.find_first_not_of(kHex, 5) == std::string_view::npos;
}

// The screen as the tool should leave it: |rows| from the top, then blank
// rows down to the bottom.
std::vector<std::string> Screen(std::vector<std::string> rows) {
  rows.resize(kRows);
  return rows;
}

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    board_.WriteQuickCfg();
    board_.WriteFilecfg(BoardNames({{1, "Games"}, {2, "Utilities"}}));
  }

  std::unique_ptr<Pane> Start(const std::vector<std::string>& args,
                              const std::vector<std::string>& extra_env = {},
                              const std::vector<std::string>& wrapper = {},
                              const std::string& before = "") {
    std::vector<std::string> command = wrapper;
    command.push_back(LinuxToolBinary());
    command.insert(command.end(), args.begin(), args.end());
    auto pane = std::make_unique<Pane>(board_.work(), board_.Env(extra_env), command, before);
    EXPECT_TRUE(pane->started());
    return pane;
  }

  Board board_;
};

TEST_F(TerminalTest, UsageScreenShowsTheBannerInBrightWhiteAndGivesTheCursorBack) {
  auto pane = Start({"/X"});
  ASSERT_EQ(pane->WaitForExit(), 0);
  EXPECT_EQ(pane->Display("#{pane_width}x#{pane_height}"), "80x25");

  EXPECT_EQ(pane->PlainRows(), Screen(kUsageRows));
  std::vector<std::string> rows = pane->Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  // White (PC colour 15) is the bright half of the terminal's colours; the
  // usage text after it is light grey (PC 7).
  EXPECT_EQ(rows[1], "\x1b[97mTambriel V 1.00");
  EXPECT_EQ(rows[3], "\x1b[37mTAMBRIEL Needs Command Line Switches To Run");
  EXPECT_TRUE(pane->CursorVisible());
  // Below the last row's line break, the empty row that ends the screen.
  EXPECT_EQ(pane->Display("#{cursor_x},#{cursor_y}"), "0," + std::to_string(kUsageRows.size() + 1));
  EXPECT_EQ(pane->Display("#{window_bell_flag}"), "1");
}

TEST_F(TerminalTest, ListShowsTheProgressBarGlyph) {
  auto pane = Start({"/L"});
  ASSERT_EQ(pane->WaitForExit(), 0);
  EXPECT_EQ(pane->PlainRows(), Screen({"", "Tambriel V 1.00", "", "▬ Reading  : FILECFG.DAT",
                                       "▬ Writing  : FILECFG.LST", "",
                                       "The contents Of FILECFG.DAT Are Now In FILECFG.LST",
                                       "This Can Be Viewed With Your Favorite Text Editor"}));
  EXPECT_TRUE(pane->CursorVisible());
}

// The report is written where the cursor was, on a screen that was never
// cleared, in the terminal's own colours.
TEST_F(TerminalTest, RuntimeErrorLeavesTheScreenAndGivesTheCursorBack) {
  ::unlink((board_.board() + "/QUICKCFG.DAT").c_str());
  auto pane = Start({"/X"}, {}, {}, "echo 'shell output before the run'\n");
  ASSERT_EQ(pane->WaitForExit(), 2);
  std::vector<std::string> rows = pane->Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(rows[0], "shell output before the run");
  // What failed, on rows of its own (the host path makes it wrap), then
  // the report.
  EXPECT_TRUE(rows[1].starts_with("Cannot Open C:\\BBS\\quickcfg.dat (")) << rows[1];
  size_t report = 2;
  while (report < rows.size() && !IsRuntimeErrorRow(rows[report], "002")) ++report;
  ASSERT_LT(report, rows.size()) << "no run-time error row";
  EXPECT_EQ(pane->PlainRows(), Screen(std::vector<std::string>(rows.begin(), rows.begin() + report + 1)));
  EXPECT_TRUE(pane->CursorVisible());
}

// Without colours the layout stays.
TEST_F(TerminalTest, NoColorKeepsTheLayoutWithoutColours) {
  auto pane = Start({"/X"}, {"NO_COLOR=1"});
  ASSERT_EQ(pane->WaitForExit(), 0);
  EXPECT_EQ(pane->Rows(), Screen(kUsageRows));
  EXPECT_TRUE(pane->CursorVisible());
}

// A terminal that can't take control sequences gets the plain transcript.
TEST_F(TerminalTest, DumbOrUnnamedTerminalGetsThePlainTranscript) {
  for (const char* term : {"TERM=dumb", "TERM="}) {
    SCOPED_TRACE(term);
    auto pane = Start({"/X"}, {term});
    ASSERT_EQ(pane->WaitForExit(), 0);
    EXPECT_EQ(pane->Rows(), Screen(kUsageRows));
    EXPECT_TRUE(pane->CursorVisible());
  }
}

class TerminalTracedTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    if (IsSkipped()) return;
    if (!StraceCanTrace()) GTEST_SKIP() << "strace can't trace here (missing, or no ptrace)";
  }
};

// The first pause of a usage run is the beep after the banner.
std::vector<std::string> AtTheBeep(const std::string& action) {
  return {"strace", "-o", "/dev/null", "-e", "trace=clock_nanosleep",
          "-e", "inject=clock_nanosleep:" + action + ":when=1"};
}

// What the terminal is told, in order, as far as the beeps go: the cursor
// hidden and shown, the bell and the pause after it, the clearing of the
// screen and the title.
std::vector<std::string> BeepEvents(const std::string& trace) {
  std::vector<std::string> events;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("clock_nanosleep(")) {
      events.push_back(line.find("tv_sec=0, tv_nsec=120000000") != std::string::npos ? "pause"
                                                                                     : line);
    } else if (line.starts_with("write(1, \"\\7\"")) {
      events.push_back("bell");
    } else if (line.find("\\33[?25l") != std::string::npos) {
      events.push_back("hide");
    } else if (line.find("\\33[?25h") != std::string::npos) {
      events.push_back("show");
    } else if (line.find("\\33[2J") != std::string::npos) {
      events.push_back("clear");
    } else if (line.find("Tambriel V 1.00") != std::string::npos) {
      events.push_back("title");
    }
  }
  return events;
}

// Without a parameter the tool beeps before it clears the screen and again
// after the banner; a wrong switch beeps once, after the banner.  Each beep
// holds the tool for 120 ms, as the PC speaker's warble did.
TEST_F(TerminalTracedTest, BeepsBeforeTheClearingOnlyWithoutAParameter) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  for (const Case& c :
       {Case{{}, {"hide", "bell", "pause", "clear", "title", "bell", "pause", "show"}},
        Case{{"/X"}, {"hide", "clear", "title", "bell", "pause", "show"}}}) {
    SCOPED_TRACE(c.args.empty() ? "no parameter" : c.args[0]);
    TempDir scratch;
    const std::string trace = scratch.Sub("trace");
    auto pane = Start(c.args, {}, {"strace", "-o", trace, "-e", "trace=write,clock_nanosleep"});
    ASSERT_EQ(pane->WaitForExit(), 0);
    EXPECT_EQ(pane->PlainRows(), Screen(kUsageRows));
    EXPECT_EQ(BeepEvents(ReadFileBytes(trace)), c.events);
  }
}

// Held at the beep for long enough to look at the pane, and type into it,
// while the tool runs.
const std::vector<std::string> kHeldAtTheBeep = AtTheBeep("delay_enter=3000000");

TEST_F(TerminalTracedTest, CursorIsHiddenWhileTheToolRuns) {
  auto pane = Start({"/X"}, {}, kHeldAtTheBeep);
  ASSERT_TRUE(pane->WaitForRow(1, "Tambriel V 1.00"));
  EXPECT_FALSE(pane->CursorVisible());
  ASSERT_EQ(pane->WaitForExit(), 0);
  EXPECT_TRUE(pane->CursorVisible());
}

// Keys typed while the tool runs are kept for the shell, not drawn into
// the screen; once the tool has ended the terminal echoes them again.
TEST_F(TerminalTracedTest, KeysTypedDuringTheRunAreNotDrawn) {
  auto pane = Start({"/X"}, {}, kHeldAtTheBeep);
  ASSERT_TRUE(pane->WaitForRow(1, "Tambriel V 1.00"));
  pane->SendKeys("typed during the run", true);
  pane->SendKeys("Enter");
  ASSERT_EQ(pane->WaitForExit(), 0);
  EXPECT_EQ(pane->PlainRows(), Screen(kUsageRows));

  pane->SendKeys("typed after the run", true);
  EXPECT_TRUE(pane->WaitForRow(kUsageRows.size() + 1, "typed after the run"));
}

// Ctrl-C from the keyboard: the terminal itself would show "^C" as well,
// before the tool's own.
TEST_F(TerminalTracedTest, CtrlCFromTheKeyboardShowsOneCaret) {
  // The shell that waits for the tool must outlive the Ctrl-C; it catches
  // the signal rather than ignoring it, since the tool would inherit that.
  auto pane = Start({"/X"}, {}, kHeldAtTheBeep, "trap : INT\n");
  ASSERT_TRUE(pane->WaitForRow(1, "Tambriel V 1.00"));
  pane->SendKeys("C-c");
  ASSERT_EQ(pane->WaitForExit(), 255);
  EXPECT_EQ(pane->PlainRows(), Screen({"", "Tambriel V 1.00", "", "^C"}));
  EXPECT_TRUE(pane->CursorVisible());
  pane->SendKeys("typed after the run", true);
  EXPECT_TRUE(pane->WaitForRow(4, "typed after the run"));
}

TEST_F(TerminalTracedTest, CtrlCShowsTheCaretAndGivesTheCursorBack) {
  auto pane = Start({"/X"}, {}, AtTheBeep("signal=SIGINT"));
  ASSERT_EQ(pane->WaitForExit(), 255);
  EXPECT_EQ(pane->PlainRows(), Screen({"", "Tambriel V 1.00", "", "^C"}));
  EXPECT_EQ(pane->Display("#{cursor_x},#{cursor_y}"), "0,4");
  EXPECT_TRUE(pane->CursorVisible());
}

TEST_F(TerminalTracedTest, TerminationSignalsGiveTheCursorBackBeforeTheyEndTheTool) {
  for (auto [name, number] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(name);
    auto pane = Start({"/X"}, {}, AtTheBeep(std::string("signal=") + name));
    ASSERT_EQ(pane->WaitForExit(), 128 + number);
    EXPECT_EQ(pane->PlainRows(), Screen({"", "Tambriel V 1.00", ""}));
    EXPECT_TRUE(pane->CursorVisible());
    // The terminal echoes again.
    pane->SendKeys("typed after the run", true);
    EXPECT_TRUE(pane->WaitForRow(3, "typed after the run"));
  }
}

}  // namespace
