// The "/F=" reference reader and rewriter on any entry text and any map:
// a rewrite keeps the text before the number and the text after it, puts
// in the new number the map's first moving entry gives the number read,
// and never outgrows the field; a report logs the text as it is (or one
// blank); no text is both, and a text without "/F=" or "/f=" is neither.
// And on a whole menu record: the span of a rewrite holds exactly the bytes
// that change, all inside the data text, with the record's bytes before
// and the rewrite's after, added after the spans of the records before it;
// a report carries the record's number, type and logged text; a record
// that cannot hold a reference adds neither.  The reader gives the same
// into an outcome a reading before it filled in.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "menus/area_reference.h"
#include "menus/menu_record.h"

using namespace tambriel;

namespace {

RenumberContext ContextFrom(FuzzInput& in, RenumberMap* map) {
  const size_t entries = in.Byte() % 16;
  for (size_t k = 0; k < entries; ++k) {
    const uint8_t a = in.Byte();
    // Mostly numbers a menu can hold; now and then one no menu byte can.
    int old_area = a < 240 ? 1 + a % 255 : 200 + a * 3;
    int new_area = 1 + in.Byte() % 200;
    map->push_back({old_area, new_area});
  }
  RenumberContext context;
  context.map = map;
  context.count = static_cast<int>(in.Byte() % (entries + 2));  // also more than the map holds
  const size_t blanks = in.Byte() % 32;
  context.untaken_blank.assign(blanks, false);
  for (size_t i = 0; i < blanks; ++i) context.untaken_blank[i] = in.Byte() & 1;
  // Mostly a board file of 200 records or more; now and then of fewer than
  // the numbers the texts hold, or not known.
  const uint8_t records = in.Byte();
  context.records = records < 0x10 ? 0 : records < 0x40 ? records : 200 + records;
  return context;
}

// The number text of a reference: decimal, or "$" and hex.
std::optional<int> NumberOf(std::string_view run) {
  const bool hex = !run.empty() && run[0] == '$';
  if (hex) run.remove_prefix(1);
  if (run.empty()) return std::nullopt;
  int value = 0;
  for (char c : run) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    if (d >= (hex ? 16 : 10)) return std::nullopt;
    value = value * (hex ? 16 : 10) + d;
  }
  return value;
}

// The texts of two outcomes, which the reader fills in as it goes.
bool SameOutcome(const ReferenceOutcome& a, const ReferenceOutcome& b);

void CheckText(const std::string& raw, const RenumberContext& context, const RenumberMap& map) {
  const std::string text = raw.substr(0, std::min(raw.size(), kEntryDataCapacity));
  const ReferenceOutcome out = RenumberReference(raw, context);
  // Into an outcome that holds another text's reading, the same.
  ReferenceOutcome again;
  again.reported = again.rewritten = true;
  again.logged_text = again.new_text = "/F=1 left from an earlier text";
  RenumberReference(raw, context, again);
  FUZZ_CHECK(SameOutcome(again, out));
  FUZZ_CHECK(!(out.reported && out.rewritten));
  size_t p = text.find("/F=");
  if (p == std::string::npos) p = text.find("/f=");
  if (p == std::string::npos) FUZZ_CHECK(!out.reported && !out.rewritten);
  if (out.reported) FUZZ_CHECK(out.logged_text == text || out.logged_text == " ");
  // A reason that names an area names the one the text does, and is true
  // of it.
  if (out.reported && out.reason != ReportReason::kUnreadable) {
    FUZZ_CHECK(p != std::string::npos && out.area > 0);
    if (out.reason == ReportReason::kBlankArea) {
      FUZZ_CHECK(static_cast<size_t>(out.area) < context.untaken_blank.size() &&
                 context.untaken_blank[static_cast<size_t>(out.area)]);
    }
    if (out.reason == ReportReason::kPastLastRecord) {
      FUZZ_CHECK(context.records > 0 && out.area > context.records);
    }
  }
  if (!out.rewritten) return;

  FUZZ_CHECK(out.new_text.size() <= kEntryDataCapacity);
  FUZZ_CHECK(out.new_text != text);
  FUZZ_CHECK(p != std::string::npos);
  const size_t q = p + 3;
  FUZZ_CHECK(out.new_text.compare(0, q, text, 0, q) == 0);
  // The new number is whole and has no leading zero.
  const size_t end = out.new_text.find_first_not_of("0123456789", q);
  const std::string digits = out.new_text.substr(q, end == std::string::npos ? end : end - q);
  FUZZ_CHECK(!digits.empty() && digits.size() <= 3 && digits[0] != '0');
  const int number = std::stoi(digits);
  // The old number runs to the next blank; what follows it stays.
  const std::string run = text.substr(q, text.find(' ', q) == std::string::npos
                                             ? std::string::npos
                                             : text.find(' ', q) - q);
  const std::string rest = text.substr(q + run.size());
  FUZZ_CHECK(out.new_text == (text.substr(0, q) + digits + rest).substr(0, kEntryDataCapacity));
  // It is what the first entry of the map that moves the old number gives.
  const std::optional<int> old_area = NumberOf(run);
  FUZZ_CHECK(old_area.has_value() && *old_area <= 255);
  // Within the board file: a number past its last record names no area.
  FUZZ_CHECK(context.records == 0 || *old_area <= context.records);
  FUZZ_CHECK(!(*old_area > 0 && static_cast<size_t>(*old_area) < context.untaken_blank.size() &&
               context.untaken_blank[static_cast<size_t>(*old_area)]));
  const size_t count = std::min(map.size(), static_cast<size_t>(std::max(context.count, 0)));
  auto it = std::find_if(map.begin(), map.begin() + static_cast<long>(count), [&](const RenumberEntry& e) {
    return e.old_area == *old_area && e.new_area != e.old_area;
  });
  FUZZ_CHECK(it != map.begin() + static_cast<long>(count));
  FUZZ_CHECK(it->new_area == number);
}

