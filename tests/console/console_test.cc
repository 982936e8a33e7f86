/*
 * Checks how DetectConsole fills in ConsoleOptions, and how a Console treats a pending interrupt,
 * repeated beeped lines and notices. The detection tests pass a made-up environment together with
 * a pseudo-terminal or a pipe. The interrupt tests run one table of operations against a pending
 * signal that lives outside any Console, so their fixture clears it around each test. Output is
 * judged on the in-memory screen and, where a pipe is attached, on the captured text.
 */
#include "console/console.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "dos/environment.h"
#include "dos/interrupt.h"
#include "support/interrupts.h"
#include "pipe_capture.h"
#include "row_text.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

// An absent optional leaves the variable out, while an empty string adds an entry such as "TERM=",
// so tests can tell unset from set but empty.
Environment EnvWith(std::optional<std::string> term, std::optional<std::string> no_colour) {
  Environment env;
  env.entries.push_back("PATH=/bin");
  if (term) env.entries.push_back("TERM=" + *term);
  if (no_colour) env.entries.push_back("NO_COLOR=" + *no_colour);
  return env;
}

// A pseudo-terminal, so that the detection sees a real tty with a size.
class Pty {
 public:
  // Any failure leaves slave_ at -1, which ok() reports so that the test can skip. O_NOCTTY keeps
  // the pair from becoming the controlling terminal of the test process.
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name != nullptr) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  // The master can be open without the slave when a later step of the constructor failed, so each
  // is checked by itself.
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // A copy would close the same descriptors a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return slave_ >= 0; }
  int fd() const { return slave_; }
  // Both ends of the pair share one window size, so setting it on the master is what a query on
  // the slave reads.
  void SetSize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(DetectConsoleTest, OnATerminal) {
  struct Case {
    std::optional<std::string> term;
    std::optional<std::string> no_colour;
    bool terminal;
    bool colour;
  };
  // The descriptor is a real tty throughout, so only TERM decides the terminal flag here and only
  // NO_COLOR the colour flag. "dumb" with no NO_COLOR therefore gives no terminal but still
  // colour.
  const Case cases[] = {
      {"xterm-256color", std::nullopt, true, true},
      {"tmux-256color", "", true, true},  // set but empty leaves colour on
      {"xterm", "1", true, false},
      {"linux", "no", true, false},
      {"dumb", std::nullopt, false, true},
      {"", std::nullopt, false, true},
      {std::nullopt, std::nullopt, false, true},
  };
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  // Unlike 80 by 25, so a size read from the tty can't be mistaken for the fallback.
  pty.SetSize(132, 43);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term.value_or("(unset)") + " NO_COLOR=" + c.no_colour.value_or("(unset)"));
    ConsoleOptions options = DetectConsole(EnvWith(c.term, c.no_colour), pty.fd());
    EXPECT_EQ(options.terminal, c.terminal);
    EXPECT_EQ(options.colour, c.colour);
    EXPECT_EQ(options.fd, pty.fd());
    // Without a terminal the transcript is of the PC's own screen.
    EXPECT_EQ(options.columns, c.terminal ? 132 : 80);
    EXPECT_EQ(options.rows, c.terminal ? 43 : 25);
  }
}

TEST(DetectConsoleTest, TerminalWithoutASizeIsEightyByTwentyFive) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  // The size query works but reports zeros, which must lead to the fallback size without giving up
  // the terminal.
  pty.SetSize(0, 0);
  ConsoleOptions options = DetectConsole(EnvWith("xterm", std::nullopt), pty.fd());
  EXPECT_TRUE(options.terminal);
  EXPECT_EQ(options.columns, 80);
  EXPECT_EQ(options.rows, 25);
}

TEST(DetectConsoleTest, APipeIsNoTerminal) {
  PipeCapture out;
  // TERM names a usable terminal, so the pipe alone is the reason for the refusal.
  ConsoleOptions options = DetectConsole(EnvWith("xterm", std::nullopt), out.fd());
  EXPECT_FALSE(options.terminal);
  EXPECT_EQ(options.columns, 80);
  EXPECT_EQ(options.rows, 25);
}

TEST(ConsoleTest, TheScreenHasTheDetectedSize) {
  ConsoleOptions options;
  options.columns = 132;
  options.rows = 43;
  Console console(options);
  EXPECT_EQ(console.screen().columns(), 132);
  EXPECT_EQ(console.screen().rows(), 43);
}

class ConsoleInterruptTest : public testing::Test {
 protected:
  void SetUp() override { test::ForgetInterrupt(); }
  void TearDown() override { test::ForgetInterrupt(); }
};

struct Operation {
  const char* name;
  std::function<void(Console&)> run;
};

// The arguments differ from a fresh console's state, so a change that slipped through would show:
// colour 15 against attribute 0x07, shape 0 against 1.
const Operation kWrites[] = {
    {"Write", [](Console& c) { c.Write("x"); }},
    {"WriteByte", [](Console& c) { c.WriteByte('x'); }},
    {"WriteLine", [](Console& c) { c.WriteLine("x"); }},
    {"NewLine", [](Console& c) { c.NewLine(); }},
    {"ClearScreen", [](Console& c) { c.ClearScreen(); }},
    {"MoveCursor", [](Console& c) { c.MoveCursor(5, 5); }},
    {"ClearToEndOfLine", [](Console& c) { c.ClearToEndOfLine(); }},
    {"SetTextColor", [](Console& c) { c.SetTextColor(15); }},
    {"SetCursorShape", [](Console& c) { c.SetCursorShape(0); }},
    {"Beep", [](Console& c) { c.Beep(); }},
    {"ShowBanner", [](Console& c) { ShowBanner(c); }},
    {"WriteProgressLine", [](Console& c) { WriteProgressLine(c, " Reading"); }},
};

