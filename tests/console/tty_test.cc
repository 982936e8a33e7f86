// The bytes a terminal receives for each console operation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "dos/interrupt.h"
#include "pipe_capture.h"

using namespace tambriel;

namespace {

// A std::string rather than a literal, so that + can join it to the literals that follow.
const std::string kEsc = "\033";

class TtyTest : public testing::Test {
 protected:
  // A terminal console drawing into the pipe.  The screen is cleared first,
  // as every phase's banner does, so the terminal's position is known.
  std::unique_ptr<Console> Terminal(bool colour = true, bool cleared = true) {
    // Colour and clearing vary by test. The beep pause is off here; the TtyBeepTest cases leave it
    // at its default to measure it.
    ConsoleOptions options;
    options.terminal = true;
    options.colour = colour;
    options.fd = out_.fd();
    options.beep_pause = false;
    auto console = std::make_unique<Console>(options);
    if (cleared) console->ClearScreen();
    // Throws away the bytes of the clear, so that a test sees only what it causes itself. Tests
    // call Take again after their own setup for the same reason.
    out_.Take();
    return console;
  }

  PipeCapture out_;
};

TEST_F(TtyTest, Banner) {
  auto console = Terminal();
  ShowBanner(*console);
  EXPECT_EQ(out_.Take(), kEsc + "[0;37m" + kEsc + "[H" + kEsc + "[2J" + "\r\n" +  //
                             kEsc + "[0;97m" + "Tambriel V 1.00\r\n" +              //
                             kEsc + "[0;37m" + "\r\n");
}

TEST_F(TtyTest, BannerWithoutColour) {
  auto console = Terminal(/*colour=*/false);
  ShowBanner(*console);
  EXPECT_EQ(out_.Take(), kEsc + "[H" + kEsc + "[2J\r\nTambriel V 1.00\r\n\r\n");
}

// The colour was already sent by SetTextColor and taken from the pipe, so its appearance here
// shows that the clear sends it again, ahead of the erase. 142 is 128 + 14: 14 gives 93, and the
// high bit gives the blink, 5.
TEST_F(TtyTest, ClearScreenSendsTheCurrentColoursFirst) {
  auto console = Terminal();
  console->SetTextColor(142);
  out_.Take();
  console->ClearScreen();
  EXPECT_EQ(out_.Take(), kEsc + "[0;93;5m" + kEsc + "[H" + kEsc + "[2J");
}

TEST_F(TtyTest, ColoursInThePcOrder) {
  // The PC counts blue as 1 and red as 4, ANSI the other way round, so 1 becomes 34 and 4 becomes
  // 31. Colours 8 to 15 use the bright codes from 90. Above 15 the low four bits pick the colour
  // and the text blinks: 16 is colour 0 with blink, "30;5". The leading 0 in each sequence drops a
  // blink left by the colour before.
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "30"},     {1, "34"},     {2, "32"},     {3, "36"},       {4, "31"},
      {5, "35"},     {6, "33"},     {7, "37"},     {8, "90"},       {9, "94"},
      {10, "92"},    {11, "96"},    {12, "91"},    {13, "95"},      {14, "93"},
      {15, "97"},    {16, "30;5"},  {142, "93;5"}, {0x8F, "97;5"},  {255, "97;5"},
  };
  auto console = Terminal();
  for (auto [colour, sgr] : cases) {
    SCOPED_TRACE(static_cast<int>(colour));
    console->SetTextColor(colour);
    EXPECT_EQ(out_.Take(), kEsc + "[0;" + sgr + "m");
  }
}

TEST_F(TtyTest, NoColourSendsNoColourSequences) {
  auto console = Terminal(/*colour=*/false);
  console->SetTextColor(142);
  console->Write("*WARNING*");
  console->SetTextColor(7);
  // A plain line is a line of its own: it starts on the next row.
  console->WritePlainLine("x");
  EXPECT_EQ(out_.Take(), "*WARNING*\r\nx\r\n");
}

