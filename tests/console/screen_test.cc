#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "row_text.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

struct Position {
  int column;
  int row;
  bool operator==(const Position&) const = default;
};

Position Where(const Screen& screen) { return {screen.column(), screen.row()}; }

void FillWith(Screen& screen, char c) {
  // Stops one short of full, 1999 glyphs on an 80 by 25 screen, because a glyph in the last cell
  // would wrap and scroll the first row away. The bottom right cell stays blank.
  for (int i = 0; i < screen.columns() * screen.rows() - 1; ++i) screen.Put(c);
}

TEST(ScreenTest, StartsBlankAtTopLeftInLightGrey) {
  Screen screen(80, 25);
  EXPECT_EQ(Where(screen), (Position{1, 1}));
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_EQ(screen.cursor_shape(), 1);
  EXPECT_EQ(screen.At(80, 25).character, 0x20);
  EXPECT_EQ(screen.At(80, 25).attribute, 0x07);
}

TEST(ScreenTest, StartAttributeLosesItsBlinkBit) {
  // 0x9E without the top bit is 0x1E: the same yellow on blue, steady.
  Screen screen(80, 25, 0x9E);
  EXPECT_EQ(screen.attribute(), 0x1E);
}

TEST(ScreenTest, GlyphInLastColumnWrapsAtOnce) {
  Screen screen(80, 25);
  PutAll(screen, std::string(79, 'a'));
  EXPECT_EQ(Where(screen), (Position{80, 1}));
  // The 80th glyph moves the cursor to the next row by itself, without waiting for another glyph
  // to force the wrap.
  screen.Put('b');
  EXPECT_EQ(screen.At(80, 1).character, 'b');
  EXPECT_EQ(Where(screen), (Position{1, 2}));
  screen.Put('c');
  EXPECT_EQ(RowText(screen, 2), "c");
}

TEST(ScreenTest, WrapOnLastRowScrolls) {
  Screen screen(10, 3);
  PutAll(screen, "top\r\nmiddle\r\n");
  // Ten glyphs fill the last row of a ten-column screen. The wrap after the tenth pushes "top"
  // into history and leaves row 3 blank.
  PutAll(screen, "0123456789");
  EXPECT_EQ(Where(screen), (Position{1, 3}));
  EXPECT_EQ(RowText(screen, 1), "middle");
  EXPECT_EQ(RowText(screen, 2), "0123456789");
  EXPECT_EQ(RowText(screen, 3), "");
  ASSERT_EQ(screen.history().size(), 1u);
  EXPECT_EQ(screen.history()[0][0].character, 't');
}

TEST(ScreenTest, LineFeedOnLastRowScrollsInTheCurrentColours) {
  Screen screen(80, 25);
  for (int row = 1; row <= 25; ++row) {
    // Placed with MoveCursor and not with line breaks, so that nothing has scrolled before the
    // line feed under test.
    screen.MoveCursor(1, row);
    PutAll(screen, "row " + std::to_string(row));
  }
  screen.SetTextColor(14);
  PutAll(screen, "\n");

  // The line feed keeps the column, which is 7 after the six glyphs of "row 25".
  EXPECT_EQ(Where(screen), (Position{7, 25}));
  EXPECT_EQ(RowText(screen, 1), "row 2");
  EXPECT_EQ(RowText(screen, 24), "row 25");
  for (const Cell& cell : screen.RowAt(25)) {
    EXPECT_EQ(cell.character, 0x20);
    EXPECT_EQ(cell.attribute, 0x0E);
  }
  ASSERT_EQ(screen.history().size(), 1u);
  // History counts rows and cells from 0, so [0][4] is the fifth cell of "row 1". The row keeps
  // the colours it was drawn in, although the text colour has changed since.
  EXPECT_EQ(screen.history()[0][4].character, '1');
  EXPECT_EQ(screen.history()[0][0].attribute, 0x07);

  PutAll(screen, "\n\n");
  EXPECT_EQ(screen.history().size(), 3u);
  EXPECT_EQ(RowText(screen, 1), "row 4");
}

