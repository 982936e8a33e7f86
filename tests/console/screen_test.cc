#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
  Screen screen(80, 25, 0x9E);
  EXPECT_EQ(screen.attribute(), 0x1E);
}

TEST(ScreenTest, GlyphInLastColumnWrapsAtOnce) {
  Screen screen(80, 25);
  PutAll(screen, std::string(79, 'a'));
  EXPECT_EQ(Where(screen), (Position{80, 1}));
  screen.Put('b');
  EXPECT_EQ(screen.At(80, 1).character, 'b');
  EXPECT_EQ(Where(screen), (Position{1, 2}));
  screen.Put('c');
  EXPECT_EQ(RowText(screen, 2), "c");
}

TEST(ScreenTest, WrapOnLastRowScrolls) {
  Screen screen(10, 3);
  PutAll(screen, "top\r\nmiddle\r\n");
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
    screen.MoveCursor(1, row);
    PutAll(screen, "row " + std::to_string(row));
  }
  screen.SetTextColor(14);
  PutAll(screen, "\n");

  EXPECT_EQ(Where(screen), (Position{7, 25}));
  EXPECT_EQ(RowText(screen, 1), "row 2");
  EXPECT_EQ(RowText(screen, 24), "row 25");
  for (const Cell& cell : screen.RowAt(25)) {
    EXPECT_EQ(cell.character, 0x20);
    EXPECT_EQ(cell.attribute, 0x0E);
  }
  ASSERT_EQ(screen.history().size(), 1u);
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
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    Screen screen(80, 25);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Where(screen), c.position);
    EXPECT_EQ(RowText(screen, 1), c.row1);
    EXPECT_EQ(RowText(screen, 2), c.row2);
  }
}

TEST(ScreenTest, EveryOtherControlByteIsAGlyph) {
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
  EXPECT_EQ(RowText(screen, 3), "xxxx");
  EXPECT_EQ(Where(screen), (Position{5, 3}));
}

TEST(ScreenTest, MoveOffTheScreenIsIgnored) {
  const Position off_screen[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-1, -1}, {81, 26}};
  for (Position target : off_screen) {
    SCOPED_TRACE(testing::Message() << target.column << "," << target.row);
    Screen screen(80, 25);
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
  PutAll(screen, "one\r\ntwo\r\nthree\r\nfour");
  screen.SetTextColor(11);
  screen.ClearScreen();

  EXPECT_EQ(Where(screen), (Position{1, 1}));
  for (int row = 1; row <= 3; ++row)
    for (const Cell& cell : screen.RowAt(row)) EXPECT_EQ(cell.attribute, 0x0B);
  EXPECT_EQ(RowText(screen, 2), "");
  EXPECT_EQ(screen.history().size(), 1u);
}

}  // namespace

namespace {

// Every cell, the position and every row that scrolled off.
std::string StateOf(const Screen& screen, const std::vector<Row>& off) {
  std::string state;
  auto add_row = [&](const Row& row) {
    for (const Cell& cell : row) {
      state.push_back(static_cast<char>(cell.character));
      state.push_back(static_cast<char>(cell.attribute));
    }
    state.push_back('|');
  };
  for (const Row& row : off) add_row(row);
  for (int r = 1; r <= screen.rows(); ++r) add_row(screen.RowAt(r));
  return state + std::to_string(screen.column()) + "," + std::to_string(screen.row());
}

// Screens, texts and colours for the tests that draw the same things two
// ways: the same seed gives the same ones every run.
class Random {
 public:
  explicit Random(uint32_t seed) : seed_(seed) {}
  uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7FFF;
  }
  // |n| bytes, one in |control_one_in| of them a control, the others glyphs.
  std::string Bytes(int n, int control_one_in) {
    static constexpr char kControls[] = {7, 8, 10, 13};
    std::string out;
    for (int i = 0; i < n; ++i) {
      out.push_back(Next() % control_one_in == 0 ? kControls[Next() % 4]
                                                 : static_cast<char>(0x20 + Next() % 0xE0));
    }
    return out;
  }

 private:
  uint32_t seed_;
};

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
