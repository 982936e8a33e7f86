// One record renumbered alone, its outcome as one value: what a test or a
// fuzz target looks at, where the planner adds straight to a menu's lists.
#pragma once

#include <cstdint>
#include <string>

#include "menus/menu_record.h"

namespace tambriel {

struct MenuRecordOutcome {
  SpanList span;  // the record's one span when the rewrite changes it, else empty
  bool reported = false;
  std::string logged_text;  // the text as MENUS.ERR shows it, when reported
};

inline MenuRecordOutcome RenumberMenuRecord(const uint8_t* record, int64_t index,
                                            const RenumberContext& context) {
  MenuRecordOutcome out;
  ReferenceOutcome ref;
  ReportList reports;
  RenumberMenuRecord(record, index, context, ref, out.span, reports);
  reports.ForEach([&](const ReportView& r) {
    out.reported = true;
    out.logged_text = std::string(r.text);
  });
  return out;
}

}  // namespace tambriel