TEST(ScreenTest, ControlBytes) {
  struct Case {
    const char* bytes;
    Position position;
    const char* row1;
    const char* row2;
  };
  const Case cases[] = {
      {"ab\a", {3, 1}, "ab", ""},     // bell: no glyph, no movement
      {"ab\b", {2, 1}, "ab", ""},     // backspace moves, does not erase
      {"ab\bX", {3, 1}, "aX", ""},
      {"\b", {1, 1}, "", ""},         // never past column 1
      {"ab\b\b\b\b", {1, 1}, "ab", ""},
      {"ab\n", {3, 2}, "ab", ""},     // line feed keeps the column
      {"ab\ncd", {5, 2}, "ab", "  cd"},
      {"ab\r", {1, 1}, "ab", ""},
      {"ab\rX", {2, 1}, "Xb", ""},
      {"ab\r\ncd", {3, 2}, "ab", "cd"},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the control bytes, which would otherwise garble the trace.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    Screen screen(80, 25);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Where(screen), c.position);
    EXPECT_EQ(RowText(screen, 1), c.row1);
    EXPECT_EQ(RowText(screen, 2), c.row2);
  }
}

TEST(ScreenTest, EveryOtherControlByteIsAGlyph) {
  // Tab, form feed and escape are among these: they take a cell and advance one column like a
  // letter.
  for (int byte : {0x00, 0x01, 0x09, 0x0C, 0x10, 0x16, 0x1A, 0x1B, 0x7F, 0xFF}) {
    SCOPED_TRACE(byte);
    Screen screen(80, 25);
    screen.Put(static_cast<uint8_t>(byte));
    EXPECT_EQ(screen.At(1, 1).character, byte);
    EXPECT_EQ(Where(screen), (Position{2, 1}));
  }
}

TEST(ScreenTest, TextColour) {
  struct Case {
    uint8_t start;
    std::vector<uint8_t> colours;
    uint8_t attribute;
  };
  // In these cases a value of 16 or more sets the blink bit, and one below 16 clears it. From
  // 0x17, colour 142 (0x8E) keeps the background 0x10, takes 0xE as its colour and adds 0x80,
  // giving 0x9E.
  const Case cases[] = {
      {0x07, {15}, 0x0F},
      {0x07, {142}, 0x8E},       // blinking yellow
      {0x07, {142, 15}, 0x0F},   // white, no longer blinking
      {0x07, {16}, 0x80},
      {0x07, {31}, 0x8F},
      {0x07, {255}, 0x8F},       // only the low four bits are a colour
      {0x17, {142}, 0x9E},       // the background stays blue
      {0x17, {142, 15}, 0x1F},
      {0x70, {0}, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.colours));
    Screen screen(80, 25, c.start);
    for (uint8_t colour : c.colours) screen.SetTextColor(colour);
    EXPECT_EQ(screen.attribute(), c.attribute);
  }
}

TEST(ScreenTest, GlyphsTakeTheColourSetBeforeThem) {
  Screen screen(80, 25);
  screen.SetTextColor(142);
  screen.Put('A');
  screen.SetTextColor(15);
  screen.Put('B');
  EXPECT_EQ(screen.At(1, 1).attribute, 0x8E);
  EXPECT_EQ(screen.At(2, 1).attribute, 0x0F);
}

TEST(ScreenTest, CursorShape) {
  struct Case {
    std::vector<uint8_t> modes;
    uint8_t shape;
  };
  // Modes 0 and 1 set the shape and the other values leave it alone: {2} stays at the starting 1,
  // while {0, 2} stays at 0.
  const Case cases[] = {
      {{0}, 0}, {{0, 1}, 1}, {{2}, 1}, {{0, 2}, 0}, {{0, 255}, 0}, {{1, 0x20}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.modes));
    Screen screen(80, 25);
    for (uint8_t mode : c.modes) screen.SetCursorShape(mode);
    EXPECT_EQ(screen.cursor_shape(), c.shape);
  }
}

