// Screens, texts and colours for the tests that draw the same things two
// ways: the same seed gives the same ones every run.
#pragma once

#include <cstdint>
#include <string>

namespace tambriel::test {

class Random {
 public:
  explicit Random(uint32_t seed) : seed_(seed) {}
  uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7FFF;
  }
  // |n| bytes, one in |control_one_in| of them a control, the others glyphs.
  std::string Bytes(int n, int control_one_in) {
    static constexpr char kControls[] = {7, 8, 10, 13};
    std::string out;
    for (int i = 0; i < n; ++i) {
      out.push_back(Next() % control_one_in == 0 ? kControls[Next() % 4]
                                                 : static_cast<char>(0x20 + Next() % 0xE0));
    }
    return out;
  }

 private:
  uint32_t seed_;
};

}  // namespace tambriel::test
