// The speed of each SHA-256 engine over one buffer in memory, the median of
// a few runs.  Not built by default:
//
//   cmake --build build --target sha256_speed
//   build/sha256_speed [MiB [runs [fastest|portable]]]
//
// With an engine named it digests the buffer once with that one only, for
// valgrind --tool=cachegrind to count its instructions per byte.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "areadata/sha256.h"

using tambriel::Sha256Engine;

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<uint8_t> bytes(mib << 20);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
  }

  if (argc > 3) {
    const bool portable = std::strcmp(argv[3], "portable") == 0;
    const auto d = tambriel::Sha256Of(bytes.data(), bytes.size(),
                                      portable ? Sha256Engine::kPortable : Sha256Engine::kFastest);
    std::printf("%s %s (SHA instructions: %s)\n", tambriel::Sha256Hex(d).c_str(), argv[3],
                tambriel::Sha256HasCpuSupport() ? "yes" : "no");
    return 0;
  }

  std::printf("SHA instructions: %s; %zu MiB, median of %d runs\n",
              tambriel::Sha256HasCpuSupport() ? "yes" : "no", mib, runs);
  for (const auto& [engine, name] : {std::pair{Sha256Engine::kFastest, "fastest"},
                                     std::pair{Sha256Engine::kPortable, "portable"}}) {
    std::vector<double> mb_per_s;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      const auto d = tambriel::Sha256Of(bytes.data(), bytes.size(), engine);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (d[0] == 0 && d[1] == 0 && d[2] == 0) std::printf(" ");  // keeps the digest live
      mb_per_s.push_back(static_cast<double>(bytes.size()) / 1e6 / took.count());
    }
    std::sort(mb_per_s.begin(), mb_per_s.end());
    std::printf("%-9s %8.1f MB/s  (runs from %.1f to %.1f)\n", name, mb_per_s[mb_per_s.size() / 2],
                mb_per_s.front(), mb_per_s.back());
  }
  return 0;
}
