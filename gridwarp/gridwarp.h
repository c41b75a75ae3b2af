#pragma once
// The steps that let the chain run on a scan resampled into the normalised frame of its lattice
// (axis-parallel lattice, round spots) and bring its lines back: the resampling, the latticeplot
// arguments of that frame, the size limits from sizefit's report, a grid line from boundeq's
// equation, the lines mapped back to the scan, and their comparison with another grid file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gridfile.h"
#include "lattice.h"

namespace gridwarp {

// The share of the scan's pixels at or below the level that fills the frame outside the scan:
// low enough to be background, high enough that a dark speck does not set it.
constexpr double backgroundshare = 0.05;

// The pixel value below which `backgroundshare` of the `count` values lie (the value at that
// rank in ascending order); 0 for no values.
std::int32_t backgroundlevel(const std::int32_t* pixels, std::size_t count);

// Positions this close outside the outermost pixel centres still sample the scan: the corners
// of the frame map onto them up to rounding.
constexpr double edgeslack = 1e-9;

// std::lround for |value| < 2^63, without the library's call: the truncation, one step away
// from 0 when the part dropped is at least a half.
std::int64_t roundhalfaway(double value);

// The image of `frame`, a row at a time: each frame pixel is the scan sampled bilinearly at its
// scan position, rounded to the nearest whole value (halves away from 0), or `background` where
// that position lies outside the scan's pixel centres. Each value lies between the least and
// the largest of the scan's values and the background.
class resampler {
 public:
  resampler(const std::int32_t* scan, std::int32_t scanrows, std::int32_t scancolumns,
            const normalframe& frame, std::int32_t background);
  // Frame row r, frame.columns values, into out[0 ...].
  void row(std::int32_t r, std::int32_t* out) const;

 private:
  const std::int32_t* scan_;
  const normalframe& frame_;
  std::int32_t background_;
  double lastrow_, lastcolumn_, highestrow_, highestcolumn_;
  std::size_t stride_, lasttop_, lastleft_, downstep_, rightstep_;
};

// The frame.rows x frame.columns image of `frame`, row-major, as resampler makes it.
std::vector<std::int32_t> resample(const std::int32_t* scan, std::int32_t scanrows,
                                   std::int32_t scancolumns, const normalframe& frame,
                                   std::int32_t background);

// Spot sizes kept for the chain: the mean plus or minus three deviations, at least one pixel
// step either way, the low limit not below 0. A speck of noise kept between two spot rows is a
// support vector of the line between them and pulls it off; three deviations keep the spots of
// a normal spread and drop such specks.
constexpr double sizedeviations = 3;
constexpr double leastsizemargin = 1;

struct sizelimits {
  double low, high;
};
sizelimits limitsfrom(double mean, double deviation);

// The mean and the deviation on the first line of sizefit's report: two numbers, nothing else.
bool parsesizereport(std::string_view report, double& mean, double& deviation);

// The equation boundeq prints, "x=X\ny=Y\nr=R\n": the three lines in that order, finite numbers.
bool parseequation(std::string_view text, lineequation& line);

// The grid line of `line` in an image of rows x columns: an h line's position is the row where
// it crosses the middle column, a v line's the column where it crosses the middle row. Nothing
// when the line never crosses it (an h line with y = 0, a v line with x = 0).
std::optional<gridline> placeline(linefamily family, const lineequation& line, std::int32_t rows,
                                  std::int32_t columns);

// A grid line of the frame carried back to the scan, scaled so that its own coefficient (y of
// an h line, x of a v line) is 1, with its position in the scan; nothing when it has no
// position there.
std::optional<gridline> lineinscan(const gridline& inframe, const normalframe& frame,
                                   std::int32_t scanrows, std::int32_t scancolumns);

// Two grid files side by side. Each line of `lines` is matched to the nearest line of its
// family in `reference`, the distance being the larger of the two gaps at the image's ends (the
// rows at the first and last column for h lines, the columns at the first and last row for v
// lines). Grids of blocks are not compared: the chain runs on the whole scan, so its lines
// cross the gaps between the blocks; such a comparison is one warning.
constexpr double agreement = 1;  // pixels

struct comparison {
  std::size_t agreeing = 0;          // lines within `agreement` of their match
  std::vector<std::string> warnings;  // one sentence per line that does not agree
  // Where each warning is, in its order: the end where the line lies farthest from its nearest
  // line, or the middle of a line that has none; not a number when it is of no one place.
  std::vector<pixelpoint> places;
};

comparison compare(const std::vector<gridline>& lines, const std::vector<gridline>& reference,
                   std::int32_t rows, std::int32_t columns);

}  // namespace gridwarp
