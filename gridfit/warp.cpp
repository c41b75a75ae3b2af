#include "warp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cells.h"
#include "gridfit.h"
#include "median.h"

namespace gridfit {

namespace {

// The iteration from the straight lattice's cell of a position to the warped one's.
constexpr int unwarprounds = 4;
// A warp needs this many spot rows and columns: a polynomial of degree 4 over fewer follows
// the noise of their centres.
constexpr std::int32_t leastspan = 8;
// Nor is a warp fitted to fewer centres than this many a term: a polynomial fitted to noise
// takes about terms / centres off the squared residual.
constexpr std::size_t centresperterm = 10;
// The straight lattice leaves a smooth pattern when it keeps fewer than this share of the
// centres, or when the mean residual of one of zones x zones parts of its cells, holding at
// least zonespots of them, is this large.
constexpr double patternshare = 0.9;
constexpr int zones = 4;
constexpr std::int64_t zonespots = 8;
constexpr double zonemean = 0.08;
// A warp holds clearly more centres: this share of them more than the straight lattice; or
// about as many, leaving at most this share of its residual.
constexpr double moreheld = 0.05, residualshare = 0.5;
constexpr int trimrounds = 8, passes = 3;
constexpr double madtodeviation = 1.4826;

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Solves the n x n system a x = b (a row-major, both overwritten) by elimination with partial
// pivoting; false when singular.
bool solve(int n, double* a, double* b, double* x) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r) {
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    }
    if (std::fabs(a[pivot * n + c]) < 1e-12) return false;
    if (pivot != c) {
      for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
      std::swap(b[c], b[pivot]);
    }
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < n; ++k) s -= a[c * n + k] * x[k];
    x[c] = s / a[c * n + c];
  }
  return true;
}

// The cells of the centres and which of them enter a fit.
struct cellset {
  std::vector<std::int32_t> gridrow, gridcolumn;
  std::vector<bool> chosen;
};

// Least squares of each coordinate over the first `count` terms of the chosen centres' cells;
// false when either system is singular.
bool fitterms(const std::vector<centre>& centres, const cellset& cells, const warpfield& frame,
              int count, double row[warpterms], double column[warpterms]) {
  double a[2][warpterms * warpterms] = {}, b[2][warpterms] = {};
  double t[warpterms];
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!cells.chosen[k]) continue;
    frame.terms(cells.gridrow[k], cells.gridcolumn[k], t);
    const bool known[2] = {centres[k].rowknown, centres[k].columnknown};
    const double value[2] = {centres[k].position.row, centres[k].position.column};
    for (int c = 0; c < 2; ++c) {
      if (!known[c]) continue;
      for (int p = 0; p < count; ++p) {
        for (int q = p; q < count; ++q) a[c][p * count + q] += t[p] * t[q];
        b[c][p] += t[p] * value[c];
      }
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (int p = 0; p < count; ++p) {
      for (int q = 0; q < p; ++q) a[c][p * count + q] = a[c][q * count + p];
    }
  }
  return solve(count, a[0], b[0], row) && solve(count, a[1], b[1], column);
}

// The warped lattice of the chosen centres: the straight lattice of their least squares, and
// the warp that takes it to the polynomial of theirs. False when a fit is singular.
bool fitwarped(const std::vector<centre>& centres, const cellset& cells, const warpfield& frame,
               fittedlattice& grid) {
  double straightrow[warpterms] = {}, straightcolumn[warpterms] = {};
  auto warp = std::make_shared<warpfield>(frame);
  if (!fitterms(centres, cells, frame, 3, straightrow, straightcolumn) ||
      !fitterms(centres, cells, frame, warpterms, warp->row, warp->column)) {
    return false;
  }
  for (int p = 0; p < 3; ++p) {
    warp->row[p] -= straightrow[p];
    warp->column[p] -= straightcolumn[p];
  }
  // The straight terms are c0 + c1 u + c2 v with u = (gridrow - middlerow) / halfrows.
  grid.rowstep = {straightrow[1] / frame.halfrows, straightcolumn[1] / frame.halfrows};
  grid.columnstep = {straightrow[2] / frame.halfcolumns, straightcolumn[2] / frame.halfcolumns};
  grid.origin = {straightrow[0] - grid.rowstep.row * frame.middlerow -
                     grid.columnstep.row * frame.middlecolumn,
                 straightcolumn[0] - grid.rowstep.column * frame.middlerow -
                     grid.columnstep.column * frame.middlecolumn};
  grid.warp = std::move(warp);
  return true;
}

