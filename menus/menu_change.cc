/*
 * Decodes packed spans and packs reports for a menu change. An iterator reads the span it stands
 * on into its own view, whose pointers lead into the list's storage, so an Add that grows the list
 * leaves them dangling. Reports are decoded by ForEach, which relies on the layout written here.
 */
#include "menus/menu_change.h"

namespace tambriel {

void SpanList::Iterator::Read() {
  if (at_ == end_) return;
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= uint64_t{at_[i]} << (8 * i);
  view_.record = static_cast<int64_t>(r);
  view_.offset = at_[8];
  // The next step relies on this size: 3 bytes with both sides take 10 + 2 * 3 = 16.
  view_.size = at_[9];
  view_.before = at_ + kHead;
  view_.after = both_ ? at_ + kHead + view_.size : nullptr;
}

SpanList::Iterator SpanList::begin() const {
  Iterator it;
  it.at_ = bytes_.data();
  it.end_ = bytes_.data() + used_;
  it.both_ = both_sides();
  it.Read();
  return it;
}

SpanList::Iterator SpanList::end() const {
  Iterator it;
  it.at_ = bytes_.data() + used_;
  it.end_ = it.at_;
  it.both_ = both_sides();
  return it;
}

SpanView SpanList::back() const {
  SpanView last;
  // Spans vary in length, so the last is reached only by walking from the first.
  for (const SpanView& span : *this) last = span;
  return last;
}

FileDigest DigestOf(const uint8_t* bytes, size_t n) {
  FileDigest d;
  d.size = static_cast<int64_t>(n);
  d.sha = Sha256Of(bytes, n);
  return d;
}

void ReportList::Add(int64_t record, uint8_t type, std::string_view text, ReportReason reason,
                     int area) {
  const auto r = static_cast<uint32_t>(record);
  // The length has one byte: 300 uncut would be stored as 44, and ForEach would read leftover text
  // as the next head.
  const size_t n = std::min<size_t>(text.size(), 255);
  const auto a = static_cast<uint16_t>(area);
  const uint8_t head[kHead] = {static_cast<uint8_t>(r),      static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24),
                               type,                          static_cast<uint8_t>(reason),
                               static_cast<uint8_t>(a),       static_cast<uint8_t>(a >> 8),
                               static_cast<uint8_t>(n)};
  bytes_.insert(bytes_.end(), head, head + sizeof head);
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  ++count_;
}

std::vector<int64_t> ReportList::Records() const {
  std::vector<int64_t> records;
  records.reserve(count_);
  ForEach([&](const ReportView& r) { records.push_back(r.record); });
  return records;
}

}  // namespace tambriel
