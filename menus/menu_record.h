// One 167-byte record of a menu file.  Only EntryType and EntryData are
// read; a rewritten record keeps every other byte as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "areadata/records.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

// The data text: never more than the field's 80 characters, whatever the
// length byte says.
std::string_view EntryDataText(const uint8_t* record);

struct MenuRecordOutcome {
  std::optional<MenuSpan> span;
  std::optional<MenuReport> report;
  std::string new_text;  // the data text after the rewrite, when there is a span
};

// Whether a record can hold a reference at all: its text has "/F=" or
// "/f=".  Most records of a menu have none, and need no more work.
bool MayHoldReference(const uint8_t* record);

MenuRecordOutcome RenumberMenuRecord(const uint8_t* record, int64_t index,
                                     const RenumberContext& context);

}  // namespace tambriel
