// The screen as plain text, for output that is not a terminal: logs, cron
// mail and the end-to-end tests read this instead of escape sequences.
//
// A line the screen wrapped at its right edge is one line here, however
// many rows it took, so that a long path or message stays whole for grep
// and copying.  Each line loses its trailing blanks, is drawn in code page
// 437 glyphs as UTF-8 and ends with "\n".
#pragma once

#include <cstddef>
#include <string>

#include "console/screen.h"

namespace tambriel {

// The transcript's lines, made from rows given one after another, oldest
// first.  Where a line runs on from one row into the next, the blanks at
// the end of the first are part of it (a blank in the last column may
// stand between two words); a line is trimmed only where it ends.  Those
// blanks wait, as a count, until the line goes on past them, so that the
// text of a line goes out as its rows come however long it is.
class TranscriptLines {
 public:
  // |row| on the line of the row before it when |continues| (that row
  // wrapped into this one), else on a line of its own.
  void Add(std::string& out, const Row& row, bool continues);
  // The rows of |screen| down to its last non-blank one, after the rows
  // that scrolled off it (given to Add already), then the end of the last
  // line.
  void AddScreen(std::string& out, const Screen& screen);
  // Ends the line the rows so far are on, if one is begun.
  void EndLine(std::string& out);

 private:
  bool open_ = false;  // a line is begun and its "\n" not yet written
  size_t held_blanks_ = 0;
  // A rebuild scrolls the same row off many thousand times: the text of
  // the last row given, without its trailing blanks, and how many they are.
  Row last_row_;
  std::string last_text_;
  size_t last_blanks_ = 0;
};

// The rows that scrolled off the top and were kept, then the screen's rows
// down to its last non-blank one.
std::string Transcript(const Screen& screen);

}  // namespace tambriel
