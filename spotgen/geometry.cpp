/*
 * Converts between spot numbers and image positions. Forwards, unturnedcentre lays out and warps
 * the lattice and centreof turns the result into the image. Backwards, unturnedspan undoes the
 * turn for a rectangle, and firstindex and lastindex turn positions into spot numbers. That way
 * back ignores the warp, for which warpreach gives a bound.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace spotgen {

namespace {

// The sine and cosine of a turn in degrees; within 45 degrees by the series about 0, which
// grids turned so little have always been drawn with.
sincos turnof(double degrees) {
  if (std::fabs(degrees) <= quarterturn) return sincosnear(degrees * (pi / 180));
  return sincosturn(degrees / 360);
}

// sin(pi u), the shape of a bow along a spot row or column.
double bowshape(double u) {
  return sincosturn(u / 2).sin;
}

}  // namespace

turn::turn(const params& p)
    : crow((p.height - 1) / 2.0),
      ccol((p.width - 1) / 2.0),
      s(turnof(p.rotation).sin),
      k(turnof(p.rotation).cos),
      turned(p.rotation != 0) {}

bool warped(const params& p) {
  return p.rowbow != 0 || p.colbow != 0 || p.rowdrift != 0 || p.coldrift != 0;
}

point unturnedcentre(const params& p, std::int64_t i, std::int64_t j) {
  const double r0 = p.rowoffset + static_cast<double>(i) * p.rowperiod;
  const double c0 = p.coloffset + static_cast<double>(j) * p.colperiod;
  if (!warped(p)) return {r0, c0};
  double r = r0, c = c0;
  // Each term uses r0 and c0, not the moved r and c, so their order does not affect what each one
  // adds. A drift of 0.1 at row 200 of a height of 200 moves the row by 0.1 * 40000 / 400 = 10.
  if (p.rowdrift != 0) r += p.rowdrift * r0 * r0 / (2.0 * p.height);
  if (p.coldrift != 0) c += p.coldrift * c0 * c0 / (2.0 * p.width);
  if (p.rowbow != 0 && p.width > 1) r += p.rowbow * bowshape(c0 / (p.width - 1));
  if (p.colbow != 0 && p.height > 1) c += p.colbow * bowshape(r0 / (p.height - 1));
  return {r, c};
}

point centreof(const params& p, const turn& t, std::int64_t i, std::int64_t j) {
  const point u = unturnedcentre(p, i, j);
  return t.forward(u.row, u.column);
}

point spotcentre(const params& p, std::int64_t i, std::int64_t j) {
  return centreof(p, turn(p), i, j);
}

double warpreach(const params& p, double extent) {
  // Adding the largest row and column moves bounds their combined distance.
  return std::fabs(p.rowbow) + std::fabs(p.colbow) +
         std::fabs(p.rowdrift) * extent * extent / (2.0 * p.height) +
         std::fabs(p.coldrift) * extent * extent / (2.0 * p.width);
}

span unturnedspan(const turn& t, double rowfirst, double rowlast, double colfirst, double collast,
                  bool rows) {
  span s{0, 0};
  bool first = true;
  // The turn maps straight lines to straight lines, so the extremes of the rectangle lie at its
  // corners.
  for (double br : {rowfirst, rowlast}) {
    for (double bc : {colfirst, collast}) {
      const point u = t.backward(br, bc);
      const double v = rows ? u.row : u.column;
      s.least = first || v < s.least ? v : s.least;
      s.greatest = first || v > s.greatest ? v : s.greatest;
      first = false;
    }
  }
  return s;
}

std::int64_t firstindex(double position, double offset, double period, bool cover) {
  // floor, unlike a plain cast, also rounds down before the offset: position 3 with offset 5 and
  // period 10 gives -1, so the result is -2 with cover and 0 without.
  const std::int64_t before = static_cast<std::int64_t>(std::floor((position - offset) / period));
  return cover ? before - 1 : std::max<std::int64_t>(0, before - 1);
}
std::int64_t lastindex(double position, double offset, double period) {
  return static_cast<std::int64_t>(std::floor((position - offset) / period)) + 1;
}

bool inarray(const params& p, std::int64_t i, std::int64_t j) {
  // A count of 0 leaves that direction unlimited.
  if (p.spotrows > 0 && (i < 0 || i >= p.spotrows)) return false;
  return !(p.spotcols > 0 && (j < 0 || j >= p.spotcols));
}

bool spotpresent(const params& p, std::uint64_t missingkey, std::int64_t i, std::int64_t j,
                 point centre) {
  if (!inarray(p, i, j)) return false;
  // fromcol is included and tocol is not, so a centre exactly on a limit shared by two ranges
  // belongs to one of them only.
  if (centre.column < p.fromcol || centre.column >= p.tocol) return false;
  return !(p.missing > 0 && uniform(missingkey, spotindex(i, j)) < p.missing);
}

}  // namespace spotgen
