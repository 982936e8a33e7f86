// Spans as plain values for the tests: what a SpanList holds, one span at
// a time with its bytes, to compare whole and to print.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "menus/menu_change.h"

namespace tambriel::test {

struct Span {
  int64_t record = 0;
  uint8_t offset = 0;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;  // empty in a list of before-bytes alone

  bool operator==(const Span&) const = default;
  friend void PrintTo(const Span& s, std::ostream* os) {
    *os << "{record " << s.record << ", offset " << int{s.offset} << ", before {";
    for (size_t i = 0; i < s.before.size(); ++i) *os << (i ? ", " : "") << int{s.before[i]};
    *os << "}, after {";
    for (size_t i = 0; i < s.after.size(); ++i) *os << (i ? ", " : "") << int{s.after[i]};
    *os << "}}";
  }
};

inline std::vector<Span> SpansOf(const SpanList& list) {
  std::vector<Span> spans;
  for (const SpanView& v : list) {
    Span s;
    s.record = v.record;
    s.offset = v.offset;
    s.before.assign(v.before, v.before + v.size);
    if (v.after) s.after.assign(v.after, v.after + v.size);
    spans.push_back(std::move(s));
  }
  return spans;
}

inline SpanList ListOf(const std::vector<Span>& spans,
                       SpanList::Sides sides = SpanList::Sides::kBoth) {
  SpanList list(sides);
  for (const Span& s : spans) {
    list.Add(s.record, s.offset, s.before.data(), s.after.data(), s.before.size());
  }
  return list;
}

}  // namespace tambriel::test