TEST_F(TtyTest, ControlBytes) {
  struct Case {
    int column;
    const char* bytes;
    std::string sent;
  };
  const Case cases[] = {
      {5, "\a", "\a"},
      {5, "\b", "\b"},
      {1, "\b", ""},                    // the PC stops at column 1
      {2, "\b\b", "\b"},
      {5, "\r", "\r"},
      {1, "\n", "\n"},
      {5, "\n", "\n" + kEsc + "[5G"},  // the column back after a possible CR
      {5, "\r\n", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " " << testing::PrintToString(c.bytes));
    auto console = Terminal();
    // Row 3 is clear of the bottom, so a line feed here does not scroll. The bytes of the move are
    // taken before the case is written.
    console->MoveCursor(c.column, 3);
    out_.Take();
    console->Write(c.bytes);
    EXPECT_EQ(out_.Take(), c.sent);
  }
}

// "a" lands in column 79 and "b" in column 80. Many terminals hold the cursor at the last column
// until the next glyph, so the console sends CR LF itself to keep the terminal where its own
// screen says the cursor is.
TEST_F(TtyTest, GlyphInTheLastColumnWrapsAtOnce) {
  auto console = Terminal();
  console->MoveCursor(79, 1);
  console->Write("ab");
  EXPECT_EQ(out_.Take(), kEsc + "[1;79H" + "ab\r\n");
  EXPECT_EQ(console->screen().column(), 1);
  EXPECT_EQ(console->screen().row(), 2);

  // On the bottom row the same line feed scrolls, as the PC does.
  console->MoveCursor(80, 25);
  console->Write("z");
  EXPECT_EQ(out_.Take(), kEsc + "[25;80H" + "z\r\n");
  EXPECT_EQ(console->screen().row(), 25);
  EXPECT_EQ(console->screen().history().size(), 1u);
}

TEST_F(TtyTest, StoredTextNeverReachesTheTerminalRaw) {
  auto console = Terminal();
  // Only the escape bytes change, into arrows, which leaves the rest of each sequence as ordinary
  // text. The bell at the end is still a control byte and goes out as one.
  console->Write("\x1b[31mRED\x1b]0;title\a");
  EXPECT_EQ(out_.Take(), "←[31mRED←]0;title\a");
}

TEST_F(TtyTest, EveryGlyphGoesOutAsUtf8) {
  auto console = Terminal();
  for (int byte = 0; byte < 256; ++byte) {
    // Bell, backspace, line feed and carriage return act instead of drawing; ControlBytes covers
    // them.
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    SCOPED_TRACE(byte);
    // Going back to the corner each time keeps the glyph out of the last column, where a CR LF
    // would follow it.
    console->MoveCursor(1, 1);
    out_.Take();
    console->WriteByte(static_cast<uint8_t>(byte));
    std::string glyph;
    AppendCp437Glyph(glyph, static_cast<uint8_t>(byte));
    EXPECT_EQ(out_.Take(), glyph);
  }
}

TEST_F(TtyTest, Positioning) {
  auto console = Terminal();
  // MoveCursor takes column then row, while the terminal's sequence has the row first: (1, 9)
  // becomes "[9;1H".
  console->MoveCursor(1, 9);
  EXPECT_EQ(out_.Take(), kEsc + "[9;1H");
  console->ClearToEndOfLine();
  EXPECT_EQ(out_.Take(), kEsc + "[K");
  // Column 81 and row 0 lie off the screen; such a move is ignored, not clamped to the edge.
  console->MoveCursor(81, 9);
  console->MoveCursor(1, 0);
  EXPECT_EQ(out_.Take(), "");
}

TEST_F(TtyTest, CursorShape) {
  // 0 hides the cursor and 1 shows it; the other modes tried send nothing.
  const std::pair<uint8_t, std::string> cases[] = {
      {0, kEsc + "[?25l"}, {1, kEsc + "[?25h"}, {2, ""}, {0x20, ""}, {255, ""},
  };
  auto console = Terminal();
  for (const auto& [mode, sent] : cases) {
    SCOPED_TRACE(static_cast<int>(mode));
    console->SetCursorShape(mode);
    EXPECT_EQ(out_.Take(), sent);
  }
}

