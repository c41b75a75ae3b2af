#pragma once
// Where grid lines lie in an image and how two grid files compare: the crossing of a line with
// a row or column, its position, the gap between two lines of one family, and the matching of
// one file's lines to another's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curvefile.h"
#include "equation.h"
#include "gridfile.h"

// The row of an h line at column `across`, or the column of a v line at row `across`: infinite
// or NaN when the line runs along the family's own axis.
double crossing(const gridline& line, double across);

// Where `line` meets `other`, along `line`: the column of an h line, the row of a v line;
// nothing when the two are parallel.
std::optional<double> meeting(const gridline& line, const gridline& other);

// The grid line of `line` in an image of rows x columns: an h line's position is the row where
// it crosses the middle column, a v line's the column where it crosses the middle row. Nothing
// when the line never crosses it (an h line with y = 0, a v line with x = 0).
std::optional<gridline> placeline(linefamily family, const lineequation& line, std::int32_t rows,
                                  std::int32_t columns);

// How far apart two lines of one family lie between `first` and `last` (columns for h lines,
// rows for v lines): both are straight, so the larger of their gaps at those two; infinite when
// a gap is NaN.
double gapbetween(const gridline& a, const gridline& b, double first, double last);

// Their gap across an image of rows x columns: between the first and the last column for h
// lines, the first and the last row for v lines.
double endgap(const gridline& a, const gridline& b, double rows, double columns);

// The line of `others` of the family of `line` with the least end gap to it (the first of
// equal ones), with that gap; nothing when `others` holds no line of the family.
struct nearestline {
  std::size_t index;
  double gap;
};
std::optional<nearestline> nearest(const gridline& line, const std::vector<gridline>& others,
                                   double rows, double columns);

// Two grid files side by side. Each line of `lines` is matched to its nearest line of
// `reference`; it agrees when they lie within `agreement` of each other. Every line that does
// not agree, and every line of the reference with no line within `agreement`, is a warning
// naming the side that has the line and the side that lacks it. Two grids of blocks are compared
// block by block, each line with the other side's lines of its block, over the block's extent
// along it (between the first and last lines of the other family of the reference's block),
// each warning starting "block N: ". A grid of blocks and one of the whole scan are not
// compared: that is one warning, of no place. A reference line of one grid that has a curve in
// `curves` (the same family and position) is compared as that curve: a straight line cannot
// follow a bowed gap, so it agrees when it lies within `agreement` of the curve beyond the
// curve's own bow (how far the curve strays across from the chord through its ends).
constexpr double agreement = 1;  // pixels

// A warning and its place in the image: the end of the line where it lies farthest from its
// nearest, or the middle of a line that the other side lacks; NaN for a warning of no place.
struct linewarning {
  std::string text;
  double row, column;
};

struct comparison {
  std::size_t agreeing = 0;           // lines within `agreement` of their match
  std::vector<linewarning> warnings;  // one per line that does not agree
};

// The names of the two sides in the warnings, such as a file name or "the chain".
struct sidenames {
  std::string lines, reference;
};

comparison compare(const std::vector<gridline>& lines, const std::vector<gridline>& reference,
                   std::int32_t rows, std::int32_t columns, const sidenames& names,
                   const std::vector<gridcurve>& curves = {});
