#pragma once
// The plain picture of a found grid: the scan in grey with the grid lines, and optionally the
// group boxes, drawn over it pixel by pixel in full colours, as a binary PPM image.

#include <cstdint>
#include <string>
#include <vector>

#include "gridfile.h"
#include "grouplist.h"
#include "textout.h"

namespace gridshow {

struct colour {
  std::uint8_t red, green, blue;
};
constexpr colour hcolour{255, 0, 255};    // magenta
constexpr colour vcolour{0, 255, 255};    // cyan
constexpr colour boxcolour{255, 255, 0};  // yellow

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
void drawbox(picture& p, const group& b, colour c);

// The stretch of a line of a block that lies over the block's spots: the columns (for an h
// line) or rows (v) from half a spacing before the first crossing with a line of the other
// family of that block to half a spacing after the last. A line of no block, or of a block
// with fewer than two lines of the other family, spans the whole picture.
struct span {
  double first, last;
};
span blockspan(const std::vector<gridline>& lines, const gridline& l, std::int32_t rows,
               std::int32_t columns);

// An h line is drawn at row -(x * column + r) / y for every column, a v line at column
// -(y * row + r) / x for every row, each rounded to the nearest pixel (halves up); what falls
// outside the picture, or is not a number, is left out; the columns (h) or rows (v) drawn are
// those of `over` alone.
void drawline(picture& p, const gridline& l, colour c, span over);

// "P6", "<columns> <rows>", "255", each on its own line, then the pixels.
void writeppm(textout& out, const picture& p);

}  // namespace gridshow