// The row and column residuals of centre k on `grid`.
point residualof(const centre& c, const fittedlattice& grid, std::int32_t gridrow,
                 std::int32_t gridcolumn) {
  const point at = grid.at(gridrow, gridcolumn);
  return {std::fabs(c.position.row - at.row), std::fabs(c.position.column - at.column)};
}

// Trimmed fits of the warped lattice from the cells given, as the straight lattice's trimming
// does; false when a fit is singular.
bool trimwarped(const std::vector<centre>& centres, const warpfield& frame, cellset& cells,
                latticefit& fit) {
  const std::size_t n = centres.size();
  std::vector<point> residual(n);
  std::vector<double> residuals;
  const std::vector<bool> candidates = cells.chosen;
  for (int round = 0; round < trimrounds; ++round) {
    if (!fitwarped(centres, cells, frame, fit.grid)) return false;
    residuals.clear();
    for (std::size_t k = 0; k < n; ++k) {
      if (!candidates[k]) continue;
      residual[k] = residualof(centres[k], fit.grid, cells.gridrow[k], cells.gridcolumn[k]);
      if (centres[k].rowknown) residuals.push_back(residual[k].row);
      if (centres[k].columnknown) residuals.push_back(residual[k].column);
    }
    if (residuals.empty()) return false;
    fit.deviation = madtodeviation * medianinplace(residuals);
    const double limit = std::max(trimdeviations * fit.deviation, trimfloor);
    std::vector<bool> next(n);
    for (std::size_t k = 0; k < n; ++k) {
      next[k] = candidates[k] && (!centres[k].rowknown || residual[k].row <= limit) &&
                (!centres[k].columnknown || residual[k].column <= limit);
    }
    if (next == cells.chosen) break;
    cells.chosen.swap(next);
  }
  return true;
}

// The frame of the warp's polynomial: the middle and half spans of the walk's cells; false
// when they span too few spot rows or columns.
bool warpframe(const cellset& cells, warpfield& frame) {
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  bool any = false;
  for (std::size_t k = 0; k < cells.chosen.size(); ++k) {
    if (!cells.chosen[k]) continue;
    const std::int32_t i = cells.gridrow[k], j = cells.gridcolumn[k];
    firstrow = any ? std::min(firstrow, i) : i;
    lastrow = any ? std::max(lastrow, i) : i;
    firstcolumn = any ? std::min(firstcolumn, j) : j;
    lastcolumn = any ? std::max(lastcolumn, j) : j;
    any = true;
  }
  if (!any || lastrow - firstrow + 1 < leastspan || lastcolumn - firstcolumn + 1 < leastspan) {
    return false;
  }
  frame.middlerow = (firstrow + lastrow) / 2.0;
  frame.middlecolumn = (firstcolumn + lastcolumn) / 2.0;
  frame.halfrows = (lastrow - firstrow) / 2.0;
  frame.halfcolumns = (lastcolumn - firstcolumn) / 2.0;
  return true;
}

// The warped lattice of the centres from the walk's cells of `straight`; false when there is
// none.
bool fitwarp(const std::vector<centre>& centres, const latticefit& straight, latticefit& fit) {
  cellset cells{straight.walkrow, straight.walkcolumn, straight.walked};
  warpfield frame;
  if (!warpframe(cells, frame)) return false;
  std::vector<std::int32_t> lastrow, lastcolumn;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) {
      const cellfinder finder(fit.grid);
      for (std::size_t k = 0; k < centres.size(); ++k) {
        finder.cellof(centres[k].position, cells.gridrow[k], cells.gridcolumn[k]);
      }
      if (pass > 1 && cells.gridrow == lastrow && cells.gridcolumn == lastcolumn) break;
      lastrow = cells.gridrow;
      lastcolumn = cells.gridcolumn;
      cells.chosen.assign(centres.size(), true);
    }
    if (!trimwarped(centres, frame, cells, fit)) return false;
  }
  fit.gridrow = cells.gridrow;
  fit.gridcolumn = cells.gridcolumn;
  fit.inlier = cells.chosen;
  double sum = 0, size = 0, strain = 0;
  const double rowstep = length(fit.grid.rowstep), columnstep = length(fit.grid.columnstep);
  std::int64_t terms = 0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!cells.chosen[k]) continue;
    ++fit.inliers;
    const point r = residualof(centres[k], fit.grid, cells.gridrow[k], cells.gridcolumn[k]);
    if (centres[k].rowknown) sum += r.row * r.row, ++terms;
    if (centres[k].columnknown) sum += r.column * r.column, ++terms;
    const std::int32_t i = cells.gridrow[k], j = cells.gridcolumn[k];
    const point here = fit.grid.warp->at(i, j);
    const point down = fit.grid.warp->at(i + 1, j), right = fit.grid.warp->at(i, j + 1);
    size = std::max(size, length(here));
    strain = std::max({strain, length({down.row - here.row, down.column - here.column}) / rowstep,
                       length({right.row - here.row, right.column - here.column}) / columnstep});
  }
  fit.rms = terms > 0 ? std::sqrt(sum / static_cast<double>(terms)) : 0;
  auto sized = std::make_shared<warpfield>(*fit.grid.warp);
  sized->size = size;
  sized->strain = strain;
  fit.grid.warp = std::move(sized);
  return true;
}

