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

using Row = std::vector<Cell>;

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
  // Rows that scrolled off the top, oldest first; none are kept once a
  // sink takes them.
  const std::vector<Row>& history() const { return history_; }
  // Hands each row that scrolls off the top to |sink| instead of keeping
  // it: such a row never changes again.
  void OnScrolledOff(std::function<void(const Row&)> sink) { scrolled_off_ = std::move(sink); }

  bool Contains(int column, int row) const;

  // One byte: 7, 8, 10 and 13 are controls, every other byte a glyph.
  void Put(uint8_t byte);
  // Every byte of |bytes| as Put takes it, glyphs a run at a time.
  void PutAll(std::string_view bytes);
  // |times| over: PutAll(text), then a CR and a line feed.
  void PutLines(std::string_view text, size_t times);
  void ClearScreen();
  void MoveCursor(int column, int row);  // ignored when off the screen
  void ClearToEndOfLine();
  void SetTextColor(uint8_t colour);
  void SetCursorShape(uint8_t mode);

 private:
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
};

}  // namespace tambriel
