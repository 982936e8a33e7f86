#include "menus/menu_record.h"

#include <algorithm>

#include "menus/area_reference.h"

namespace tambriel {

std::string_view EntryDataText(const uint8_t* record) {
  size_t length = std::min<size_t>(record[kEntryDataOffset], kEntryDataCapacity);
  return std::string_view(reinterpret_cast<const char*>(record + kEntryDataOffset + 1), length);
}

bool MayHoldReference(const uint8_t* record) {
  std::string_view text = EntryDataText(record);
  return text.find("/F=") != std::string_view::npos || text.find("/f=") != std::string_view::npos;
}

MenuRecordOutcome RenumberMenuRecord(const uint8_t* record, int64_t index,
                                     const RenumberContext& context) {
  MenuRecordOutcome out;
  ReferenceOutcome ref = RenumberReference(EntryDataText(record), context);
  if (ref.reported) out.report = MenuReport{index, record[kEntryTypeOffset], ref.logged_text};
  if (!ref.rewritten) return out;
  // The length byte and the new text over the field; the bytes of the field
  // behind the new text mean nothing and stay as read.
  uint8_t field[1 + kEntryDataCapacity];
  const size_t n = ref.new_text.size();
  field[0] = static_cast<uint8_t>(n);
  std::copy(ref.new_text.begin(), ref.new_text.end(), field + 1);
  const uint8_t* old = record + kEntryDataOffset;
  // From the first byte the rewrite changes to the last.
  size_t first = 0, end = 1 + n;
  while (first < end && old[first] == field[first]) ++first;
  while (end > first && old[end - 1] == field[end - 1]) --end;
  if (first == end) return out;
  MenuSpan span;
  span.record = index;
  span.offset = static_cast<uint8_t>(kEntryDataOffset + first);
  span.before.assign(old + first, old + end);
  span.after.assign(field + first, field + end);
  out.span = std::move(span);
  out.new_text = std::move(ref.new_text);
  return out;
}

}  // namespace tambriel
