#include "lines.h"

#include <algorithm>
#include <cmath>

namespace gridfit {

spotline latticerow(const fittedlattice& grid, std::int32_t gridrow) {
  spotline line;
  line.slope = grid.columnstep.row / grid.columnstep.column;
  const point first = grid.at(gridrow, 0);
  line.intercept = first.row - line.slope * first.column;
  line.own = false;
  return line;
}

spotline latticecolumn(const fittedlattice& grid, std::int32_t gridcolumn) {
  spotline line;
  line.slope = grid.rowstep.column / grid.rowstep.row;
  const point first = grid.at(0, gridcolumn);
  line.intercept = first.column - line.slope * first.row;
  line.own = false;
  return line;
}

namespace {

// Fits with `fit`, which sets the intercept and slope for the points it is given, dropping the
// worst point while it lies more than `tolerance` off and at least `minimumspots` remain.
template <typename F>
bool trimmedfit(std::vector<point>& alongacross, double tolerance, F fit, spotline& line) {
  while (alongacross.size() >= static_cast<std::size_t>(minimumspots)) {
    double intercept = 0, slope = 0;
    fit(alongacross, intercept, slope);
    std::size_t worst = 0;
    double worstresidual = -1, sumsquares = 0;
    for (std::size_t k = 0; k < alongacross.size(); ++k) {
      const double residual =
          std::fabs(alongacross[k].row - intercept - slope * alongacross[k].column);
      sumsquares += residual * residual;
      if (residual > worstresidual) {
        worstresidual = residual;
        worst = k;
      }
    }
    if (worstresidual <= tolerance) {
      line = {intercept, slope, static_cast<std::int64_t>(alongacross.size()), sumsquares};
      return true;
    }
    alongacross.erase(alongacross.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  return false;
}

}  // namespace

bool fitline(std::vector<point> alongacross, double tolerance, spotline& line) {
  // Each point is (along, across): the fitted coordinate first.
  const auto leastsquares = [](const std::vector<point>& points, double& intercept, double& slope) {
    double mean = 0, meanalong = 0;
    const double count = static_cast<double>(points.size());
    for (const point& p : points) {
      mean += p.column / count;
      meanalong += p.row / count;
    }
    double sxx = 0, sxy = 0;
    for (const point& p : points) {
      sxx += (p.column - mean) * (p.column - mean);
      sxy += (p.column - mean) * (p.row - meanalong);
    }
    slope = sxx > 0 ? sxy / sxx : 0;
    intercept = meanalong - slope * mean;
  };
  return trimmedfit(alongacross, tolerance, leastsquares, line);
}

bool fitoffset(std::vector<point> alongacross, double tolerance, double slope, spotline& line) {
  const auto meanoffset = [slope](const std::vector<point>& points, double& intercept,
                                  double& fittedslope) {
    const double count = static_cast<double>(points.size());
    for (const point& p : points) intercept += (p.row - slope * p.column) / count;
    fittedslope = slope;
  };
  return trimmedfit(alongacross, tolerance, meanoffset, line);
}

namespace {

// The line of one spot row (column) of an image `extent` pixels long along it: fitted to its own
// spots, with the lattice's slope when they cover a short stretch of it or `latticeslope` is
// set, or the lattice's line when too few spots are left.
void fitspotline(const std::vector<point>& alongacross, double tolerance,
                 const spotline& fromlattice, std::int32_t extent, bool latticeslope,
                 spotline& line) {
  double first = HUGE_VAL, last = -HUGE_VAL;
  for (const point& p : alongacross) {
    first = std::min(first, p.column);
    last = std::max(last, p.column);
  }
  const bool fitted = !latticeslope && last - first >= shortshare * extent
                          ? fitline(alongacross, tolerance, line)
                          : fitoffset(alongacross, tolerance, fromlattice.slope, line);
  if (!fitted) line = fromlattice;
}

// The gap lines of one family from the lines of its spot rows (or columns) first..last.
void gaplines(char family, const std::vector<spotline>& lines, std::int32_t first, double middle,
              std::vector<gapline>& out) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    const spotline& a = lines[k];
    const spotline& b = lines[k + 1];
    gapline g;
    g.family = family;
    g.intercept = (a.intercept + b.intercept) / 2;
    g.slope = (a.slope + b.slope) / 2;
    g.position = g.intercept + g.slope * middle;
    g.before = first + static_cast<std::int32_t>(k);
    g.spots = a.spots + b.spots;
    g.rms =
        g.spots > 0 ? std::sqrt((a.sumsquares + b.sumsquares) / static_cast<double>(g.spots)) : 0;
    g.fitted = (a.own && a.spots > 0) + (b.own && b.spots > 0);
    out.push_back(g);
  }
}

// The lattice's line `line` with the count of the spots within `tolerance` of it and their
// squared offsets from it.
void onlattice(const std::vector<point>& alongacross, double tolerance, spotline& line) {
  for (const point& p : alongacross) {
    const double offset = p.row - line.intercept - line.slope * p.column;
    if (std::fabs(offset) > tolerance) continue;
    ++line.spots;
    line.sumsquares += offset * offset;
  }
}

// The sums of one family's scatter about the lattice: n d^2 over its lines, the squares of the
// spots about their line's offset and their degrees of freedom, and the lines counted.
struct scattersums {
  double offsets = 0, squares = 0, freedom = 0;
  std::int64_t lines = 0;
  double scatter() const {
    const double variance = squares / freedom;
    return lines > 0 && freedom > 0 && variance > 0
               ? offsets / variance / static_cast<double>(lines)
               : HUGE_VAL;
  }
};

// The lattice's line of spot row or column k.
using latticeline = spotline (*)(const fittedlattice&, std::int32_t);

scattersums familyscatter(const std::vector<std::vector<point>>& family, double tolerance,
                          const fittedlattice& grid, latticeline lineof) {
  scattersums sums;
  std::vector<double> offsets;
  for (std::size_t k = 0; k < family.size(); ++k) {
    const spotline line = lineof(grid, static_cast<std::int32_t>(k));
    offsets.clear();
    for (const point& p : family[k]) {
      const double offset = p.row - line.intercept - line.slope * p.column;
      if (std::fabs(offset) <= tolerance) offsets.push_back(offset);
    }
    if (offsets.size() < static_cast<std::size_t>(minimumspots)) continue;
    const double n = static_cast<double>(offsets.size());
    double mean = 0;
    for (const double d : offsets) mean += d / n;
    for (const double d : offsets) sums.squares += (d - mean) * (d - mean);
    sums.offsets += n * mean * mean;
    sums.freedom += n - 1;
    ++sums.lines;
  }
  return sums;
}

}  // namespace

double linescatter(const linepoints& points, const fittedlattice& grid, double tolerance) {
  return std::max(familyscatter(points.rows, tolerance, grid, latticerow).scatter(),
                  familyscatter(points.columns, tolerance, grid, latticecolumn).scatter());
}

std::vector<gapline> fitgaplines(const linepoints& points, const fittedlattice& grid,
                                 double tolerance, std::int32_t rows, std::int32_t columns,
                                 bool latticeslopes, bool fromlattice) {
  std::vector<spotline> rowlines(points.rows.size()), columnlines(points.columns.size());
  const auto fitfamily = [&](const std::vector<std::vector<point>>& family, latticeline lineof,
                             std::int32_t extent, std::vector<spotline>& lines) {
    for (std::size_t k = 0; k < family.size(); ++k) {
      const spotline lattice = lineof(grid, static_cast<std::int32_t>(k));
      if (fromlattice) {
        lines[k] = lattice;
        onlattice(family[k], tolerance, lines[k]);
      } else {
        fitspotline(family[k], tolerance, lattice, extent, latticeslopes, lines[k]);
      }
    }
  };
  fitfamily(points.rows, latticerow, columns, rowlines);
  fitfamily(points.columns, latticecolumn, rows, columnlines);
  std::vector<gapline> lines;
  gaplines('h', rowlines, 0, (columns - 1) / 2.0, lines);
  gaplines('v', columnlines, 0, (rows - 1) / 2.0, lines);
  return lines;
}

}  // namespace gridfit
