#include "menus/area_reference.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tambriel {

namespace {

// A "/" further right leaves at most one character of the field for the
// number; such a reference counts as unreadable and is logged as one blank.
constexpr size_t kLastReferencePosition = 76;  // 1-based
constexpr size_t kMaxDigitText = 3;

// The first "/F=", and only when there is none the first "/f=".
size_t FindReference(std::string_view text) {
  size_t p = text.find("/F=");
  return p != std::string_view::npos ? p : text.find("/f=");
}

bool MeansNoArea(char c) { return c == '*' || c == '-' || c == '+'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits, or "$" and hex digits; the text is at most three
// characters, so the value stays below 1000.
std::optional<int> ParseAreaNumber(std::string_view digits) {
  bool hex = !digits.empty() && digits.front() == '$';
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  int base = hex ? 16 : 10;
  int value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

std::optional<int> NewAreaFor(int old_area, const RenumberContext& context) {
  const int moved = context.NewArea(old_area);
  if (moved == 0) return std::nullopt;
  return moved;
}

// After a compress, the number of a blank area that no index line took
// names whatever area moved into its place: the entry would silently open
// another area, so it is better reported than kept or rewritten.
bool NamesUntakenBlank(int value, const RenumberContext& context) {
  size_t v = static_cast<size_t>(value);
  return value > 0 && v < context.untaken_blank.size() && context.untaken_blank[v];
}

// An area beyond what the map speaks for moves all the same (a rebuilt
// board file holds 200 areas): left as it is, the entry would open another
// area, or none.
bool NamesAreaPastTheMap(int value, const RenumberContext& context) {
  size_t v = static_cast<size_t>(value);
  return value > 0 && v < context.named_past_map.size() && context.named_past_map[v];
}

// A number past the board file's last record names no area, before the
// rebuild or after it: the operator should hear of the entry.
bool NamesAreaPastTheEnd(int value, const RenumberContext& context) {
  return context.records > 0 && value > context.records;
}

// |out| has been cleared.
void Reported(std::string_view logged, ReferenceOutcome& out,
              ReportReason reason = ReportReason::kUnreadable, int area = 0) {
  out.reported = true;
  out.logged_text.append(logged);
  out.reason = reason;
  out.area = area;
}

}  // namespace

int RenumberContext::NewArea(int old_area) const {
  if (!indexed_) {
    // The first entry that actually moves an area wins; entries that leave
    // an area where it was are passed over.  Menus hold area numbers of one
    // byte: a larger value names no area the map can speak for, even where
    // a board file once grew that long.
    moved_.fill(0);
    if (map != nullptr) {
      const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), map->size());
      for (size_t k = 0; k < n; ++k) {
        const RenumberEntry& e = (*map)[k];
        if (e.old_area < 0 || e.old_area > 255 || e.new_area == e.old_area) continue;
        int& slot = moved_[static_cast<size_t>(e.old_area)];
        if (slot == 0) slot = e.new_area;
      }
    }
    indexed_ = true;
  }
  if (old_area < 0 || old_area > 255) return 0;
  return moved_[static_cast<size_t>(old_area)];
}

ReferenceOutcome RenumberReference(std::string_view text, const RenumberContext& context) {
  ReferenceOutcome out;
  RenumberReference(text, context, out);
  return out;
}

void RenumberReference(std::string_view text, const RenumberContext& context,
                       ReferenceOutcome& out) {
  out.reported = false;
  out.logged_text.clear();
  out.reason = ReportReason::kUnreadable;
  out.area = 0;
  out.rewritten = false;
  out.new_text.clear();
  text = text.substr(0, std::min(text.size(), kEntryDataCapacity));
  size_t p = FindReference(text);
  if (p == std::string_view::npos) return;
  size_t q = p + 3;  // the first character after the equals sign
  if (q < text.size() && MeansNoArea(text[q])) return;
  if (p + 1 > kLastReferencePosition) return Reported(" ", out);

  std::string_view run = text.substr(q);
  run = run.substr(0, run.find(' '));
  // A longer number cannot be read from its first three characters without
  // pointing the entry at another area ("/F=1234" read as 123).
  if (run.size() > kMaxDigitText) return Reported(text, out);
  std::optional<int> value = ParseAreaNumber(run);
  if (!value) return Reported(text, out);
  if (NamesUntakenBlank(*value, context)) {
    return Reported(text, out, ReportReason::kBlankArea, *value);
  }
  if (NamesAreaPastTheMap(*value, context)) {
    return Reported(text, out, ReportReason::kPastTheMap, *value);
  }
  if (NamesAreaPastTheEnd(*value, context)) {
    return Reported(text, out, ReportReason::kPastLastRecord, *value);
  }

  std::optional<int> new_area = NewAreaFor(*value, context);
  if (!new_area) return;
  char digits[12];  // any int
  const size_t n_digits =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, *new_area).ptr - digits);
  // Cutting the text to the field may only lose what follows the number:
  // "/F=5" at position 76 given area 123 would end as "/F=12", another area.
  if (q + n_digits > kEntryDataCapacity) {
    return Reported(text, out, ReportReason::kNoRoom, *value);
  }
  out.rewritten = true;
  // Made in place: half the entries of a board's menus may be rewritten.
  std::string& to = out.new_text;
  const std::string_view rest = text.substr(q + run.size());
  to.reserve(q + n_digits + rest.size());
  to.append(text.substr(0, q)).append(digits, n_digits).append(rest);
  if (to.size() > kEntryDataCapacity) to.resize(kEntryDataCapacity);
}

}  // namespace tambriel
