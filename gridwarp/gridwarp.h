#pragma once
// The maps between a scan and the normalised frame of its lattice (axis-parallel lattice, round
// spots): the scan resampled into the frame, and the frame's grid lines carried back to the
// scan.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The frame position of the spot centre nearest to frame row (or column) `position` along its
// axis, for spots at `first` + k `period`.
double cellcentre(double position, double first, double period);

// The image of `frame`, a row at a time: each frame pixel is the scan sampled bilinearly at its
// scan position, rounded to the nearest whole value (halves away from 0), or `background` where
// that position lies outside the scan's pixel centres. A spot the scan's edge cuts would have
// its box, and so its centre, moved away from the edge: a pixel is background too where its
// mirror image through the centre of its lattice cell lies outside the scan, so that every
// spot is cut evenly about its centre; and where it lies farther from its cell's centre than the
// frame's spot reach. Each value lies between the least and the largest of the
// scan's values and the background.
class resampler {
 public:
  resampler(const std::int32_t* scan, std::int32_t scanrows, std::int32_t scancolumns,
            const normalframe& frame, std::int32_t background);
  // Frame row r, frame.columns values, into out[0 ...].
  void row(std::int32_t r, std::int32_t* out) const;

 private:
  // The value at the scan position (rowat, columnat): the background outside the scan.
  std::int32_t pixel(double rowat, double columnat) const;
  // The row's values from column 0 two at a time, given the row's terms of the map; returns the
  // column the rest start from.
  std::int32_t pairs(double rowfromrow, double columnfromrow, std::int32_t* out) const;
  // Sets to the background the values of row r, in the cells of spot row centre, that lie
  // beyond their spot's reach or whose mirror image lies outside the scan.
  void cutcells(std::int32_t r, double centre, std::int32_t* out) const;

  const std::int32_t* scan_;
  const normalframe& frame_;
  std::int32_t background_;
  double lastrow_, lastcolumn_, highestrow_, highestcolumn_;
  std::size_t stride_, lasttop_, lastleft_, downstep_, rightstep_;
  std::vector<double> mirrorcolumns_;  // each frame column's mirror through its cell's centre
  std::vector<char> spotcolumns_;      // whether the column lies within its spot's reach
};

// The frame.rows x frame.columns image of `frame`, row-major, as resampler makes it.
std::vector<std::int32_t> resample(const std::int32_t* scan, std::int32_t scanrows,
                                   std::int32_t scancolumns, const normalframe& frame,
                                   std::int32_t background);

// A grid line of the frame carried back to the scan, scaled so that its own coefficient (y of
// an h line, x of a v line) is 1, with its position in the scan; nothing when it has no
// position there.
std::optional<gridline> lineinscan(const gridline& inframe, const normalframe& frame,
                                   std::int32_t scanrows, std::int32_t scancolumns);

}  // namespace gridwarp
