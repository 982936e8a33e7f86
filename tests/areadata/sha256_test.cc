// SHA-256: the published vectors on both engines, any cutting of a message
// into Update calls, every length across the padding's boundaries, reuse,
// and the hex form.  Where the processor lacks the SHA instructions
// kFastest is the portable code, and every case still runs on it.
#include "areadata/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

using namespace tambriel;

namespace tambriel {
// Names the engine in a failed case's parameter.
void PrintTo(Sha256Engine engine, std::ostream* os) {
  *os << (engine == Sha256Engine::kFastest ? "kFastest" : "kPortable");
}
}  // namespace tambriel

namespace {

constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Bytes that differ from one to the next and from block to block.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 8) * 7 + 1) & 0xFF);
  }
  return bytes;
}

std::string HexOf(const std::vector<uint8_t>& bytes, size_t n, Sha256Engine engine) {
  return Sha256Hex(Sha256Of(bytes.data(), n, engine));
}

std::string EngineName(const testing::TestParamInfo<Sha256Engine>& info) {
  return info.param == Sha256Engine::kFastest ? "Fastest" : "Portable";
}

class Sha256EngineTest : public testing::TestWithParam<Sha256Engine> {};

INSTANTIATE_TEST_SUITE_P(Engines, Sha256EngineTest,
                         testing::Values(Sha256Engine::kFastest, Sha256Engine::kPortable),
                         EngineName);

struct Vector {
  std::string message;
  std::string digest;
};

// The examples published with FIPS 180-2 and NIST's test vectors.
TEST_P(Sha256EngineTest, GivesThePublishedDigests) {
  const Vector vectors[] = {
      {"", kEmptyDigest},
      {"abc", kAbcDigest},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE("message of " + std::to_string(v.message.size()) + " bytes");
    EXPECT_EQ(Sha256Hex(Sha256Of(v.message.data(), v.message.size(), GetParam())), v.digest);
    // The same through the object, in pieces of 63 bytes: never a whole
    // block at once, so the partial block is carried across every call.
    Sha256 sha(GetParam());
    for (size_t at = 0; at < v.message.size(); at += 63) {
      sha.Update(v.message.data() + at, std::min<size_t>(63, v.message.size() - at));
    }
    EXPECT_EQ(Sha256Hex(sha.Finish()), v.digest);
  }
}

// The digests of the pattern's first n bytes for every n from 0 to 300 and
// around every block's end up to 64 blocks (55, 56, 57, 63, 64, 65 bytes
// into the block and so on), hashed together in order.  The padding is
// the same code for both engines, so only a digest made elsewhere checks
// it: this one is Python's hashlib.sha256 over the same bytes.
std::vector<size_t> LengthsAcrossThePadding() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t blocks = 5; blocks <= 64; ++blocks) {
    for (int d : {-9, -8, -7, -1, 0, 1}) lengths.push_back(64 * blocks + d);
  }
  return lengths;
}

TEST_P(Sha256EngineTest, PadsEveryLengthAsAnotherImplementationDoes) {
  const std::vector<uint8_t> bytes = Pattern(64 * 64 + 1);
  Sha256 all(GetParam());
  for (size_t n : LengthsAcrossThePadding()) {
    const Sha256Digest d = Sha256Of(bytes.data(), n, GetParam());
    all.Update(d.data(), d.size());
  }
  EXPECT_EQ(Sha256Hex(all.Finish()),
            "6ccb783691cc02b303a5752fc21fd09a7f0eb1d5ea923e1add8229349cda165d");
}

// Where kFastest runs the SHA instructions, each length holds them against
// the portable code one by one, so a failure names the length.
TEST(Sha256, BothEnginesAgreeOnEveryLength) {
  const std::vector<uint8_t> bytes = Pattern(64 * 64 + 1);
  for (size_t n : LengthsAcrossThePadding()) {
    EXPECT_EQ(HexOf(bytes, n, Sha256Engine::kFastest), HexOf(bytes, n, Sha256Engine::kPortable))
        << n << " bytes";
  }
}

// Every message up to two and a half blocks, cut in two at every point
// (empty pieces included), and fed byte by byte.
TEST_P(Sha256EngineTest, AnyCutIntoUpdatesGivesTheOneCallDigest) {
  const std::vector<uint8_t> bytes = Pattern(160);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const Sha256Digest whole = Sha256Of(bytes.data(), n, GetParam());
    for (size_t cut = 0; cut <= n; ++cut) {
      Sha256 sha(GetParam());
      sha.Update(bytes.data(), cut);
      sha.Update(bytes.data() + cut, n - cut);
      ASSERT_EQ(sha.Finish(), whole) << n << " bytes cut after " << cut;
    }
    Sha256 sha(GetParam());
    for (size_t i = 0; i < n; ++i) sha.Update(&bytes[i], 1);
    ASSERT_EQ(sha.Finish(), whole) << n << " bytes one by one";
  }
}

