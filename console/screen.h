// The model of the PC text screen: a grid of cells, the output position,
// the current attribute and the cursor shape.  It knows nothing of how it
// is shown; the console applies every operation here and hands the same
// operation to whatever draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tambriel {

struct Cell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// One row of the screen: its cells, read as a range of them, and whether
// its line runs on into the row below.
struct Row {
  Row() = default;
  Row(int columns, Cell blank) : cells(static_cast<size_t>(columns), blank) {}

  size_t size() const { return cells.size(); }
  bool empty() const { return cells.empty(); }
  const Cell& operator[](size_t i) const { return cells[i]; }
  std::vector<Cell>::const_iterator begin() const { return cells.begin(); }
  std::vector<Cell>::const_iterator end() const { return cells.end(); }
  bool operator==(const Row&) const = default;

  std::vector<Cell> cells;
  // The output filled this row and went on into the row below by itself,
  // as the PC wraps at the right edge, and the row below still holds what
  // it put there: the two are one line.  Set when a glyph comes after the
  // wrap; a line break, a move or a clear there is no wrap, so a row of
  // exactly the width that a line break follows is a line of its own.
  bool wrapped = false;
};

class Screen {
 public:
  // Light grey on black, the colours a PC text screen normally starts in.
  static constexpr uint8_t kStartAttribute = 0x07;

  // `attribute` is the one the PC found at the cursor; its blink bit is
  // dropped, as the console does when the program starts.
  Screen(int columns, int rows, uint8_t attribute = kStartAttribute);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The output position, 1-based.
  int column() const { return column_; }
  int row() const { return row_; }
  uint8_t attribute() const { return attribute_; }
  uint8_t cursor_shape() const { return cursor_shape_; }

  const Cell& At(int column, int row) const { return grid_[row - 1][column - 1]; }
  const Row& RowAt(int row) const { return grid_[row - 1]; }
  // Rows that scrolled off the top, oldest first, each with its wrap mark:
  // the last loses it when the top row that held the rest of its line is
  // blanked.  None are kept once a sink takes them.
  const std::vector<Row>& history() const { return history_; }
  // Hands each row that scrolls off the top to |sink| instead of keeping
  // it: such a row never changes again.  Set before anything scrolls.
  void OnScrolledOff(std::function<void(const Row&)> sink) { scrolled_off_ = std::move(sink); }
  // Whether the top row continues the line of the last row that scrolled
  // off.  A row the sink has taken keeps the mark it went with, so this is
  // what tells that the top row has been blanked since; while the sink
  // takes a row, that row is still the top one and this is about it.
  bool top_continues_scrolled_off() const { return top_continues_scrolled_off_; }

  bool Contains(int column, int row) const;

  // One byte: 7, 8, 10 and 13 are controls, every other byte a glyph.
  void Put(uint8_t byte);
  // Every byte of |bytes| as Put takes it, glyphs a run at a time.
  void PutAll(std::string_view bytes);
  // |times| over: PutAll(text), then a CR and a line feed.
  void PutLines(std::string_view text, size_t times);
  // The line written so far ends here.  A line that filled its row has
  // gone on to the next one already, with nothing to show that it ended:
  // after this the next glyph starts a line of its own instead of
  // continuing it.  Nothing on the screen changes.
  void EndLine() { just_wrapped_ = false; }
  void ClearScreen();
  void MoveCursor(int column, int row);  // ignored when off the screen
  void ClearToEndOfLine();
  void SetTextColor(uint8_t colour);
  void SetCursorShape(uint8_t mode);

 private:
  void Wrap();
  void ContinueWrappedLine();
  void CutFromAbove(int row);
  void LineFeed();
  void Scroll();
  Row BlankRow() const;

  int columns_;
  int rows_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = kStartAttribute;
  uint8_t cursor_shape_ = 1;
  std::vector<Row> grid_;
  std::vector<Row> history_;
  std::function<void(const Row&)> scrolled_off_;
  // The output position came to the start of its row by a wrap, and
  // nothing but a bell, a colour, a cursor shape or a backspace that cannot
  // move has come since: the next glyph continues the line of the row
  // above.  The row above is marked only when that glyph comes, since a
  // line break here ends its line at the edge.
  bool just_wrapped_ = false;
  bool top_continues_scrolled_off_ = false;
};

}  // namespace tambriel
