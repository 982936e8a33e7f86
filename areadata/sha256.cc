#include "areadata/sha256.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TAMBRIEL_SHA256_X86 1
#endif

namespace tambriel {

namespace {

using BlockFunction = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes: the state a message starts from.
constexpr std::array<uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The round constants: the same bits of the cube roots of the first 64
// primes.  Aligned for the SHA instructions' code, which loads four at a time.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Byte by byte, so any alignment will do; the compilers make this one
// load and a byte swap.
inline uint32_t LoadBigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void StoreBigEndian(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One round.  The eight working variables are not moved along: the caller
// names them in turn, so only d and h change.  The sums of three rotations
// are taken as rotations of rotations (one copy of the word, not three),
// Ch in a form of one operation fewer than the usual one, and Maj as
// b ^ ((a ^ b) & (b ^ c)), where b ^ c is the a ^ b of the round before
// (|bc| carries it): all with the same values.
inline void Round(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t k_plus_w, uint32_t& bc) {
  const uint32_t sigma1 = std::rotr(std::rotr(std::rotr(e, 14) ^ e, 5) ^ e, 6);  // 6, 11, 25
  const uint32_t sigma0 = std::rotr(std::rotr(std::rotr(a, 9) ^ a, 11) ^ a, 2);  // 2, 13, 22
  const uint32_t t1 = h + sigma1 + (g ^ (e & (f ^ g))) + k_plus_w;
  const uint32_t ab = a ^ b;
  const uint32_t t2 = sigma0 + (b ^ (ab & bc));
  bc = ab;
  d += t1;
  h = t1 + t2;
}

// The message schedule kept in 16 words: w[j] becomes the word 16 places
// on from the one it held.
inline uint32_t Expand(uint32_t* w, int j) {
  const uint32_t w15 = w[(j + 1) & 15];
  const uint32_t w2 = w[(j + 14) & 15];
  w[j] += (std::rotr(std::rotr(w2, 2) ^ w2, 17) ^ (w2 >> 10)) + w[(j + 9) & 15] +  // 17, 19
          (std::rotr(std::rotr(w15, 11) ^ w15, 7) ^ (w15 >> 3));                 // 7, 18
  return w[j];
}

template <bool kExpand>
__attribute__((always_inline)) inline void SixteenRounds(uint32_t& a, uint32_t& b, uint32_t& c,
                                                         uint32_t& d, uint32_t& e, uint32_t& f,
                                                         uint32_t& g, uint32_t& h, uint32_t& bc,
                                                         uint32_t* w, const uint32_t* k) {
  const auto word = [w](int j) { return kExpand ? Expand(w, j) : w[j]; };
  Round(a, b, d, e, f, g, h, k[0] + word(0), bc);
  Round(h, a, c, d, e, f, g, k[1] + word(1), bc);
  Round(g, h, b, c, d, e, f, k[2] + word(2), bc);
  Round(f, g, a, b, c, d, e, k[3] + word(3), bc);
  Round(e, f, h, a, b, c, d, k[4] + word(4), bc);
  Round(d, e, g, h, a, b, c, k[5] + word(5), bc);
  Round(c, d, f, g, h, a, b, k[6] + word(6), bc);
  Round(b, c, e, f, g, h, a, k[7] + word(7), bc);
  Round(a, b, d, e, f, g, h, k[8] + word(8), bc);
  Round(h, a, c, d, e, f, g, k[9] + word(9), bc);
  Round(g, h, b, c, d, e, f, k[10] + word(10), bc);
  Round(f, g, a, b, c, d, e, k[11] + word(11), bc);
  Round(e, f, h, a, b, c, d, k[12] + word(12), bc);
  Round(d, e, g, h, a, b, c, k[13] + word(13), bc);
  Round(c, d, f, g, h, a, b, k[14] + word(14), bc);
  Round(b, c, e, f, g, h, a, k[15] + word(15), bc);
}

void PortableBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[16];
    for (int j = 0; j < 16; ++j) w[j] = LoadBigEndian(data + 4 * j);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e, f0 = f, g0 = g, h0 = h;
    uint32_t bc = b ^ c;
    SixteenRounds<false>(a, b, c, d, e, f, g, h, bc, w, kRound);
    for (int i = 16; i < 64; i += 16) {
      SixteenRounds<true>(a, b, c, d, e, f, g, h, bc, w, kRound + i);
    }
    a += a0, b += b0, c += c0, d += d0, e += e0, f += f0, g += g0, h += h0;
  }
  state[0] = a, state[1] = b, state[2] = c, state[3] = d;
  state[4] = e, state[5] = f, state[6] = g, state[7] = h;
}

#ifdef TAMBRIEL_SHA256_X86

// The SHA instructions, compiled for them function by function so that the
// rest of the program needs no flags; reached only when CPUID shows them.
#define TAMBRIEL_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Four rounds on the state as the instructions hold it, ABEF and CDGH,
// with the words |w| of the rounds from |quad| * 4 on.
TAMBRIEL_SHA_TARGET inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i w, int quad) {
  const __m128i kw =
      _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * quad)));
  // Two rounds each, on the low two words; the new ABEF, the old one the new CDGH.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(kw, 0x0E));
}

