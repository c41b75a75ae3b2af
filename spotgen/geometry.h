#pragma once
// Where the spots of a grid lie: the smooth warp of the unturned lattice (bows, drifting
// periods), the turn about the image centre, and the spans of spot rows and columns that can
// reach a part of the image. Shared by the drawing and the truth.

#include <cstdint>

#include "spotgen.h"

namespace spotgen {

constexpr double pi = 3.14159265358979323846;
constexpr double quarterturn = 45;  // beyond it the library-free sine of the angle is not used

// The rotation of the grid about the image centre (crow, ccol) by the angle whose sine is s and
// cosine k. Without rotation every position is used as it is, so that an unturned grid is exact.
struct turn {
  double crow, ccol, s, k;
  bool turned;

  explicit turn(const params& p);

  point forward(double row, double col) const {
    if (!turned) return {row, col};
    const double dr = row - crow, dc = col - ccol;
    return {crow + dc * s + dr * k, ccol + dc * k - dr * s};
  }
  point backward(double row, double col) const {
    if (!turned) return {row, col};
    const double dr = row - crow, dc = col - ccol;
    return {crow - dc * s + dr * k, ccol + dc * k + dr * s};
  }
  // Where the turned line of unturned position u (a row, or a column) crosses the middle
  // column (or row), whose unturned position is `centre`.
  double crossing(double u, double centre) const { return turned ? centre + (u - centre) / k : u; }
  // Whether the grid's spot rows run closer to the image's columns than to its rows.
  bool steep() const { return turned && (s > k ? s : -s) > (k > 0 ? k : -k); }
};

// True when the lattice is bent or its periods drift.
bool warped(const params& p);

// The unturned place of spot (i, j) of a lattice: rowoffset + i rowperiod and coloffset +
// j colperiod, then warped. The row drift d moves a row at unturned row R0 by d R0^2 / (2 height),
// so that the row period grows by the share d from the top of the image to its bottom; the row
// bow b moves it by b sin(pi C0 / (width - 1)), so that every spot row sags by b in the middle
// of the image. The column drift and bow do the same across.
point unturnedcentre(const params& p, std::int64_t i, std::int64_t j);

// The centre of spot (i, j) in the image.
point centreof(const params& p, const turn& t, std::int64_t i, std::int64_t j);

// The largest distance the warp moves a spot whose unturned place is at most `extent` from the
// image's origin.
double warpreach(const params& p, double extent);

// The range of unturned rows (or columns) of the turned rectangle of rows rowfirst to rowlast
// and columns colfirst to collast: the least and greatest of its four corners undone.
struct span {
  double least, greatest;
};
span unturnedspan(const turn& t, double rowfirst, double rowlast, double colfirst, double collast,
                  bool rows);

// One less than the index of the spot row (or column) just before an unturned position, at
// least 0 unless the lattice covers the image; lastindex: one more than it.
std::int64_t firstindex(double position, double offset, double period, bool cover);
std::int64_t lastindex(double position, double offset, double period);

// The counter of spot (i, j) in the streams of missing spots and of peaks.
inline std::uint64_t spotindex(std::int64_t i, std::int64_t j) {
  return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j);
}

// Whether spot (i, j) lies within the array's counts of spot rows and columns.
bool inarray(const params& p, std::int64_t i, std::int64_t j);

// Whether spot (i, j) is drawn: within the array's counts of spot rows and columns, its centre
// on the lattice's side of the split column, and not left out by the missing stream.
bool spotpresent(const params& p, std::uint64_t missingkey, std::int64_t i, std::int64_t j,
                 point centre);

// The stream keys: the outputs of splitmix64 started at the seed.
enum stream : std::uint64_t {
  missingstream = 0,
  peakstream = 1,
  noisestream = 2,
  sizestream = 3,
  saltstream = 4,
  blockstream = 5,  // blocks.cpp
  clutterstream = 6,
  secondstream = 7,
};

}  // namespace spotgen
