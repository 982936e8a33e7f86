// Takes a fuzzer's input apart into the pieces a target needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // At most |most| bytes, their number taken from the input first.
  std::string Piece(size_t most) {
    size_t n = std::min<size_t>(Byte() | (static_cast<size_t>(Byte()) << 8), most);
    return Take(n);
  }
  std::string Rest() { return Take(size_); }
  // The next |n| bytes, or as many as are left.
  std::string Take(size_t n) {
    n = std::min(n, size_);
    std::string out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A failed check: abort, which libFuzzer reports as a crash with the input.
#define FUZZ_CHECK(cond)                                                                     \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__);        \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
