/*
 * Checks the text Transcript makes of a Screen, and the text a Console without a terminal writes
 * out. The first tests put bytes on a Screen and compare the result: rows that scrolled off come
 * first, then the rows still showing, with blank rows at the end dropped. The later tests run a
 * plain Console on a pipe, where that text may appear only once Finish is called.
 */
#include "console/transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "pipe_capture.h"
#include "row_text.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

TEST(TranscriptTest, EmptyScreenGivesNothing) {
  Screen screen(80, 25);
  EXPECT_EQ(Transcript(screen), "");
}

TEST(TranscriptTest, RowsDownToTheLastNonBlankOne) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // Strings holding NUL bytes carry an explicit length, because a bare literal would end at the
  // first NUL and the empty cells would go untested.
  const Case cases[] = {
      {"trailing blanks go", "a  b   \r\n", "a  b\n"},
      {"leading blanks stay", "   x", "   x\n"},
      {"empty rows between stay", "a\r\n\r\n\r\nb\r\n\r\n", "a\n\n\nb\n"},
      {"empty rows before stay", "\r\n\r\nc", "\n\nc\n"},
      {"empty cells trail like blanks", std::string("ab\0\0", 4), "ab\n"},
      {"an empty cell inside is a blank", std::string("a\0b", 3), "a b\n"},
      {"glyphs in UTF-8", "\x16 Reading\x1b\x10\xC9\xCD", "▬ Reading←►╔═\n"},
      {"a full row", std::string(80, '-'), std::string(80, '-') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(80, 25);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Transcript(screen), c.text);
  }
}

// A row wider than any run of plain characters the transcript gathers at
// once, with glyphs among them, comes out whole and in order.
TEST(TranscriptTest, WideRowsComeOutWhole) {
  // The bytes fill the row exactly: 300 + 1 + 300 + 98 + 1 = 700. Each glyph is one cell here but
  // several bytes in the UTF-8 result.
  const int columns = 700;
  std::string bytes(300, 'a');
  bytes += "\x10";
  bytes += std::string(300, 'b');
  bytes += std::string(98, 'c');
  bytes += "\xC9";
  Screen screen(columns, 3);
  for (char c : bytes) screen.Put(static_cast<uint8_t>(c));
  EXPECT_EQ(Transcript(screen), std::string(300, 'a') + "►" + std::string(300, 'b') +
                                    std::string(98, 'c') + "╔\n");
}

TEST(TranscriptTest, PositionedTextShowsWhereItIs) {
  Screen screen(80, 25);
  // The column comes first, then the row: column 5 gives four leading blanks, row 3 gives two
  // empty lines.
  screen.MoveCursor(5, 3);
  PutAll(screen, "x");
  EXPECT_EQ(Transcript(screen), "\n\n    x\n");
}

TEST(TranscriptTest, ClearedRowsAreGone) {
  Screen screen(80, 25);
  PutAll(screen, "keep\r\n\r\n\r\nWorking...");
  screen.MoveCursor(1, 4);
  screen.ClearToEndOfLine();
  EXPECT_EQ(Transcript(screen), "keep\n");
}

TEST(TranscriptTest, ScrolledOffRowsComeFirst) {
  Screen screen(80, 25);
  std::string expected;
  for (int line = 1; line <= 30; ++line) {
    std::string text = "line " + std::to_string(line);
    PutAll(screen, text + "\r\n");
    expected += text + "\n";
  }
  ASSERT_EQ(screen.history().size(), 6u);
  EXPECT_EQ(Transcript(screen), expected);
}

TEST(TranscriptTest, ScrolledOffRowsOutliveAClearScreen) {
  Screen screen(80, 3);
  PutAll(screen, "one\r\ntwo\r\nthree\r\nfour\r\n");
  // By now "one" and "two" have scrolled off. Clearing wipes "three" and "four", which were still
  // showing, and does not add them to the history.
  screen.ClearScreen();
  PutAll(screen, "after");
  EXPECT_EQ(Transcript(screen), "one\ntwo\nafter\n");
}

TEST(TranscriptTest, UsageScreenLayout) {
  Screen screen(80, 25);
  PutAll(screen, "\r\n");
  screen.SetTextColor(15);
  PutAll(screen, "Tambriel V 1.00\r\n");
  screen.SetTextColor(7);
  PutAll(screen, "\r\nUsage:  TAMBRIEL /Switch\r\n\r\n    /O  Export\r\n");
  EXPECT_EQ(Transcript(screen), "\nTambriel V 1.00\n\nUsage:  TAMBRIEL /Switch\n\n    /O  Export\n");
}

ConsoleOptions PlainOptions(int fd) {
  ConsoleOptions options;
  options.terminal = false;
  options.fd = fd;
  return options;
}

TEST(TranscriptTest, PlainConsoleSendsNothingUntilFinish) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.SetCursorShape(0);
  console.ClearScreen();
  console.SetTextColor(142);
  console.WriteLine("*WARNING*");
  console.Beep();
  console.MoveCursor(1, 3);
  console.ClearToEndOfLine();
  // The bell leaves no mark, and the escape byte is drawn as an arrow on row 3, so the "[2J" after
  // it is plain text and clears nothing.
  console.Write("\a\x1b[2J");
  console.SetCursorShape(1);
  EXPECT_EQ(out.Take(), "");

  console.Finish();
  EXPECT_EQ(out.Take(), "*WARNING*\n\n←[2J\n");
}

TEST(TranscriptTest, FinishWritesOnce) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.WriteLine("done");
  console.Finish();
  console.Finish();
  EXPECT_EQ(out.Take(), "done\n");
}

TEST(TranscriptTest, EndingsAreInTheTranscript) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.Write("Working...");
  // The "^C" ends its own row, so the plain line that follows adds no empty row between them.
  console.ShowInterrupt();
  console.WritePlainLine("Runtime error 002 at 0001:002A.");
  console.Finish();
  EXPECT_EQ(out.Take(), "Working...^C\nRuntime error 002 at 0001:002A.\n");
}

}  // namespace