TEST_F(ConsoleInterruptTest, EveryWriteStopsAtAPendingCtrlC) {
  for (const Operation& op : kWrites) {
    SCOPED_TRACE(op.name);
    Console console(ConsoleOptions{});
    console.Write("before");
    // Raised only after "before" is written, since that write would throw too. The throw below
    // must also use up the signal, or the first write of the next pass would fail.
    test::RaiseInterrupt(SIGINT);
    EXPECT_THROW(op.run(console), Interrupted);
    // Nothing of the operation was done.
    EXPECT_EQ(RowText(console.screen(), 1), "before");
    // Six letters from column 1 leave the cursor at column 7.
    EXPECT_EQ(console.screen().column(), 7);
    EXPECT_EQ(console.screen().attribute(), 0x07);
    EXPECT_EQ(console.screen().cursor_shape(), 1);
  }
}

TEST_F(ConsoleInterruptTest, HeldInterruptsWait) {
  for (const Operation& op : kWrites) {
    SCOPED_TRACE(op.name);
    Console console(ConsoleOptions{});
    test::RaiseInterrupt(SIGINT);
    {
      // The inner block ends the hold. The signal must outlast it, so that the next write throws.
      InterruptHold hold;
      EXPECT_NO_THROW(op.run(console));
    }
    EXPECT_THROW(console.Write("x"), Interrupted);
  }
}

TEST_F(ConsoleInterruptTest, TheEndingsDoNotPoll) {
  PipeCapture out;
  ConsoleOptions options;
  options.fd = out.fd();
  Console console(options);
  test::RaiseInterrupt(SIGINT);
  EXPECT_NO_THROW(console.ShowInterrupt());
  EXPECT_NO_THROW(console.WritePlainLine("Runtime error 003 at 0001:0001."));
  EXPECT_NO_THROW(console.Finish());
  // The endings must leave the signal pending, not just refrain from throwing.
  EXPECT_EQ(PendingSignal(), SIGINT);
  EXPECT_EQ(out.Take(), "^C\nRuntime error 003 at 0001:0001.\n");
}

// Beeped lines given at once show what the same lines written one by one
// show, on the screen and in the plain output, however many there are.
TEST(ConsoleTest, BeepedLinesAtOnceAreTheLinesOneByOne) {
  // Zero must change nothing, 24 to 26 lie around a 25-row screen, and 300 scrolls far past it.
  for (size_t times : {size_t{0}, size_t{1}, size_t{24}, size_t{25}, size_t{26}, size_t{300}}) {
    SCOPED_TRACE(times);
    PipeCapture one_out, all_out;
    ConsoleOptions one_options, all_options;
    one_options.fd = one_out.fd();
    all_options.fd = all_out.fd();
    Console one(one_options), all(all_options);
    for (Console* c : {&one, &all}) {
      // Colour 14 is neither 11 nor 7, so with zero lines a stray colour change would show.
      // "Before" leaves the cursor in mid-row, where the first beeped line has to start.
      c->SetTextColor(14);
      c->Write("Before");
    }
    for (size_t i = 0; i < times; ++i) {
      one.SetTextColor(11);
      one.Beep();
      // The space ends the hex escape; an E directly after \x10 would be read as another digit of
      // it.
      one.Write("\x10 Error Processing Menu Record!");
      one.NewLine();
      one.SetTextColor(7);
    }
    all.WriteBeepedLines(11, "\x10 Error Processing Menu Record!", 7, times);
    // Shows that both consoles left the cursor in the same place.
    for (Console* c : {&one, &all}) c->WriteLine("After");
    for (int row = 1; row <= one.screen().rows(); ++row) {
      for (int column = 1; column <= one.screen().columns(); ++column) {
        ASSERT_EQ(all.screen().At(column, row).character, one.screen().At(column, row).character);
        ASSERT_EQ(all.screen().At(column, row).attribute, one.screen().At(column, row).attribute);
      }
    }
    EXPECT_EQ(all.screen().attribute(), one.screen().attribute());
    // Finish comes before Take, so whatever it still writes is compared too.
    one.Finish();
    all.Finish();
    EXPECT_EQ(all_out.Take(), one_out.Take());
  }
}

// An ending before any banner shows the notices itself, once.
TEST(ConsoleNoticeTest, UnshownNoticesAreTakenOnce) {
  Console console(ConsoleOptions{});
  console.AddNotice("first");
  console.AddNotice("second");
  EXPECT_EQ(console.TakeUnshownNotices(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(console.TakeUnshownNotices().empty());
  // A notice added later is unshown, those before it are not.
  console.AddNotice("third");
  EXPECT_EQ(console.TakeUnshownNotices(), (std::vector<std::string>{"third"}));
  // "third" has already been taken, and showing the banner must not make it unshown again.
  ShowBanner(console);
  EXPECT_TRUE(console.TakeUnshownNotices().empty());
}

}  // namespace