TEST(ScreenTest, ClearRowNineFromItsStart) {
  Screen screen(80, 25);
  FillWith(screen, 'x');
  // Changed after the fill, so cleared cells show the colour in force at the clear and not the one
  // they were drawn in.
  screen.SetTextColor(15);
  screen.MoveCursor(1, 9);
  screen.ClearToEndOfLine();

  EXPECT_EQ(Where(screen), (Position{1, 9}));
  for (const Cell& cell : screen.RowAt(9)) {
    EXPECT_EQ(cell.character, 0x20);
    EXPECT_EQ(cell.attribute, 0x0F);
  }
  EXPECT_EQ(RowText(screen, 8), std::string(80, 'x'));
  EXPECT_EQ(RowText(screen, 10), std::string(80, 'x'));
}

TEST(ScreenTest, ClearToEndOfLineKeepsWhatIsLeftOfThePosition) {
  Screen screen(80, 25);
  FillWith(screen, 'x');
  screen.MoveCursor(5, 3);
  screen.ClearToEndOfLine();
  // The cell under the cursor is cleared too: from column 5, four glyphs remain.
  EXPECT_EQ(RowText(screen, 3), "xxxx");
  EXPECT_EQ(Where(screen), (Position{5, 3}));
}

TEST(ScreenTest, MoveOffTheScreenIsIgnored) {
  // One step past each edge, then both coordinates off at once. A move is dropped whole, not
  // clamped: {81, 1} leaves the cursor at 3,4 and does not take it to 80,1.
  const Position off_screen[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-1, -1}, {81, 26}};
  for (Position target : off_screen) {
    SCOPED_TRACE(testing::Message() << target.column << "," << target.row);
    Screen screen(80, 25);
    // Away from the top left, so that a reset to 1,1 would not pass for an ignored move.
    screen.MoveCursor(3, 4);
    screen.MoveCursor(target.column, target.row);
    EXPECT_EQ(Where(screen), (Position{3, 4}));
  }
  Screen screen(80, 25);
  screen.MoveCursor(80, 25);
  EXPECT_EQ(Where(screen), (Position{80, 25}));
}

TEST(ScreenTest, ClearScreenBlanksInTheCurrentColoursAndKeepsHistory) {
  Screen screen(20, 3);
  // Four lines on three rows scroll "one" off. The history still holds just that row afterwards,
  // so the clear neither empties it nor adds the rows it wipes.
  PutAll(screen, "one\r\ntwo\r\nthree\r\nfour");
  screen.SetTextColor(11);
  screen.ClearScreen();

  EXPECT_EQ(Where(screen), (Position{1, 1}));
  for (int row = 1; row <= 3; ++row)
    for (const Cell& cell : screen.RowAt(row)) EXPECT_EQ(cell.attribute, 0x0B);
  EXPECT_EQ(RowText(screen, 2), "");
  EXPECT_EQ(screen.history().size(), 1u);
}

// The wrap marks of |rows|, a character each: '+' for a row whose line runs
// on into the next, '.' for one that ends in it.
std::string Marks(const std::vector<Row>& rows) {
  std::string marks;
  for (const Row& row : rows) marks += row.wrapped ? '+' : '.';
  return marks;
}

std::string Marks(const Screen& screen) {
  std::vector<Row> rows;
  for (int r = 1; r <= screen.rows(); ++r) rows.push_back(screen.RowAt(r));
  return Marks(rows);
}

