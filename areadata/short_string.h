// A length-prefixed byte string of fixed capacity, as the board's records
// store names and paths.  Storing a longer value keeps its first Capacity
// bytes; equality is length and bytes, case and blanks included.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tambriel {

template <size_t Capacity>
struct ShortString {
  static_assert(Capacity <= 255);
  uint8_t length = 0;
  std::array<char, Capacity> chars{};

  ShortString() = default;
  ShortString(std::string_view s) { Assign(s); }  // NOLINT: implicit by design

  void Assign(std::string_view s) {
    length = static_cast<uint8_t>(std::min(s.size(), Capacity));
    std::copy_n(s.data(), length, chars.data());
  }
  std::string_view view() const { return {chars.data(), length}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }

  template <size_t Other>
  bool operator==(const ShortString<Other>& o) const {
    return view() == o.view();
  }
  bool operator==(std::string_view s) const { return view() == s; }
};

// Reads a ShortString stored at |field|: its length byte, then its
// characters, never more than Capacity of them.
template <size_t Capacity>
ShortString<Capacity> ShortStringAt(const uint8_t* field) {
  ShortString<Capacity> s;
  s.Assign(std::string_view(reinterpret_cast<const char*>(field + 1),
                            std::min<size_t>(field[0], Capacity)));
  return s;
}

// Stores |value| at |field| as a ShortString of |capacity|: the length
// byte, then at most |capacity| characters.  The bytes behind them are left
// as they were.
inline void StoreShortString(uint8_t* field, size_t capacity, std::string_view value) {
  const size_t n = std::min(value.size(), capacity);
  field[0] = static_cast<uint8_t>(n);
  std::copy_n(value.data(), n, field + 1);
}

}  // namespace tambriel