// A large message in pieces of random sizes, many of them over a block and
// starting anywhere in one, against the one call; the pieces start at every
// alignment in memory, as a file's bytes may.
TEST_P(Sha256EngineTest, PiecesOfAnySizeGiveTheOneCallDigest) {
  const std::vector<uint8_t> bytes = Pattern((1 << 20) + 17);
  const Sha256Digest whole = Sha256Of(bytes.data(), bytes.size(), GetParam());
  std::mt19937 random(20260101);
  for (size_t most : {1, 70, 200, 5000, 100000}) {
    std::uniform_int_distribution<size_t> size(0, most);
    Sha256 sha(GetParam());
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(size(random), bytes.size() - at);
      sha.Update(bytes.data() + at, n);
      at += n;
    }
    EXPECT_EQ(sha.Finish(), whole) << "pieces of up to " << most << " bytes";
  }
  for (size_t offset = 1; offset < 16; ++offset) {
    std::vector<uint8_t> shifted(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + offset);
    EXPECT_EQ(Sha256Of(shifted.data() + offset, bytes.size(), GetParam()), whole)
        << "starting " << offset << " bytes past an alignment";
  }
}

TEST_P(Sha256EngineTest, StartsAfreshAfterResetAndAfterFinish) {
  const std::string abc = "abc";
  const std::vector<uint8_t> other = Pattern(1000);
  Sha256 sha(GetParam());

  // Dropped: a partial block only, and whole blocks with a partial one.
  for (size_t dropped : {size_t{10}, size_t{1000}}) {
    sha.Update(other.data(), dropped);
    sha.Reset();
    sha.Update(abc.data(), abc.size());
    EXPECT_EQ(Sha256Hex(sha.Finish()), kAbcDigest) << dropped << " bytes dropped";
  }
  // Finish leaves the object as new, Reset() or not.
  sha.Update(other.data(), other.size());
  EXPECT_EQ(sha.Finish(), Sha256Of(other.data(), other.size(), GetParam()));
  EXPECT_EQ(Sha256Hex(sha.Finish()), kEmptyDigest);
  sha.Update(abc.data(), abc.size());
  EXPECT_EQ(Sha256Hex(sha.Finish()), kAbcDigest);
  sha.Reset();
  sha.Update(abc.data(), abc.size());
  EXPECT_EQ(Sha256Hex(sha.Finish()), kAbcDigest);
}

TEST_P(Sha256EngineTest, TakesEmptyUpdatesOfNoBytes) {
  Sha256 sha(GetParam());
  sha.Update(nullptr, 0);
  sha.Update("ab", 2);
  sha.Update(nullptr, 0);
  sha.Update("c", 1);
  EXPECT_EQ(Sha256Hex(sha.Finish()), kAbcDigest);
  EXPECT_EQ(Sha256Hex(Sha256Of(nullptr, 0, GetParam())), kEmptyDigest);
}

// Past 512 MiB the length in bits needs its upper 32 bits.  On the engine
// kFastest picks: a third of a second on the SHA instructions, about a
// second on the portable code.
TEST(Sha256, CountsTheLengthPastFourGigabits) {
  const std::vector<uint8_t> mib = Pattern(1 << 20);
  Sha256 sha;
  for (int i = 0; i < 512; ++i) sha.Update(mib.data(), mib.size());
  sha.Update(mib.data(), 3);
  // Python's hashlib.sha256 over the same 536,870,915 bytes.
  EXPECT_EQ(Sha256Hex(sha.Finish()),
            "3bfb757938c140919a340d2fa1389149af227f15ddf4c70514637438015dfe46");
}

TEST(Sha256, WritesLowerCaseHexFirstByteFirst) {
  Sha256Digest counting{};
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i * 8 + 7);
  Sha256Digest ends{};
  ends[0] = 0xFF;
  ends[31] = 0x0A;
  const struct {
    Sha256Digest digest;
    std::string hex;
  } cases[] = {
      {Sha256Digest{}, std::string(64, '0')},
      {counting, "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff"},
      {ends, "ff" + std::string(60, '0') + "0a"},
      {Sha256Of("abc", 3), kAbcDigest},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.digest), c.hex);
}

// kFastest takes the SHA instructions exactly where CPUID shows them with
// the shuffles they need (under valgrind, which hides the bit, it does
// not).  Where their code gets the check block wrong kFastest falls back
// to the portable code and every other case passes: only this one fails.
// The log says which code the engine cases above ran.
TEST(Sha256, UsesTheShaInstructionsWhereTheProcessorHasThem) {
  bool cpu_has_them = false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const bool shuffles = (ecx & (1u << 9)) != 0 && (ecx & (1u << 19)) != 0;  // SSSE3, SSE4.1
    cpu_has_them = shuffles && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) &&
                   (ebx & (1u << 29)) != 0;
  }
#endif
  EXPECT_EQ(Sha256HasCpuSupport(), cpu_has_them);
  EXPECT_EQ(Sha256HasCpuSupport(), Sha256HasCpuSupport());
  const char* engine = Sha256HasCpuSupport() ? "the SHA instructions" : "the portable code";
  RecordProperty("fastest_engine", engine);
  std::cout << "kFastest runs " << engine << " on this machine\n";
}

}  // namespace
