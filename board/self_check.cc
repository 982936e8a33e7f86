/*
 * Compares each menu record as it is with the same record as the change would leave it, and
 * follows both references to the area records they name. ReadReference turns an entry's text into
 * a number with its place, NamedArea turns the number into a record of one board file, and Menu
 * asks that the two records agree byte for byte. The first disagreement ends the check with a
 * status that describes both sides. Nothing is modified here.
 */
#include "board/self_check.h"

#include <algorithm>
#include <cstring>

#include "areadata/records.h"

namespace tambriel {

namespace {

constexpr size_t kTextCapacity = kEntryDataCapacity;
// A reference whose "/" stands further right leaves no room to read it.
constexpr size_t kLastSlash = 76;  // 1-based

// The length byte is clipped to the field, so a corrupt length cannot lead past it. The view
// points into the record and holds no copy.
std::string_view TextOf(const uint8_t* record) {
  const size_t n = std::min<size_t>(record[kEntryDataOffset], kTextCapacity);
  return {reinterpret_cast<const char*>(record + kEntryDataOffset + 1), n};
}

// Gives -1 both for a character that is no digit and for a digit too large for the base: "A" is 10
// in base 16, but -1 in base 10.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

Status Wrong(const MenuChange& menu, int64_t record, std::string why) {
  return std::move(Status(StatusKind::kWrongReference, Op::kWrite, menu.path)
                       .WithDetail(menu.name + " Entry #" + std::to_string(record) + " " + why));
}

}  // namespace

// "/F=$1F /X" gives at 3, length 3 and number 31 (1 * 16 + 15). The "$" counts among the three
// characters allowed, so hexadecimal ends at 255 and decimal at 999.
ReferenceReading ReadReference(std::string_view text) {
  ReferenceReading r;
  text = text.substr(0, std::min(text.size(), kTextCapacity));
  size_t p = text.find("/F=");
  // The lower-case form is looked for only when no upper-case one stands anywhere in the text, so
  // "/F=" wins even over an earlier "/f=".
  if (p == std::string_view::npos) p = text.find("/f=");
  if (p == std::string_view::npos) return r;
  const size_t q = p + 3;
  if (q < text.size() && (text[q] == '*' || text[q] == '-' || text[q] == '+')) return r;
  r.kind = ReferenceReading::kUnreadable;
  if (p + 1 > kLastSlash) return r;
  std::string_view digits = text.substr(q);
  digits = digits.substr(0, digits.find(' '));
  if (digits.empty() || digits.size() > 3) return r;
  // The place is filled in before the digits are proved, so at and length mean something only when
  // kind is kNumber.
  r.at = q;
  r.length = digits.size();
  int base = 10;
  if (digits.front() == '$') {
    base = 16;
    digits.remove_prefix(1);
    if (digits.empty()) return r;
  }
  int value = 0;
  for (const char c : digits) {
    const int d = DigitValue(c, base);
    if (d < 0) return r;
    value = value * base + d;
  }
  r.kind = ReferenceReading::kNumber;
  r.number = value;
  return r;
}

// Only references are kept: both vectors must outlive the check and stay unchanged while it is
// used.
SelfCheck::SelfCheck(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
    : before_(before), after_(after) {}

// Areas count from 1, so area 1 begins at offset 0. A record cut short by the end of the file
// counts as no area, as does one whose name length is zero.
const uint8_t* SelfCheck::NamedArea(const std::vector<uint8_t>& file, int number) const {
  if (number < 1) return nullptr;
  const size_t at = static_cast<size_t>(number - 1) * kAreaRecordSize;
  if (at + kAreaRecordSize > file.size()) return nullptr;
  const uint8_t* record = file.data() + at;
  return record[0] == 0 ? nullptr : record;
}

std::string SelfCheck::Describe(const std::vector<uint8_t>& file, int number) const {
  const uint8_t* area = NamedArea(file, number);
  std::string text = "Area " + std::to_string(number);
  if (area == nullptr) return text + " (No Area)";
  const size_t n = std::min<size_t>(area[0], kNameCapacity);
  return text + " \"" + std::string(reinterpret_cast<const char*>(area + 1), n) + "\"";
}

Status SelfCheck::Menu(const MenuChange& menu, const uint8_t* before, const uint8_t* after,
                       size_t records) const {
  // The binary search below needs these record numbers in ascending order.
  const std::vector<int64_t> reported = menu.reports.Records();
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* was = before + i * kMenuRecordSize;
    const uint8_t* will = after + i * kMenuRecordSize;
    const auto index = static_cast<int64_t>(i);
    const bool rewritten = std::memcmp(was, will, kMenuRecordSize) != 0;
    const std::string_view was_text = TextOf(was);
    // Most records hold no reference at all, and stay as they are.
    if (!rewritten && was_text.find("/F=") == std::string_view::npos &&
        was_text.find("/f=") == std::string_view::npos) {
      continue;
    }
    if (std::binary_search(reported.begin(), reported.end(), index)) {
      if (rewritten) return Wrong(menu, index, "Is Reported, Yet Would Be Rewritten");
      continue;
    }
    const ReferenceReading old_ref = ReadReference(was_text);
    // With no number to follow, the only thing left to prove is that the record was not touched.
    if (old_ref.kind != ReferenceReading::kNumber) {
      if (rewritten) return Wrong(menu, index, "Holds No Area Number, Yet Would Be Rewritten");
      continue;
    }
    // A record left alone is checked as well, with its old number looked up in the new file. That
    // catches an entry that should have been renumbered and was not.
    int number = old_ref.number;
    if (rewritten) {
      // Only the number may change: the record but for its data text, and
      // the text but for the number, must stay as they are.
      const std::string_view will_text = TextOf(will);
      const ReferenceReading new_ref = ReadReference(will_text);
      // The number may be spelt anew (an undo gives back "$1F" or "031"),
      // and a longer one may push the text's end out of the field.
      std::string expected;
      // For "/F=9 /M" rewritten to "/F=10 /M" this joins "/F=", "10" and " /M". If the number is
      // gone or has moved, expected stays empty and the comparison below fails.
      if (new_ref.kind == ReferenceReading::kNumber && new_ref.at == old_ref.at) {
        expected.append(was_text.substr(0, old_ref.at));
        expected.append(will_text.substr(new_ref.at, new_ref.length));
        expected.append(was_text.substr(old_ref.at + old_ref.length));
        if (expected.size() > kTextCapacity) expected.resize(kTextCapacity);
      }
      // The length byte is left out of both comparisons, since it changes when the new number is
      // longer or shorter than the old.
      const bool rest_same =
          std::memcmp(was, will, kEntryDataOffset) == 0 &&
          std::memcmp(was + kEntryDataOffset + 1 + kTextCapacity,
                      will + kEntryDataOffset + 1 + kTextCapacity,
                      kMenuRecordSize - kEntryDataOffset - 1 - kTextCapacity) == 0;
      if (new_ref.kind != ReferenceReading::kNumber || will_text != expected || !rest_same) {
        return Wrong(menu, index,
                     "Would Be Rewritten To \"" + std::string(will_text) + "\", Which Is Not \"" +
                         std::string(was_text) + "\" With Only Its Area Number Changed");
      }
      number = new_ref.number;
    }
    const uint8_t* old_area = NamedArea(before_, old_ref.number);
    const uint8_t* new_area = NamedArea(after_, number);
    // A reference that named no area must still name none, or an entry that opened nothing would
    // begin to open something.
    const bool same = old_area == nullptr ? new_area == nullptr
                                          : new_area != nullptr &&
                                                std::memcmp(old_area, new_area, kAreaRecordSize) == 0;
    if (!same) {
      return Wrong(menu, index,
                   "Opens " + Describe(before_, old_ref.number) + " Now, But Would Open " +
                       Describe(after_, number));
    }
  }
  return Status::Ok();
}

}  // namespace tambriel
