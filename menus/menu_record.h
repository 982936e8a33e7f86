// One 167-byte record of a menu file.  Only EntryType and EntryData are
// read; a rewritten record keeps every other byte as it was.
#pragma once

#include <optional>
#include <string>

#include "menus/renumber_menus.h"

constexpr size_t kEntryTypeOffset = 0;
constexpr size_t kEntryDataOffset = 84;  // the length byte; the characters follow

// The data text: never more than the field's 80 characters, whatever the
// length byte says.
std::string_view EntryDataText(const MenuRecord& record);

struct MenuRecordOutcome {
  std::optional<MenuRecord> rewritten;
  std::optional<MenuReport> report;
};

MenuRecordOutcome RenumberMenuRecord(const MenuRecord& record, int64_t index,
                                     const RenumberContext& context);
