#pragma once
// The picture of a found grid: the scan in grey with the grid lines, and optionally the group
// boxes or the spots of a spot table and a second grid, drawn over it in colour, as a binary PPM
// image.

#include <cstdint>
#include <string>
#include <vector>

#include "gridfile.h"
#include "grouplist.h"
#include "spottable.h"
#include "textout.h"

namespace gridshow {

struct colour {
  std::uint8_t red, green, blue;
};
constexpr colour hcolour{255, 0, 255};    // magenta
constexpr colour vcolour{0, 255, 255};    // cyan
constexpr colour boxcolour{255, 255, 0};  // yellow

// The Okabe-Ito colours, told apart with the common colour-vision deficiencies. Pictures drawn
// with any option use them; the plain call keeps the colours above, so its pictures stay the same.
constexpr colour orange{230, 159, 0};
constexpr colour skyblue{86, 180, 233};
constexpr colour bluishgreen{0, 158, 115};
constexpr colour blue{0, 114, 178};
constexpr colour yellow{240, 228, 66};
constexpr colour reddishpurple{204, 121, 167};

// The colours of what both kinds of picture draw.
struct palette {
  colour hline, vline, box;
};
constexpr palette classic{hcolour, vcolour, boxcolour};
constexpr palette accessible{orange, skyblue, bluishgreen};
// Dark on a bright spot, bright on the dark of an empty cell.
constexpr colour centrecolour = blue;
constexpr colour missingcolour = yellow;
constexpr colour referencecolour = reddishpurple;

// An image of rows x columns colours, row-major, three bytes per pixel.
struct picture {
  std::int32_t rows = 0, columns = 0;
  std::vector<std::uint8_t> rgb;

  void set(std::int64_t row, std::int64_t column, colour c);
};

// The image in grey: each value v scaled to round(255 v / vmax), halves up, after clamping v to
// 0..vmax; with a vmax of 0 or less the values are clamped to 0..255 unscaled.
picture greypicture(const std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
                    std::int32_t vmax);

// The outline of the box, on its own border rows and columns, clipped to the picture.
void drawbox(picture& p, const groupbox& b, colour c);

// An h line is drawn at row -(x * column + r) / y for every column, a v line at column
// -(y * row + r) / x for every row, each rounded to the nearest pixel (halves up); what falls
// outside the picture, or is not a number, is left out. Only every `step`-th column (or row)
// from 0 is drawn, so that a line drawn with a step of 2 over another leaves both seen. True
// when at least one pixel was drawn.
bool drawline(picture& p, const gridline& l, colour c, std::int32_t step = 1);

// The stretch of a line of a block that lies over the block's spots: the columns (for an h
// line) or rows (v) from half a spacing before the first crossing with a line of the other
// family of that block to half a spacing after the last. A line of no block, or of a block
// with fewer than two lines of the other family, spans the whole picture.
struct span {
  double first, last;
};
span blockspan(const std::vector<gridline>& lines, const gridline& l, std::int32_t rows,
               std::int32_t columns);

// drawline over the columns (h) or rows (v) of `over` alone.
bool drawline(picture& p, const gridline& l, colour c, span over);

// The box of a found spot (any status but missing).
groupbox spotbox(const spotrecord& s);

// A cross of arms crossarm pixels long at the pixel nearest (row, column), for a spot centre.
constexpr std::int32_t crossarm = 2;
void drawcross(picture& p, double row, double column, colour c);

// A ring of radius ringradius pixels about the pixel nearest (row, column), for a cell without
// a spot: the pixels whose distance from it rounds to the radius.
constexpr std::int32_t ringradius = 2;
void drawring(picture& p, double row, double column, colour c);

// "P6", "<columns> <rows>", "255", each on its own line, then the pixels.
void writeppm(textout& out, const picture& p);

}  // namespace gridshow
