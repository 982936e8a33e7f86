// Code page 437, the PC's character set: every byte is a glyph, shown on
// this system as its Unicode code point encoded in UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace tambriel {

char32_t Cp437Glyph(uint8_t byte);

void AppendUtf8(std::string& out, char32_t code_point);

// The glyph of one byte, in UTF-8.
void AppendCp437Glyph(std::string& out, uint8_t byte);

}  // namespace tambriel