// The next four words of the schedule into |w0|, from the last sixteen,
// oldest first.
TAMBRIEL_SHA_TARGET inline void NextWords(__m128i& w0, __m128i w1, __m128i w2, __m128i w3) {
  w0 = _mm_sha256msg2_epu32(
      _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3);
}

TAMBRIEL_SHA_TARGET void ShaNiBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
  // Each 32-bit word of the message is big-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

  // state[] is A..H; the instructions want ABEF and CDGH, A and C highest.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef0 = abef;
    const __m128i cdgh0 = cdgh;
    const auto* in = reinterpret_cast<const __m128i*>(data);  // loadu: any alignment
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), swap);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), swap);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), swap);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), swap);
    FourRounds(abef, cdgh, w0, 0);
    FourRounds(abef, cdgh, w1, 1);
    FourRounds(abef, cdgh, w2, 2);
    FourRounds(abef, cdgh, w3, 3);
    for (int quad = 4; quad < 16; quad += 4) {
      NextWords(w0, w1, w2, w3);
      FourRounds(abef, cdgh, w0, quad);
      NextWords(w1, w2, w3, w0);
      FourRounds(abef, cdgh, w1, quad + 1);
      NextWords(w2, w3, w0, w1);
      FourRounds(abef, cdgh, w2, quad + 2);
      NextWords(w3, w0, w1, w2);
      FourRounds(abef, cdgh, w3, quad + 3);
    }
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#undef TAMBRIEL_SHA_TARGET

bool CpuHasShaInstructions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// CPUID says what the processor has; an emulator or a virtual machine may
// pass the bit on yet run the instructions wrong.  One block of a known
// digest ("abc") proves them before any file's digest depends on them.
bool ShaInstructionsWork() {
  if (!CpuHasShaInstructions()) return false;
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;  // the length in bits
  std::array<uint32_t, 8> portable = kInitialState;
  std::array<uint32_t, 8> sha = kInitialState;
  PortableBlocks(portable.data(), block, 1);
  ShaNiBlocks(sha.data(), block, 1);
  return portable == sha && portable[0] == 0xba7816bf;
}

#endif  // TAMBRIEL_SHA256_X86

BlockFunction BlocksFor(Sha256Engine engine) {
#ifdef TAMBRIEL_SHA256_X86
  if (engine == Sha256Engine::kFastest && Sha256HasCpuSupport()) return ShaNiBlocks;
#else
  (void)engine;
#endif
  return PortableBlocks;
}

}  // namespace

bool Sha256HasCpuSupport() {
#ifdef TAMBRIEL_SHA256_X86
  static const bool works = ShaInstructionsWork();
  return works;
#else
  return false;
#endif
}

Sha256::Sha256(Sha256Engine engine) : blocks_(BlocksFor(engine)) { Reset(); }

void Sha256::Reset() {
  state_ = kInitialState;
  length_ = 0;
  buffered_ = 0;
}

void Sha256::Update(const void* data, size_t n) {
  if (n == 0) return;  // data may then be null, which memcpy must not see
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += n;
  if (buffered_ > 0) {
    const size_t take = n < 64 - buffered_ ? n : 64 - buffered_;
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < 64) return;
    blocks_(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  // Whole blocks straight from the caller's bytes: a file is not copied.
  const size_t whole = n / 64;
  if (whole > 0) {
    blocks_(state_.data(), p, whole);
    p += whole * 64;
    n -= whole * 64;
  }
  if (n > 0) {
    std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
  }
}

Sha256Digest Sha256::Finish() {
  // 0x80, zeros up to 8 bytes before a block's end, the length in bits.
  const uint64_t bits = length_ * 8;
  buffer_[buffered_++] = 0x80;
  if (buffered_ > 56) {
    std::memset(buffer_.data() + buffered_, 0, 64 - buffered_);
    blocks_(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  std::memset(buffer_.data() + buffered_, 0, 56 - buffered_);
  StoreBigEndian(static_cast<uint32_t>(bits >> 32), buffer_.data() + 56);
  StoreBigEndian(static_cast<uint32_t>(bits), buffer_.data() + 60);
  blocks_(state_.data(), buffer_.data(), 1);

  Sha256Digest digest;
  for (size_t i = 0; i < 8; ++i) StoreBigEndian(state_[i], digest.data() + 4 * i);
  Reset();
  return digest;
}

Sha256Digest Sha256Of(const void* data, size_t n, Sha256Engine engine) {
  Sha256 sha(engine);
  sha.Update(data, n);
  return sha.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * digest.size(), '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace tambriel
