#pragma once
// The label font: capital letters, digits, blank and - . : / as 5 x 7 pixel glyphs; a small
// letter is drawn as its capital.

#include <cstdint>

namespace spotgen {

constexpr int glyphcolumns = 5, glyphrows = 7;

// The glyph of c, one byte per row from the top, bit 4 the leftmost column; nullptr when the
// font has no glyph for c.
const std::uint8_t* labelglyph(char c);

}  // namespace spotgen
