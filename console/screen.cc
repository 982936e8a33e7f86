#include "console/screen.h"

#include <algorithm>

namespace tambriel {

namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;

bool IsControl(uint8_t byte) {
  return byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kCarriageReturn;
}

constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBackgroundBits = 0x70;
constexpr uint8_t kBlinkBit = 0x80;

}  // namespace

// At least one column and one row, so that the starting position exists whatever sizes come in.
Screen::Screen(int columns, int rows, uint8_t attribute)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      attribute_(attribute & ~kBlinkBit) {
  grid_.assign(rows_, BlankRow());
}

bool Screen::Contains(int column, int row) const {
  return column >= 1 && column <= columns_ && row >= 1 && row <= rows_;
}

void Screen::Put(uint8_t byte) {
  switch (byte) {
    case kBell:
      return;
    case kBackspace:
      // Never past column 1, so right after a wrap it moves nothing and the
      // next glyph still continues the line.
      if (column_ > 1) --column_;
      return;
    case kLineFeed:
      just_wrapped_ = false;
      LineFeed();
      return;
    case kCarriageReturn:
      just_wrapped_ = false;
      column_ = 1;
      return;
  }
  if (just_wrapped_) ContinueWrappedLine();
  grid_[row_ - 1].cells[column_ - 1] = Cell{byte, attribute_};
  // The PC wraps as soon as the last column is written, not when the next
  // glyph arrives.
  if (++column_ > columns_) Wrap();
}

void Screen::PutAll(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto first = static_cast<uint8_t>(bytes[i]);
    if (IsControl(first)) {
      Put(first);
      ++i;
      continue;
    }
    // The glyphs up to the next control or the end of the row, written
    // straight into it.
    if (just_wrapped_) ContinueWrappedLine();
    std::vector<Cell>& cells = grid_[row_ - 1].cells;
    while (i < bytes.size() && column_ <= columns_) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (IsControl(byte)) break;
      cells[column_ - 1] = Cell{byte, attribute_};
      ++column_;
      ++i;
    }
    if (column_ > columns_) Wrap();
  }
}

void Screen::PutLines(std::string_view text, size_t times) {
  // A text of glyphs alone that stays within its row, written often enough,
  // leaves every row above the last holding it, alike in every cell: from
  // then on each more line only scrolls that same row off the top, and the
  // screen is as it was.  A rebuild shows a line for each of many thousand
  // reports, so from then on only the sink has work.
  bool glyphs_only = text.size() < static_cast<size_t>(columns_);
  for (char c : text) glyphs_only = glyphs_only && !IsControl(static_cast<uint8_t>(c));
  const bool settles = glyphs_only && rows_ >= 2 && scrolled_off_;
  const size_t settled = 2 * static_cast<size_t>(rows_);
  size_t done = 0;
  for (; done < times && !(settles && done >= settled); ++done) {
    PutAll(text);
    just_wrapped_ = false;
    column_ = 1;
    LineFeed();
  }
  for (; done < times; ++done) scrolled_off_(grid_.front());
}

void Screen::ClearScreen() {
  grid_.assign(rows_, BlankRow());
  CutFromAbove(1);
  just_wrapped_ = false;
  column_ = 1;
  row_ = 1;
}

void Screen::MoveCursor(int column, int row) {
  if (!Contains(column, row)) return;
  // What comes next is put where the program chose, not run on from a
  // wrap.  A row moved onto keeps its mark: text written over part of it is
  // what the screen shows of that line, and its end still runs on into the
  // row below.
  just_wrapped_ = false;
  column_ = column;
  row_ = row;
}

void Screen::ClearToEndOfLine() {
  Row& row = grid_[row_ - 1];
  std::fill(row.cells.begin() + (column_ - 1), row.cells.end(), Cell{0x20, attribute_});
  // The end of the row is blank now, so nothing of its line runs over the
  // edge any more: joined to the row below it would put blanks inside a
  // line that never had them.
  row.wrapped = false;
  // Cleared from its start, the row holds nothing of the line above.
  if (column_ == 1) CutFromAbove(row_);
  just_wrapped_ = false;
}

void Screen::SetTextColor(uint8_t colour) {
  uint8_t foreground = colour & kForegroundBits;
  // Colour 20 is 0x14: foreground 4 plus blink, so attribute 0x17 becomes 0x10 | 0x04 | 0x80 =
  // 0x94.
  uint8_t blink = colour > kForegroundBits ? kBlinkBit : 0;
  attribute_ = (attribute_ & kBackgroundBits) | foreground | blink;
}

void Screen::SetCursorShape(uint8_t mode) {
  if (mode == 0 || mode == 1) cursor_shape_ = mode;
}

void Screen::Wrap() {
  column_ = 1;
  LineFeed();
  just_wrapped_ = true;
}

// A glyph is put right after a wrap: the row that wrapped runs on into this
// one.  That row is the one above, even when the wrap scrolled.
void Screen::ContinueWrappedLine() {
  just_wrapped_ = false;
  if (row_ > 1) {
    grid_[row_ - 2].wrapped = true;
    return;
  }
  // A screen of one row: the row that wrapped has scrolled off already.
  if (!scrolled_off_ && !history_.empty()) history_.back().wrapped = true;
  top_continues_scrolled_off_ = true;
}

// Row |row| no longer holds what the line of the row above ran on into it.
void Screen::CutFromAbove(int row) {
  if (row > 1) {
    grid_[row - 2].wrapped = false;
    return;
  }
  if (top_continues_scrolled_off_ && !scrolled_off_ && !history_.empty())
    history_.back().wrapped = false;
  top_continues_scrolled_off_ = false;
}

void Screen::LineFeed() {
  if (row_ < rows_)
    ++row_;
  else
    Scroll();
}

void Screen::Scroll() {
  const bool top_wrapped = grid_.front().wrapped;
  if (scrolled_off_) {
    // The top row's cells become the new bottom row's.
    scrolled_off_(grid_.front());
    std::rotate(grid_.begin(), grid_.begin() + 1, grid_.end());
    Row& bottom = grid_.back();
    std::fill(bottom.cells.begin(), bottom.cells.end(), Cell{0x20, attribute_});
    bottom.wrapped = false;
  } else {
    history_.push_back(std::move(grid_.front()));
    grid_.erase(grid_.begin());
    grid_.push_back(BlankRow());
  }
  // When the row that went wrapped, its line runs on into the new top row.
  top_continues_scrolled_off_ = top_wrapped;
}

Row Screen::BlankRow() const { return Row(columns_, Cell{0x20, attribute_}); }

}  // namespace tambriel
