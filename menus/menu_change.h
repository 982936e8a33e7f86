// What the renumbering does to the menu files, as data: the bytes of a
// record it rewrites (a span), and the records it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "dos/paths.h"

namespace tambriel {

// One rewritten record: the bytes from |offset| to |offset| plus their
// length, as the file holds them before the rebuild and after it.  A
// reference changes a few bytes of its record's text, and a span holds
// just those.
struct MenuSpan {
  int64_t record = 0;  // the record's number from 0
  uint8_t offset = 0;  // where in the record the span begins
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;  // as long as |before|

  int64_t FileOffset() const {
    return record * static_cast<int64_t>(kMenuRecordSize) + offset;
  }
  int64_t FileEnd() const { return FileOffset() + static_cast<int64_t>(before.size()); }
  bool operator==(const MenuSpan&) const = default;
};

// The spans of one menu file, in record order.
struct MenuFileSpans {
  HostPath path;
  std::vector<MenuSpan> spans;
  bool operator==(const MenuFileSpans&) const = default;
};

// A record whose reference cannot be read: it goes to MENUS.ERR and the
// screen, and stays as it is.
struct MenuReport {
  int64_t record = 0;
  uint8_t type = 0;
  std::string text;  // EntryData as the log shows it
};

}  // namespace tambriel
