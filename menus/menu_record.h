// One 167-byte record of a menu file.  Only EntryType and EntryData are
// read; a rewritten record keeps every other byte as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "areadata/records.h"
#include "menus/area_reference.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

// The data text: never more than the field's 80 characters, whatever the
// length byte says.
std::string_view EntryDataText(const uint8_t* record);

// Whether a record can hold a reference at all: its text has "/F=" or
// "/f=".  Most records of a menu have none, and need no more work.
bool MayHoldReference(const uint8_t* record);

// What a rewrite of a record's data text changes in the record: the bytes
// from |first| to |end| of the field (its length byte first), which |field|
// holds as they will be.
struct FieldChange {
  size_t first = 0;
  size_t end = 0;
  uint8_t field[1 + kEntryDataCapacity];

  bool empty() const { return first == end; }
  size_t size() const { return end - first; }
  // Where the change begins in the record.
  uint8_t offset() const { return static_cast<uint8_t>(kEntryDataOffset + first); }
  const uint8_t* Before(const uint8_t* record) const { return record + offset(); }
  const uint8_t* After() const { return field + first; }
};

// The change a rewrite of |record|'s data text to |new_text| makes.
FieldChange ChangeOfField(const uint8_t* record, std::string_view new_text);

// Renumbers the reference record |index| holds, if any: adds to |spans|
// the bytes the rewrite changes, and to |reports| the record's line when
// its reference cannot be read.  |ref| is scratch the caller keeps across
// the records of a menu, so that they share its buffers.
void RenumberMenuRecord(const uint8_t* record, int64_t index, const RenumberContext& context,
                        ReferenceOutcome& ref, SpanList& spans, ReportList& reports);

}  // namespace tambriel