TEST(ScreenWrapMarkTest, SetByAGlyphPutPastTheLastColumn) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* marks;
    Position position;
  };
  const Case cases[] = {
      {"a glyph past the last column", "0123456789X", "+...", {2, 2}},
      {"a row filled and nothing after", "0123456789", "....", {1, 2}},
      // The PC is on the next row already: the line break leaves it blank,
      // and the full row is a line of its own.
      {"a line break after a full row", "0123456789\r\nX", "....", {2, 3}},
      {"a carriage return after a full row", "0123456789\rX", "....", {2, 2}},
      {"a line feed after a full row", "0123456789\nX", "....", {2, 3}},
      {"a bell between", "0123456789\aX", "+...", {2, 2}},
      {"a backspace that cannot move", "0123456789\bX", "+...", {2, 2}},
      {"a space is a glyph", "0123456789 ", "+...", {2, 2}},
      {"a line over three rows", "0123456789abcdefghijX", "++..", {2, 3}},
      {"short lines", "abc\r\ndef\r\n", "....", {1, 3}},
      // The wrap scrolled: the row that wrapped moved up with the rest.
      {"a wrap on the last row", "a\r\nb\r\nc\r\n0123456789X", "..+.", {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen one(10, 4), runs(10, 4);
    PutAll(one, c.bytes);
    runs.PutAll(c.bytes);
    EXPECT_EQ(Marks(one), c.marks);
    EXPECT_EQ(Marks(runs), c.marks);
    EXPECT_EQ(Where(one), c.position);
  }
}

// Between a wrap and the next glyph: what takes the output elsewhere or
// ends the line, and what does not.
TEST(ScreenWrapMarkTest, WhatComesBetweenTheWrapAndTheNextGlyph) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> between;
    const char* marks;
  };
  const Case cases[] = {
      {"a colour", [](Screen& s) { s.SetTextColor(14); }, "+..."},
      {"a cursor shape", [](Screen& s) { s.SetCursorShape(0); }, "+..."},
      {"a move to where it is", [](Screen& s) { s.MoveCursor(1, 2); }, "...."},
      {"a clear to the end of the row", [](Screen& s) { s.ClearToEndOfLine(); }, "...."},
      {"the end of the line", [](Screen& s) { s.EndLine(); }, "...."},
      {"a clear screen", [](Screen& s) { s.ClearScreen(); }, "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(10, 4);
    screen.PutAll("0123456789");
    c.between(screen);
    screen.Put('X');
    EXPECT_EQ(Marks(screen), c.marks);
  }
}

// Rows that scroll off keep their marks, kept in the history or taken by a
// sink alike; the rows that scroll in are blank and unmarked, though a sink
// makes the new bottom row of the cells of the one that went.
TEST(ScreenWrapMarkTest, MarksGoWithTheRowsThatScrollOff) {
  for (bool sink : {false, true}) {
    SCOPED_TRACE(sink ? "a sink" : "history");
    Screen screen(10, 3);
    std::vector<Row> off;
    if (sink) screen.OnScrolledOff([&](const Row& row) { off.push_back(row); });
    screen.PutAll("0123456789abcdefghijKL\r\none\r\ntwo\r\nthree\r\n");
    const std::vector<Row>& gone = sink ? off : screen.history();
    ASSERT_EQ(gone.size(), 4u);
    EXPECT_EQ(Marks(gone), "++..");
    EXPECT_EQ(gone[1][0].character, 'a');
    EXPECT_EQ(Marks(screen), "...");
    EXPECT_EQ(RowText(screen, 1), "two");
    EXPECT_FALSE(screen.top_continues_scrolled_off());
  }
}

