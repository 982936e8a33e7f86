/*
 * Compares names byte by byte, folding only a to z whatever the locale.
 */
#include "dos/names.h"

namespace tambriel {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative glob with backtracking to the last star.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // A star takes nothing at first, and its place is kept for a retry.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character: "*ab" on "aab" fails at the second "a", then
      // restarts there and matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // A pattern with characters still unmatched fails.
  return p == pattern.size();
}

}  // namespace tambriel
