#include "menus/menu_record.h"

#include <algorithm>

namespace tambriel {

std::string_view EntryDataText(const uint8_t* record) {
  size_t length = std::min<size_t>(record[kEntryDataOffset], kEntryDataCapacity);
  return std::string_view(reinterpret_cast<const char*>(record + kEntryDataOffset + 1), length);
}

bool MayHoldReference(const uint8_t* record) {
  std::string_view text = EntryDataText(record);
  return text.find("/F=") != std::string_view::npos || text.find("/f=") != std::string_view::npos;
}

FieldChange ChangeOfField(const uint8_t* record, std::string_view new_text) {
  FieldChange change;
  // The length byte and the new text over the field; the bytes of the field
  // behind the new text mean nothing and stay as read.
  const size_t n = new_text.size();
  change.field[0] = static_cast<uint8_t>(n);
  std::copy(new_text.begin(), new_text.end(), change.field + 1);
  const uint8_t* old = record + kEntryDataOffset;
  // From the first byte the rewrite changes to the last.
  size_t first = 0, end = 1 + n;
  while (first < end && old[first] == change.field[first]) ++first;
  while (end > first && old[end - 1] == change.field[end - 1]) --end;
  change.first = first;
  change.end = end;
  return change;
}

void RenumberMenuRecord(const uint8_t* record, int64_t index, const RenumberContext& context,
                        ReferenceOutcome& ref, SpanList& spans, ReportList& reports) {
  if (!MayHoldReference(record)) return;
  RenumberReference(EntryDataText(record), context, ref);
  if (ref.reported) {
    reports.Add(index, record[kEntryTypeOffset], ref.logged_text, ref.reason, ref.area);
  }
  if (!ref.rewritten) return;
  const FieldChange change = ChangeOfField(record, ref.new_text);
  if (change.empty()) return;
  spans.Add(index, change.offset(), change.Before(record), change.After(), change.size());
}

}  // namespace tambriel
