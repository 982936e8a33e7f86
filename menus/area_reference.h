// The "/F=" area reference of one menu entry's data text: whether the
// renumbering can read it, and what the text becomes when the area it names
// has a new number.  Pure: no files, no screen.
#pragma once

#include <string>
#include <string_view>

#include "areadata/records.h"
#include "menus/renumber_map.h"

namespace tambriel {

struct ReferenceOutcome {
  // The reference cannot be trusted: it goes to MENUS.ERR and the screen,
  // and the text stays as it is.
  bool reported = false;
  std::string logged_text;  // the text as MENUS.ERR shows it, when reported
  ReportReason reason = ReportReason::kUnreadable;  // when reported
  int area = 0;  // the area the reference names, when it reads as one

  bool rewritten = false;
  std::string new_text;  // at most kEntryDataCapacity characters, when rewritten
};

// |text| is the entry's data text, at most kEntryDataCapacity characters.
ReferenceOutcome RenumberReference(std::string_view text, const RenumberContext& context);
// The same into |out|, whose texts keep their storage from one call to the
// next: a board's menus hold many thousand entries, and a text allocated
// for each, freed at once, costs more than the rule.
void RenumberReference(std::string_view text, const RenumberContext& context,
                       ReferenceOutcome& out);

}  // namespace tambriel
