// The screen as plain text, for output that is not a terminal: logs, cron
// mail and the end-to-end tests read this instead of escape sequences.
#pragma once

#include <string>
#include <vector>

namespace tambriel {

class Screen;
struct Cell;

// One row as the transcript shows it, "\n" and all.
void AppendTranscriptRow(std::string& out, const std::vector<Cell>& row);

// The rows that scrolled off the top, oldest first, then the screen's rows
// down to its last non-blank one.  Each row loses its trailing blanks, is
// drawn in code page 437 glyphs as UTF-8 and ends with "\n".
std::string Transcript(const Screen& screen);

}  // namespace tambriel
