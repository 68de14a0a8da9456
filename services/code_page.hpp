#pragma once

#include <cstddef>

namespace zank {

// The glyph that the console shows for each byte: code page 437, with code 0 as a blank.
char32_t GlyphOf(unsigned char Code);
// The byte 128-255 whose glyph is Point, or -1 when none is.
int HighCodeOf(char32_t Point);
// The glyph of Code in UTF-8, 1 to 3 bytes written to Into; the count.
std::size_t GlyphUtf8(unsigned char Code, char* Into);

} // namespace zank
