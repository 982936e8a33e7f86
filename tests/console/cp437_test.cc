/*
 * Checks the mapping from code page 437 bytes to Unicode glyphs and the UTF-8 encoding of those
 * glyphs. Single bytes are compared as code points and ranges as whole strings, while a separate
 * decoder turns encoded bytes back into code points, so the encoder is not measured only against
 * itself.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tambriel;

namespace {

// Decodes one UTF-8 sequence that must fill `bytes` exactly.
std::optional<char32_t> DecodeOne(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(bytes[0]);
  // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A
  // continuation byte such as 0x98 matches no pattern and gives 0, which is refused below.
  size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
  if (length == 0 || bytes.size() != length) return std::nullopt;
  // The mask drops the length marker, 0x0F for three bytes. For E2 98 BA the value goes 0x2, 0x98,
  // 0x263A.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if (next >> 6 != 0x2) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  return value;
}

std::string Glyphs(int first, int last) {
  std::string out;
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never get past a last
  // byte of 0xFF.
  for (int byte = first; byte <= last; ++byte) AppendCp437Glyph(out, static_cast<uint8_t>(byte));
  return out;
}

TEST(Cp437Test, SpotChecks) {
  // 0x00 and 0x20 share the plain space, so a glyph does not always lead back to one byte.
  const std::pair<uint8_t, char32_t> cases[] = {
      {0x00, U' '},     {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
      {0x10, U'\u25BA'}, {0x16, U'\u25AC'}, {0x1B, U'\u2190'}, {0x20, U' '},
      {0x41, U'A'},     {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Cp437Glyph(byte), glyph);
  }
}

TEST(Cp437Test, PicturesForTheLowBytes) {
  EXPECT_EQ(Glyphs(0x01, 0x1F), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Glyphs(0x7F, 0x7F), "⌂");
}

TEST(Cp437Test, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(Cp437Glyph(byte), static_cast<char32_t>(byte));
}

TEST(Cp437Test, UpperHalf) {
  EXPECT_EQ(Glyphs(0x80, 0xFF),
            "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
            "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
            "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
}

// What reaches a terminal or a log is the encoding of these glyphs, so it
// must decode back to them, and no byte of it may be a control.
TEST(Cp437Test, EveryGlyphSurvivesUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string encoded;
    AppendCp437Glyph(encoded, static_cast<uint8_t>(byte));
    EXPECT_EQ(DecodeOne(encoded), Cp437Glyph(byte));
    for (char c : encoded) {
      auto b = static_cast<unsigned char>(c);
      // Bytes from 0x80 up pass, being parts of longer sequences.
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << static_cast<int>(b);
    }
  }
}

TEST(Cp437Test, Utf8AtTheLengthBoundaries) {
  // Pairs around each change of length: 0x7F is the last one-byte code point and 0x80 the first of
  // two bytes, up to 0x10FFFF, the highest there is.
  const std::pair<char32_t, std::string> cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code_point, expected] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(code_point));
    std::string out;
    AppendUtf8(out, code_point);
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
