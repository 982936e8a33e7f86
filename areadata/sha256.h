// SHA-256 (FIPS 180-4) of bytes in memory.  A rebuild digests every menu
// file of a board, up to a few hundred megabytes, so whole 64-byte blocks
// are taken straight from the caller's buffer (only a partial block is
// copied), and on x86 processors that have them the SHA instructions do
// the rounds.  Which code runs is decided once, from CPUID and one block
// run both ways; both give the same digest, and the portable code can be
// asked for by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tambriel {

using Sha256Digest = std::array<uint8_t, 32>;

enum class Sha256Engine : uint8_t {
  kFastest,   // the SHA instructions where the processor has them, else kPortable
  kPortable,  // plain C++, on every machine
};

class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::kFastest);

  // Any number of calls of any sizes, empty ones included: the digest is
  // that of all the bytes in order.
  void Update(const void* data, size_t n);
  // The digest of everything given since the start or the last Reset().
  // The object is then as new (same engine), ready for another message.
  Sha256Digest Finish();
  // Drops what was given so far.
  void Reset();

 private:
  // Runs the compression over |blocks| whole blocks of 64 bytes.
  using BlockFunction = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

  BlockFunction blocks_;
  std::array<uint32_t, 8> state_;
  uint64_t length_ = 0;  // bytes given since the start
  size_t buffered_ = 0;  // bytes of a partial block in buffer_
  std::array<uint8_t, 64> buffer_;
};

Sha256Digest Sha256Of(const void* data, size_t n, Sha256Engine engine = Sha256Engine::kFastest);

// 64 lower-case hex digits, the first byte first.
std::string Sha256Hex(const Sha256Digest& digest);

// Whether kFastest runs the SHA instructions on this machine.
bool Sha256HasCpuSupport();

}  // namespace tambriel