// A clear or a move on a row that is marked, or on the row below one.
TEST(ScreenWrapMarkTest, ClearsAndMovesOnMarkedRows) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> then;
    const char* marks;
  };
  const Case cases[] = {
      // Nothing runs over the edge of a row whose end is cleared.
      {"the end of a marked row cleared",
       [](Screen& s) {
         s.MoveCursor(5, 1);
         s.ClearToEndOfLine();
       },
       ".+.."},
      // The row below keeps the start of the line run on into it.
      {"the end of the row below cleared",
       [](Screen& s) {
         s.MoveCursor(3, 2);
         s.ClearToEndOfLine();
       },
       "+..."},
      {"the row below cleared from its start",
       [](Screen& s) {
         s.MoveCursor(1, 2);
         s.ClearToEndOfLine();
       },
       "...."},
      {"the last row of the line cleared",
       [](Screen& s) {
         s.MoveCursor(1, 3);
         s.ClearToEndOfLine();
       },
       "+..."},
      {"a marked row written over",
       [](Screen& s) {
         s.MoveCursor(1, 1);
         s.PutAll("zz\r\n");
       },
       "++.."},
      {"the last column written again",
       [](Screen& s) {
         s.MoveCursor(10, 1);
         s.PutAll("Q\r\n");
       },
       "++.."},
      {"a row below the line written",
       [](Screen& s) {
         s.MoveCursor(1, 4);
         s.PutAll("q");
       },
       "++.."},
      {"a clear screen", [](Screen& s) { s.ClearScreen(); }, "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(10, 4);
    screen.PutAll("0123456789abcdefghijKL");
    ASSERT_EQ(Marks(screen), "++..");
    c.then(screen);
    EXPECT_EQ(Marks(screen), c.marks);
  }
}

// When the row a line ran on from has scrolled off, the screen tells
// whether the top row still holds the rest of that line.
TEST(ScreenWrapMarkTest, TheTopRowAndTheRowThatScrolledOffBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> then;
    bool continues;
    bool kept_mark;  // that of the row that went, when the screen keeps it
  };
  const Case cases[] = {
      {"nothing more", [](Screen&) {}, true, true},
      {"a clear screen", [](Screen& s) { s.ClearScreen(); }, false, false},
      {"the top row cleared from its start",
       [](Screen& s) {
         s.MoveCursor(1, 1);
         s.ClearToEndOfLine();
       },
       false, false},
      {"the end of the top row cleared",
       [](Screen& s) {
         s.MoveCursor(2, 1);
         s.ClearToEndOfLine();
       },
       true, true},
      {"another row cleared",
       [](Screen& s) {
         s.MoveCursor(1, 2);
         s.ClearToEndOfLine();
       },
       true, true},
      {"the top row written over",
       [](Screen& s) {
         s.MoveCursor(1, 1);
         s.PutAll("Z");
       },
       true, true},
      // The rest of the line has gone after it, and the new top row is a
      // line of its own.
      {"more scrolls", [](Screen& s) { s.PutAll("\n\n\n"); }, false, true},
  };
  for (const Case& c : cases) {
    for (bool sink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sink ? ", a sink" : ", history"));
      Screen screen(10, 3);
      std::vector<Row> off;
      if (sink) screen.OnScrolledOff([&](const Row& row) { off.push_back(row); });
      screen.PutAll("x\r\ny\r\n0123456789abc\r\n\r\n");
      ASSERT_EQ(RowText(screen, 1), "abc");
      const std::vector<Row>& gone = sink ? off : screen.history();
      ASSERT_EQ(Marks(gone), "..+");
      ASSERT_TRUE(screen.top_continues_scrolled_off());
      c.then(screen);
      EXPECT_EQ(screen.top_continues_scrolled_off(), c.continues);
      // A row a sink has taken keeps the mark it went with.
      if (sink) {
        EXPECT_TRUE(off[2].wrapped);
      } else {
        EXPECT_EQ(screen.history()[2].wrapped, c.kept_mark);
      }
    }
  }
}

// On a screen of one row the row that wrapped has scrolled off by the time
// the glyph after it comes.
TEST(ScreenWrapMarkTest, OneRowScreen) {
  for (bool sink : {false, true}) {
    SCOPED_TRACE(sink ? "a sink" : "history");
    for (const std::string bytes : {"0123456789X", "0123456789\rX"}) {
      SCOPED_TRACE(testing::PrintToString(bytes));
      const bool wraps = bytes.find('\r') == std::string::npos;
      Screen screen(10, 1);
      if (sink) screen.OnScrolledOff([](const Row&) {});
      screen.PutAll(bytes);
      EXPECT_EQ(screen.top_continues_scrolled_off(), wraps);
      if (!sink) {
        EXPECT_EQ(Marks(screen.history()), wraps ? "+" : ".");
      }
    }
  }
}

}  // namespace