TEST_F(TtyTest, PlainLineGoesBackToTheTerminalsColours) {
  auto console = Terminal();
  console->SetTextColor(14);
  out_.Take();
  // The cursor is in column 1, so no line break comes before the text. The reset replaces the
  // yellow set above, and the message shows in the terminal's default colours.
  console->WritePlainLine("Runtime error 005 at 0001:0010.");
  EXPECT_EQ(out_.Take(), kEsc + "[0mRuntime error 005 at 0001:0010.\r\n");
}

TEST_F(TtyTest, Interrupt) {
  auto console = Terminal();
  console->Write("Working...");
  out_.Take();
  console->ShowInterrupt();
  EXPECT_EQ(out_.Take(), "^C\r\n");
}

TEST_F(TtyTest, ProgressLine) {
  auto console = Terminal();
  // The bar at the front is added by WriteProgressLine; the blank after it comes from the text
  // passed in.
  WriteProgressLine(*console, " Reading  :  FILECFG.DAT");
  EXPECT_EQ(out_.Take(), "▬ Reading  :  FILECFG.DAT\r\n");
}

// Until the first clear the cursor is wherever the shell left it: nothing
// may be drawn at a guessed place, and the column the PC keeps on a line
// feed is the terminal's own.
TEST_F(TtyTest, BeforeTheFirstClearOutputIsRelative) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string sent;
  };
  // With the column unknown, a line feed goes out as ESC D, which moves down and keeps the column,
  // and a full 80 characters get no CR LF. A carriage return makes the column known: after
  // "x\r\nab" it is 3, hence "[3G", and 80 characters from column 1 do end in CR LF.
  const Case cases[] = {
      {"line feed by index", "ab\ncd", "ab" + kEsc + "Dcd"},
      {"no wrap of our own", std::string(80, 'x'), std::string(80, 'x')},
      {"a carriage return gives the column", "x\r\nab\n", "x\r\nab\n" + kEsc + "[3G"},
      {"then the wrap is ours", "\r" + std::string(80, 'x'), "\r" + std::string(80, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto console = Terminal(/*colour=*/true, /*cleared=*/false);
    console->Write(c.bytes);
    EXPECT_EQ(out_.Take(), c.sent);
  }
}

TEST_F(TtyTest, RunTimeErrorBeforeAnyBanner) {
  auto console = Terminal(/*colour=*/true, /*cleared=*/false);
  // Hiding and showing the cursor needs no known position, so both go out before any clear. Finish
  // adds nothing after the message: on a terminal the text has already been sent.
  console->SetCursorShape(0);
  console->SetCursorShape(1);
  console->WritePlainLine("Runtime error 002 at 0001:0004.");
  console->Finish();
  EXPECT_EQ(out_.Take(), kEsc + "[?25l" + kEsc + "[?25h" + kEsc + "[0mRuntime error 002 at 0001:0004.\r\n");
}

double MillisecondsTaken(const std::function<void()>& run) {
  // The steady clock cannot jump when the system time is set, which would spoil the measured time.
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(TtyBeepTest, BellAndAPause) {
  PipeCapture out;
  ConsoleOptions options;
  options.terminal = true;
  options.fd = out.fd();
  Console console(options);
  // Only a lower bound is checked, since a busy machine may sleep longer than asked.
  EXPECT_GE(MillisecondsTaken([&] { console.Beep(); }), 100.0);
  EXPECT_EQ(out.Take(), "\a");
}

TEST(TtyBeepTest, NoPauseWhileInterruptsAreHeld) {
  PipeCapture out;
  ConsoleOptions options;
  options.terminal = true;
  options.fd = out.fd();
  Console console(options);
  // The hold lives to the end of the test, so it covers the beep. The bell is still sent; only the
  // wait is dropped.
  InterruptHold hold;
  EXPECT_LT(MillisecondsTaken([&] { console.Beep(); }), 100.0);
  EXPECT_EQ(out.Take(), "\a");
}

TEST(TtyBeepTest, NothingWithoutATerminal) {
  PipeCapture out;
  // The terminal option is left at its default, which gives a plain console. A beep puts nothing
  // on the screen, so even Finish has no text to write.
  ConsoleOptions options;
  options.fd = out.fd();
  Console console(options);
  EXPECT_LT(MillisecondsTaken([&] { console.Beep(); }), 100.0);
  console.Finish();
  EXPECT_EQ(out.Take(), "");
}

}  // namespace
