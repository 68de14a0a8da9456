#pragma once

#include <cstddef>

namespace zank {

// The byte 128-255 whose glyph is Point, or -1 when none is.
int HighCodeOf(char32_t Point);
// The glyph that the console shows for Code (code page 437, code 0 a blank) in UTF-8, 1 to 3
// bytes written to Into; the count.
std::size_t GlyphUtf8(unsigned char Code, char* Into);

} // namespace zank