// The texts of two outcomes, which the reader fills in as it goes.
bool SameOutcome(const ReferenceOutcome& a, const ReferenceOutcome& b) {
  return a.reported == b.reported && a.rewritten == b.rewritten &&
         (!a.reported ||
          (a.logged_text == b.logged_text && a.reason == b.reason && a.area == b.area)) &&
         (!a.rewritten || a.new_text == b.new_text);
}

// |record| as record |index| of a menu whose earlier records have added
// what they add to |spans| and |reports|, with |scratch| as the earlier
// records left it.
void CheckRecord(const MenuRecord& record, int64_t index, const RenumberContext& context,
                 ReferenceOutcome& scratch, SpanList& spans, ReportList& reports) {
  const size_t spans_were = spans.size();
  const size_t spans_bytes = spans.bytes().size();
  const size_t reports_were = reports.size();
  RenumberMenuRecord(record.data(), index, context, scratch, spans, reports);
  const ReferenceOutcome ref = RenumberReference(EntryDataText(record.data()), context);
  if (!MayHoldReference(record.data())) {
    FUZZ_CHECK(spans.size() == spans_were && reports.size() == reports_were);
    FUZZ_CHECK(!ref.reported && !ref.rewritten);
    return;
  }
  // What the record's reading left in the scratch is what a reading of its
  // own gives: nothing of the record before it stays.
  FUZZ_CHECK(SameOutcome(scratch, ref));

  FUZZ_CHECK(reports.size() == reports_were + (ref.reported ? 1 : 0));
  if (ref.reported) {
    bool seen = false;
    size_t at = 0;
    reports.ForEach([&](const ReportView& r) {
      if (at++ != reports_were) return;
      seen = true;
      FUZZ_CHECK(r.record == index);
      FUZZ_CHECK(r.type == record[kEntryTypeOffset]);
      FUZZ_CHECK(r.text == ref.logged_text);
      FUZZ_CHECK(r.reason == ref.reason && r.area == ref.area);
    });
    FUZZ_CHECK(seen);
  }

  FUZZ_CHECK(spans.size() == spans_were + (ref.rewritten ? 1 : 0));
  if (!ref.rewritten) {
    FUZZ_CHECK(spans.bytes().size() == spans_bytes);
    return;
  }
  // One span more, with both its sides, after the spans before it.
  FUZZ_CHECK(spans.both_sides());
  const SpanView span = spans.back();
  FUZZ_CHECK(span.record == index);
  FUZZ_CHECK(span.size > 0 && span.before != nullptr && span.after != nullptr);
  FUZZ_CHECK(spans.bytes().size() == spans_bytes + SpanList::kHead + 2 * span.size);
  // Within the data text: its length byte and its 80 characters.
  FUZZ_CHECK(span.offset >= kEntryDataOffset);
  FUZZ_CHECK(span.offset + span.size <= kEntryDataOffset + 1 + kEntryDataCapacity);
  FUZZ_CHECK(span.FileOffset() == index * static_cast<int64_t>(kMenuRecordSize) + span.offset);
  FUZZ_CHECK(span.FileEnd() == span.FileOffset() + static_cast<int64_t>(span.size));
  FUZZ_CHECK(std::equal(span.before, span.before + span.size, record.begin() + span.offset));
  // Just the bytes that change: its first and last do.
  FUZZ_CHECK(span.before[0] != span.after[0]);
  FUZZ_CHECK(span.before[span.size - 1] != span.after[span.size - 1]);
  // Put in, it makes a record whose text is the rewrite, and whose length
  // byte is within the field.
  MenuRecord after = record;
  std::copy(span.after, span.after + span.size, after.begin() + span.offset);
  FUZZ_CHECK(after[kEntryDataOffset] <= kEntryDataCapacity);
  FUZZ_CHECK(EntryDataText(after.data()) == ref.new_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  RenumberMap map;
  const RenumberContext context = ContextFrom(in, &map);
  const std::string raw = in.Piece(120);
  CheckText(raw, context, map);

  const int64_t index = in.Byte() | (static_cast<int64_t>(in.Byte()) << 8);
  MenuRecord record{};
  const std::string bytes = in.Rest();
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  // Two records of one menu, read with one scratch outcome into one list
  // of spans and one of reports, as a menu's records are: the record, and
  // the same text as a record stores it.
  ReferenceOutcome scratch;
  SpanList spans;
  ReportList reports;
  CheckRecord(record, index, context, scratch, spans, reports);
  MenuRecord stored = record;
  StoreShortString(stored.data() + kEntryDataOffset, kEntryDataCapacity, raw);
  CheckRecord(stored, index + 1, context, scratch, spans, reports);
  // Each span lies after the one before it.
  int64_t end = 0;
  for (const SpanView& span : spans) {
    FUZZ_CHECK(span.FileOffset() >= end);
    end = span.FileEnd();
  }
  const SpanList copy = spans;
  FUZZ_CHECK(copy == spans);
  return 0;
}
