// The integer rule of the text reader, checked against the C library's own
// reading of the same digits.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "areadata/text_file.h"
#include "fuzz_input.h"

namespace {

bool AllDigits(const std::string& s, bool hex) {
  // Refusing the empty string makes "", "-" and "$" failures, and it also leaves at least one
  // digit for the size() - 1 below, which would otherwise wrap.
  if (s.empty()) return false;
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && letter)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string run(reinterpret_cast<const char*>(data), size);
  int32_t value = 12345;
  const bool ok = tambriel::ParseTextInteger(run, &value);

  std::string digits = run;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  // The sign comes before the "$": "-$10" is -16, while "$-10" fails because "-" is no digit.
  const bool hex = !digits.empty() && digits[0] == '$';
  if (hex) digits.erase(0, 1);
  if (!AllDigits(digits, hex)) {
    FUZZ_CHECK(!ok);
    return 0;
  }
  // Leading zeros do not count towards the range.
  const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'),
                                                         digits.size() - 1));
  // The limit applies before the sign, so "-2147483648" is refused as decimal, while hex may fill
  // all 32 bits.
  const uint64_t limit = hex ? 0xFFFFFFFFull : 2147483647ull;
  // Ten digits are enough for either limit; checking the length first keeps strtoull from
  // overflowing on a long run.
  const bool fits = significant.size() <= 10 &&
                    std::strtoull(significant.c_str(), nullptr, hex ? 16 : 10) <= limit;
  FUZZ_CHECK(ok == fits);
  if (!ok) return 0;
  uint32_t bits = static_cast<uint32_t>(std::strtoull(significant.c_str(), nullptr, hex ? 16 : 10));
  // Negating the unsigned bits wraps without overflow: "-$FFFFFFFF" gives 1.
  if (negative) bits = 0u - bits;
  FUZZ_CHECK(value == static_cast<int32_t>(bits));
  return 0;
}