namespace {

// Every cell, every wrap mark, the position and every row that scrolled
// off.
std::string StateOf(const Screen& screen, const std::vector<Row>& off) {
  std::string state;
  auto add_row = [&](const Row& row) {
    for (const Cell& cell : row) {
      state.push_back(static_cast<char>(cell.character));
      state.push_back(static_cast<char>(cell.attribute));
    }
    state += row.wrapped ? "+|" : "|";
  };
  for (const Row& row : off) add_row(row);
  for (const Row& row : screen.history()) add_row(row);
  for (int r = 1; r <= screen.rows(); ++r) add_row(screen.RowAt(r));
  return state + (screen.top_continues_scrolled_off() ? "+" : "") +
         std::to_string(screen.column()) + "," + std::to_string(screen.row());
}

// Bytes given a run at a time make the screen a byte at a time makes: runs
// that end at a control, at the end of a row, in the last column, on the
// last row, in colours set between them.
TEST(ScreenTest, RunsOfBytesDrawAsTheirBytesOneByOne) {
  Random random(12345);
  auto next = [&random] { return random.Next(); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int columns = 1 + static_cast<int>(next() % 9);
    const int rows = 1 + static_cast<int>(next() % 4);
    Screen one(columns, rows), runs(columns, rows);
    std::vector<Row> off_one, off_runs;
    one.OnScrolledOff([&](const Row& row) { off_one.push_back(row); });
    runs.OnScrolledOff([&](const Row& row) { off_runs.push_back(row); });
    for (int piece = 0; piece < 6; ++piece) {
      const std::string bytes = random.Bytes(static_cast<int>(next() % 20), 5);
      for (char c : bytes) one.Put(static_cast<uint8_t>(c));
      runs.PutAll(bytes);
      const uint8_t colour = static_cast<uint8_t>(next() % 32);
      one.SetTextColor(colour);
      runs.SetTextColor(colour);
    }
    ASSERT_EQ(StateOf(runs, off_runs), StateOf(one, off_one));
  }
}

// Lines given at once make the screen the same lines one after the other
// make, from any state, with a sink and without: texts that fit their row,
// fill it, wrap or hold controls, and few lines or many.
TEST(ScreenTest, LinesAtOnceDrawAsOneAfterTheOther) {
  Random random(777);
  auto next = [&random] { return random.Next(); };
  auto bytes = [&random](int n, int control_one_in) { return random.Bytes(n, control_one_in); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int columns = 1 + static_cast<int>(next() % 9);
    const int rows = 1 + static_cast<int>(next() % 5);
    const bool sink = next() % 4 != 0;
    Screen one(columns, rows), lines(columns, rows);
    std::vector<Row> off_one, off_lines;
    if (sink) {
      one.OnScrolledOff([&](const Row& row) { off_one.push_back(row); });
      lines.OnScrolledOff([&](const Row& row) { off_lines.push_back(row); });
    }
    const std::string start = bytes(static_cast<int>(next() % 40), 5);
    one.PutAll(start);
    lines.PutAll(start);
    const uint8_t colour = static_cast<uint8_t>(next() % 32);
    one.SetTextColor(colour);
    lines.SetTextColor(colour);
    const std::string text = bytes(static_cast<int>(next() % (columns + 2)), 12);
    const size_t times = next() % 4 == 0 ? next() % 3 : next() % 60;
    for (size_t i = 0; i < times; ++i) one.PutAll(text + "\r\n");
    lines.PutLines(text, times);
    ASSERT_EQ(StateOf(lines, off_lines), StateOf(one, off_one));
    ASSERT_EQ(lines.attribute(), one.attribute());
    ASSERT_EQ(lines.history().size(), one.history().size());
  }
}

}  // namespace
