#include "menus/menu_record.h"

#include <algorithm>

#include "menus/area_reference.h"

std::string_view EntryDataText(const MenuRecord& record) {
  size_t length = std::min<size_t>(record[kEntryDataOffset], kEntryDataCapacity);
  const char* chars = reinterpret_cast<const char*>(record.data() + kEntryDataOffset + 1);
  return std::string_view(chars, length);
}

MenuRecordOutcome RenumberMenuRecord(const MenuRecord& record, int64_t index,
                                     const RenumberContext& context) {
  ReferenceOutcome ref = RenumberReference(EntryDataText(record), context);
  MenuRecordOutcome out;
  if (ref.reported) out.report = MenuReport{index, record[kEntryTypeOffset], ref.logged_text};
  if (ref.rewritten) {
    MenuRecord after = record;
    // Bytes of the field behind the new text mean nothing and stay as read.
    after[kEntryDataOffset] = static_cast<uint8_t>(ref.new_text.size());
    std::copy(ref.new_text.begin(), ref.new_text.end(), after.begin() + kEntryDataOffset + 1);
    if (after != record) out.rewritten = after;
  }
  return out;
}