// Whether the straight lattice leaves a pattern a warp may hold: many centres off it, or a
// part of its cells whose residuals lean one way.
bool smoothpattern(const std::vector<centre>& centres, const latticefit& fit) {
  if (static_cast<double>(fit.inliers) < patternshare * static_cast<double>(centres.size())) {
    return true;
  }
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  bool any = false;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!fit.inlier[k]) continue;
    firstrow = any ? std::min(firstrow, fit.gridrow[k]) : fit.gridrow[k];
    lastrow = any ? std::max(lastrow, fit.gridrow[k]) : fit.gridrow[k];
    firstcolumn = any ? std::min(firstcolumn, fit.gridcolumn[k]) : fit.gridcolumn[k];
    lastcolumn = any ? std::max(lastcolumn, fit.gridcolumn[k]) : fit.gridcolumn[k];
    any = true;
  }
  if (!any) return false;
  struct zone {
    double row = 0, column = 0;
    std::int64_t rows = 0, columns = 0;
  };
  std::vector<zone> parts(zones * zones);
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!fit.inlier[k]) continue;
    const int zr = (fit.gridrow[k] - firstrow) * zones / (lastrow - firstrow + 1);
    const int zc = (fit.gridcolumn[k] - firstcolumn) * zones / (lastcolumn - firstcolumn + 1);
    zone& z = parts[static_cast<std::size_t>(zr * zones + zc)];
    const point at = fit.grid.at(fit.gridrow[k], fit.gridcolumn[k]);
    if (centres[k].rowknown) z.row += centres[k].position.row - at.row, ++z.rows;
    if (centres[k].columnknown) z.column += centres[k].position.column - at.column, ++z.columns;
  }
  for (const zone& z : parts) {
    if (z.rows >= zonespots && std::fabs(z.row) >= zonemean * static_cast<double>(z.rows)) {
      return true;
    }
    if (z.columns >= zonespots &&
        std::fabs(z.column) >= zonemean * static_cast<double>(z.columns)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void warpfield::terms(double gridrow, double gridcolumn, double t[warpterms]) const {
  const double u = std::clamp((gridrow - middlerow) / halfrows, -reach, reach);
  const double v = std::clamp((gridcolumn - middlecolumn) / halfcolumns, -reach, reach);
  double up[warpdegree + 1], vp[warpdegree + 1];
  up[0] = vp[0] = 1;
  for (int d = 1; d <= warpdegree; ++d) {
    up[d] = up[d - 1] * u;
    vp[d] = vp[d - 1] * v;
  }
  int k = 0;
  for (int d = 0; d <= warpdegree; ++d) {
    for (int a = d; a >= 0; --a) t[k++] = up[a] * vp[d - a];
  }
}

point warpfield::at(double gridrow, double gridcolumn) const {
  double t[warpterms];
  terms(gridrow, gridcolumn, t);
  point moved;
  for (int k = 0; k < warpterms; ++k) {
    moved.row += row[k] * t[k];
    moved.column += column[k] * t[k];
  }
  return moved;
}

void cellfinder::unwarp(point p, double& gridrow, double& gridcolumn) const {
  const point straight{p.row - origin_.row, p.column - origin_.column};
  for (int k = 0; k < unwarprounds; ++k) {
    const point moved = warp_->at(gridrow, gridcolumn);
    inverse_.apply({straight.row - moved.row, straight.column - moved.column}, gridrow, gridcolumn);
  }
}

bool warpfit(const std::vector<centre>& centres, latticefit& fit) {
  if (!fit.problem.empty() || centres.size() < centresperterm * warpterms ||
      !smoothpattern(centres, fit)) {
    return false;
  }
  latticefit warped;
  if (!fitwarp(centres, fit, warped) || warped.grid.warp->size < leastwarp) return false;
  const double n = static_cast<double>(centres.size());
  const bool more = static_cast<double>(warped.inliers - fit.inliers) >= moreheld * n;
  // The warped fit trims at its own, smaller residual, so it may keep a few centres fewer.
  const bool closer = static_cast<double>(fit.inliers - warped.inliers) <= moreheld * n &&
                      warped.rms <= residualshare * fit.rms;
  if (!more && !closer) return false;
  if (warped.grid.warp->size < clearwarp * warped.rms) {
    fit.problem = "the spots lie " + fixed(warped.rms, 2) +
                  " px off the lattice on average even where it bends (by up to " +
                  fixed(warped.grid.warp->size, 2) +
                  " px), too far to tell a bend from clutter among them; crop the scan to the "
                  "array";
    return false;
  }
  if (warped.grid.warp->strain > steepestwarp) {
    fit.problem = "the spots lie on a lattice only where it bends by up to " +
                  fixed(warped.grid.warp->strain, 2) +
                  " of a step from one cell to the next, as no array does: clutter among the "
                  "spots? crop the scan to the array";
    return false;
  }
  warped.walkrow = std::move(fit.walkrow);
  warped.walkcolumn = std::move(fit.walkcolumn);
  warped.walked = std::move(fit.walked);
  fit = std::move(warped);
  return true;
}

namespace {

// The gap line between spot rows (`column` false) or columns `before` and `before + 1` from
// the spot positions of every cell of the grid, `at(gridrow, gridcolumn, measured)`, the
// midpoints on the image taken. A gap the image shows over less than `shortshare` of its extent
// is the lattice's alone: the centres of a short stretch tilt it, and its ends carry the tilt off.
template <typename F>
gapline warpedgap(const fittedlattice& grid, bool column, std::int32_t before, std::size_t count,
                  std::int32_t rows, std::int32_t columns, F at) {
  std::vector<point> alongacross, fromlattice;
  std::int64_t measured = 0;
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(count); ++k) {
    const std::int32_t i = column ? k : before, j = column ? before : k;
    bool a = false, b = false;
    const point p = at(i, j, a), q = column ? at(i, j + 1, b) : at(i + 1, j, b);
    const point middle{(p.row + q.row) / 2, (p.column + q.column) / 2};
    const point r = grid.at(i, j), s = column ? grid.at(i, j + 1) : grid.at(i + 1, j);
    const point plain{(r.row + s.row) / 2, (r.column + s.column) / 2};
    if (!inside(plain, rows, columns)) continue;
    measured += a + b;
    alongacross.push_back(column ? point{middle.column, middle.row}
                                 : point{middle.row, middle.column});
    fromlattice.push_back(column ? point{plain.column, plain.row} : point{plain.row, plain.column});
  }
  gapline g{column ? 'v' : 'h', 0, 0, 0, before, measured, 0, 0};
  if (fromlattice.size() < 2) return g;
  const double stretch = std::fabs(fromlattice.back().column - fromlattice.front().column);
  const bool shortgap = stretch < shortshare * (column ? rows : columns);
  spotline line;
  if (!fitline(shortgap ? fromlattice : alongacross, HUGE_VAL, line)) return g;
  g.intercept = line.intercept;
  g.slope = line.slope;
  g.rms = std::sqrt(line.sumsquares / static_cast<double>(line.spots));
  g.fitted = !shortgap && measured >= 2 * minimumspots ? 2 : 0;
  return g;
}

}  // namespace

std::vector<gapline> warpedgaplines(const std::vector<spot>& spots, const placement& places,
                                    const fittedlattice& grid, std::size_t rowcount,
                                    std::size_t columncount, double tolerance, std::int32_t rows,
                                    std::int32_t columns) {
  // The measured spot of every cell of the grid, as an index into the spots.
  std::vector<std::size_t> measured(rowcount * columncount, spots.size());
  for (std::size_t n = 0; n < spots.size(); ++n) {
    const std::int32_t i = places.gridrow[n], j = places.gridcolumn[n];
    if (places.status[n] != spotstatus::used && places.status[n] != spotstatus::border) continue;
    if (i < 0 || j < 0 || static_cast<std::size_t>(i) >= rowcount ||
        static_cast<std::size_t>(j) >= columncount) {
      continue;
    }
    measured[static_cast<std::size_t>(i) * columncount + static_cast<std::size_t>(j)] = n;
  }
  // The coordinate across the line is measured where the border does not cut it.
  const auto position = [&](bool column, std::int32_t i, std::int32_t j, bool& seen) {
    const point p = grid.at(i, j);
    seen = false;
    const std::size_t n =
        measured[static_cast<std::size_t>(i) * columncount + static_cast<std::size_t>(j)];
    if (n == spots.size() || (column ? spots[n].columncut : spots[n].rowcut)) return p;
    const point c = spots[n].centre;
    if (std::fabs(column ? c.column - p.column : c.row - p.row) > tolerance) return p;
    seen = true;
    return column ? point{p.row, c.column} : point{c.row, p.column};
  };
  std::vector<gapline> lines;
  for (std::size_t k = 0; k + 1 < rowcount; ++k) {
    lines.push_back(warpedgap(
        grid, false, static_cast<std::int32_t>(k), columncount, rows, columns,
        [&](std::int32_t i, std::int32_t j, bool& seen) { return position(false, i, j, seen); }));
  }
  for (std::size_t k = 0; k + 1 < columncount; ++k) {
    lines.push_back(warpedgap(
        grid, true, static_cast<std::int32_t>(k), rowcount, rows, columns,
        [&](std::int32_t i, std::int32_t j, bool& seen) { return position(true, i, j, seen); }));
  }
  const double middlecolumn = (columns - 1) / 2.0, middlerow = (rows - 1) / 2.0;
  for (gapline& g : lines)
    g.position = g.intercept + g.slope * (g.family == 'h' ? middlecolumn : middlerow);
  return lines;
}

std::vector<point> gapcurve(const gapline& g, const fittedlattice& grid, std::int32_t rowcount,
                            std::int32_t columncount, std::int32_t rows, std::int32_t columns) {
  const bool h = g.family == 'h';
  std::vector<point> curve;
  for (std::int32_t k = 0; k < (h ? columncount : rowcount); ++k) {
    const point a = h ? grid.at(g.before, k) : grid.at(k, g.before);
    const point b = h ? grid.at(g.before + 1, k) : grid.at(k, g.before + 1);
    const point middle{(a.row + b.row) / 2, (a.column + b.column) / 2};
    if (inside(middle, rows, columns)) curve.push_back(middle);
  }
  return curve;
}

double gapbend(const gapline& g, const fittedlattice& grid, std::int32_t rowcount,
               std::int32_t columncount, std::int32_t rows, std::int32_t columns) {
  double bend = 0;
  for (const point& p : gapcurve(g, grid, rowcount, columncount, rows, columns)) {
    const double off = g.family == 'h' ? p.row - (g.intercept + g.slope * p.column)
                                       : p.column - (g.intercept + g.slope * p.row);
    bend = std::max(bend, std::fabs(off));
  }
  return bend;
}

std::string judgewarp(gridresult& result) {
  result.warp = result.grid.warp->size;
  result.bend = 0;
  // The room between a gap line and the spots beside it: half the gap between their edges.
  const double roomrows = (result.rowperiod() - result.spotheight) / 2;
  const double roomcolumns = (result.columnperiod() - result.spotwidth) / 2;
  double worst = 0, room = 0;
  char family = 'h';
  for (const gapline& g : result.lines) {
    if (g.block >= 0) continue;
    const double bend = gapbend(g, result.grid, result.lastrow + 1, result.lastcolumn + 1,
                                result.rows, result.columns);
    const double gap = g.family == 'h' ? roomrows : roomcolumns;
    result.bend = std::max(result.bend, bend);
    if (bend - gap > worst - room) {
      worst = bend;
      room = gap;
      family = g.family;
    }
  }
  const std::string rowsorcolumns = family == 'h' ? "rows" : "columns";
  if (worst > room) {
    return "no credible grid: the spot " + rowsorcolumns + " bow by up to " + fixed(worst, 2) +
           " px from a straight line between them, which crosses spots " + fixed(room, 2) +
           " px from its middle; crop the scan to a part where they run straight";
  }
  result.warnings.push_back("the lattice is warped: its spots lie up to " + fixed(result.warp, 2) +
                            " px off a straight lattice, and a gap line up to " +
                            fixed(result.bend, 2) + " px off the middle of its spot " +
                            rowsorcolumns);
  return {};
}

}  // namespace gridfit
