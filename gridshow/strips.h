#pragma once
// The strips below a picture: a caption with the lattice's periods and rotation, and a legend
// of the colours, in a small built-in bitmap font.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gridshow.h"
#include "lattice.h"

namespace gridshow {

// Glyphs are glyphcolumns x glyphrows pixels; each row is a bit mask, the leftmost column in
// bit glyphcolumns - 1.
constexpr std::int32_t glyphcolumns = 5;
constexpr std::int32_t glyphrows = 7;
using glyph = std::array<std::uint8_t, glyphrows>;

// The degree sign, in the Latin-1 code the font is indexed by.
constexpr char degreesign = '\xb0';

// The glyph of c: the lower-case letters, the digits, space and . , : ; - + = ( ) / and the
// degree sign; nothing for any other character.
std::optional<glyph> glyphof(char c);

// One entry of a strip: words, after a filled square of a colour when there is one.
struct stripitem {
  std::optional<colour> swatch;
  std::string words;
};

// The legend of a picture: the h and v lines, and what else it shows.
struct shown {
  bool groups = false;     // the boxes of a group list
  bool spots = false;      // the spots of a spot table
  bool reference = false;  // a second grid
};
// In the colours of the accessible palette, the only one drawn with a legend.
std::vector<stripitem> legenditems(const shown& what);

// The caption: the row and column periods and the rotation of `grid` (the angle of its column
// step, clockwise on the screen), and the number of h and v lines drawn.
std::vector<stripitem> captionitems(const lattice& grid, std::int64_t hlines,
                                    std::int64_t vlines);

// The picture `image` with one strip below it for each list of items, in order. Text is
// drawn textscale(columns) pixels per font pixel. Items are laid out left to right and
// wrapped onto further lines of text; the picture is widened, on the right, when an item
// would not fit its width. The strips and the widening are stripcolour, the text textcolour.
constexpr colour stripcolour{0, 0, 0};
constexpr colour textcolour{255, 255, 255};
// One font pixel per this many image columns, at least one.
constexpr std::int32_t columnspertextpixel = 512;
std::int32_t textscale(std::int32_t columns);
picture withstrips(picture image, const std::vector<std::vector<stripitem>>& strips);

}  // namespace gridshow
