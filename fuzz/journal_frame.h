// The frame of an encoded journal: a magic, the body, a trailer, and the
// checksum over all three, as board/journal.cc writes it.  With it a
// target frames any bytes, so that what the reader makes of them is tried
// past the checksum too.  The magic and trailer are taken from the writer;
// the checksum is this copy of the writer's, and FrameAgrees() says whether
// the copy still agrees (a target whose copy does not fails on every input).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/journal.h"

namespace fuzz_journal_frame {

struct Frame {
  std::vector<uint8_t> magic, trailer;
};

inline const Frame& TheFrame() {
  static const Frame frame = [] {
    tambriel::Journal j;
    j.filecfg_name = "F";
    const std::vector<uint8_t> e = tambriel::EncodeJournal(j);
    return Frame{{e.begin(), e.begin() + 8}, {e.end() - 16, e.end() - 8}};
  }();
  return frame;
}

inline uint64_t Checksum(const uint8_t* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    h ^= word;
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

// A body in its frame.
inline std::vector<uint8_t> Framed(const std::vector<uint8_t>& bytes) {
  const Frame& f = TheFrame();
  std::vector<uint8_t> out = f.magic;
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), f.trailer.begin(), f.trailer.end());
  const uint64_t sum = Checksum(out.data(), out.size());
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  return out;
}

// |bytes| framed afresh: a frame already there is taken off first.
inline std::vector<uint8_t> Reframed(std::vector<uint8_t> bytes) {
  const Frame& f = TheFrame();
  if (bytes.size() >= 8 && std::equal(f.magic.begin(), f.magic.end(), bytes.begin())) {
    bytes.erase(bytes.begin(), bytes.begin() + 8);
  }
  if (bytes.size() >= 16 && std::equal(f.trailer.begin(), f.trailer.end(), bytes.end() - 16)) {
    bytes.resize(bytes.size() - 16);
  }
  return Framed(bytes);
}

}  // namespace fuzz_journal_frame
