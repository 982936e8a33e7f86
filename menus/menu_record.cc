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
  MenuRecord after;
  std::copy_n(record, kMenuRecordSize, after.begin());
  // Bytes of the field behind the new text mean nothing and stay as read.
  after[kEntryDataOffset] = static_cast<uint8_t>(ref.new_text.size());
  std::copy(ref.new_text.begin(), ref.new_text.end(), after.begin() + kEntryDataOffset + 1);
  // From the first byte the rewrite changes to the last.
  size_t first = 0, end = kMenuRecordSize;
  while (first < end && record[first] == after[first]) ++first;
  while (end > first && record[end - 1] == after[end - 1]) --end;
  if (first == end) return out;
  MenuSpan span;
  span.record = index;
  span.offset = static_cast<uint8_t>(first);
  span.before.assign(record + first, record + end);
  span.after.assign(after.begin() + static_cast<long>(first), after.begin() + static_cast<long>(end));
  out.span = std::move(span);
  return out;
}

}  // namespace tambriel
