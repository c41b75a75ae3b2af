#include "latticefit.h"

#include <algorithm>
#include <cmath>

#include "basis.h"
#include "centrehash.h"
#include "latticesums.h"
#include "median.h"

namespace gridfit {

namespace {

// A neighbour step is taken when its lattice coordinates lie this close to whole numbers.
constexpr double steptolerance = 0.25;
constexpr int largeststep = 2;
constexpr int trimrounds = 8;
constexpr double madtodeviation = 1.4826;

// Solves the 3 x 3 system a x = b by elimination with partial pivoting; false when singular.
bool solve3(double a[3][3], double b[3], double x[3]) {
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-12) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (int r = c + 1; r < 3; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 3; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 2; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < 3; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
  }
  return true;
}

// Cells by a walk over neighbour steps from the centre nearest the middle; false for centres
// the walk does not reach.
marks walkcells(const std::vector<point>& points, const centrehash& hash, point rowstep,
                point columnstep, std::vector<std::int32_t>& gridrow,
                std::vector<std::int32_t>& gridcolumn) {
  const std::size_t n = points.size();
  marks reached(n, false);
  point middle;
  for (const point& p : points) {
    middle.row += p.row / static_cast<double>(n);
    middle.column += p.column / static_cast<double>(n);
  }
  std::size_t start = 0;
  double nearest = length({points[0].row - middle.row, points[0].column - middle.column});
  for (std::size_t k = 1; k < n; ++k) {
    const point d{points[k].row - middle.row, points[k].column - middle.column};
    if (std::max(std::fabs(d.row), std::fabs(d.column)) >= nearest) continue;  // as in roughsteps
    const double distance = length(d);
    if (distance < nearest) {
      nearest = distance;
      start = k;
    }
  }
  const inverse inv(rowstep, columnstep);
  const double reach = largeststep * std::max(length(rowstep), length(columnstep));
  const int rings = std::min(searchrings, static_cast<int>(std::ceil(reach / hash.cellsize())) + 1);
  // The walk runs over slots, and passes over the cells whose centres are all reached (most
  // cells of a search): a byte a cell tells which cells still have unreached centres, small
  // enough to stay in the cache.
  marks reachedslot(n, false);
  std::vector<std::size_t> unreached(hash.cells());
  marks open(hash.cells());
  for (std::size_t k = 0; k < unreached.size(); ++k) {
    unreached[k] = hash.first(k + 1) - hash.first(k);
    open[k] = unreached[k] > 0;
  }
  std::vector<std::size_t>
      pending;  // slots in the order reached; the walk takes them first in, first out
  pending.reserve(n);
  const auto take = [&](std::size_t slot, std::size_t cell) {
    reachedslot[slot] = true;
    open[cell] = --unreached[cell] > 0;
    pending.push_back(slot);
  };
  gridrow[start] = 0;
  gridcolumn[start] = 0;
  take(hash.slotof(start), hash.cellat(points[start]));
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const std::size_t from = hash.member(pending[next]);
    const point p = hash.at(pending[next]);
    hash.ringcells(p, 0, rings, [&](std::size_t cell) {
      if (!open[cell]) return;
      for (std::size_t to = hash.first(cell); to < hash.first(cell + 1); ++to) {
        if (reachedslot[to]) continue;
        double i = 0, j = 0;
        inv.apply({hash.at(to).row - p.row, hash.at(to).column - p.column}, i, j);
        // Beyond half a step past the largest, a coordinate rounds to a longer step.
        if (std::fabs(i) > largeststep + 0.5 || std::fabs(j) > largeststep + 0.5) continue;
        const double ri = std::round(i), rj = std::round(j);
        if (std::fabs(i - ri) > steptolerance || std::fabs(j - rj) > steptolerance) continue;
        if (std::fabs(ri) > largeststep || std::fabs(rj) > largeststep) continue;
        gridrow[hash.member(to)] = gridrow[from] + static_cast<std::int32_t>(ri);
        gridcolumn[hash.member(to)] = gridcolumn[from] + static_cast<std::int32_t>(rj);
        take(to, cell);
      }
    });
  }
  for (const std::size_t slot : pending) reached[hash.member(slot)] = true;
  return reached;
}

// Least squares of value = a + b * gridrow + c * gridcolumn over the chosen centres, for the
// rows (rowfit) and the columns (columnfit) of the centres at once; false when either is singular.
bool fitcoordinates(const std::vector<centre>& centres, const std::vector<std::int32_t>& gridrow,
                    const std::vector<std::int32_t>& gridcolumn, const marks& chosen,
                    double rowfit[3], double columnfit[3]) {
  normalequations rows, columns;
  sumlattice(centres, gridrow, gridcolumn, chosen, rows, columns);
  return solve3(rows.a, rows.b, rowfit) && solve3(columns.a, columns.b, columnfit);
}

// Cells of the whole centres by a walk over the rough neighbour steps: each reached centre
// chosen for the first trimmed fit with its cell. False, with the problem, when the centres
// give no steps.
bool walklattice(const std::vector<centre>& centres, latticefit& fit, marks& chosen) {
  const std::size_t n = centres.size();
  std::vector<point> full;  // centres with both coordinates, for the steps and the walk
  std::vector<std::size_t> fullindex;
  for (std::size_t k = 0; k < n; ++k) {
    if (centres[k].rowknown && centres[k].columnknown) {
      full.push_back(centres[k].position);
      fullindex.push_back(k);
    }
  }
  if (full.size() < 2) {
    fit.problem = full.empty() ? "no whole spot" : "a single whole spot";
    return false;
  }
  double minrow = HUGE_VAL, maxrow = -HUGE_VAL, mincol = HUGE_VAL, maxcol = -HUGE_VAL;
  for (const point& p : full) {
    minrow = std::min(minrow, p.row);
    maxrow = std::max(maxrow, p.row);
    mincol = std::min(mincol, p.column);
    maxcol = std::max(maxcol, p.column);
  }
  // About one centre per cell on a full grid.
  const double cellsize = std::max(1.0, std::sqrt((maxrow - minrow + 1) * (maxcol - mincol + 1) /
                                                  static_cast<double>(full.size())));
  const centrehash hash(full, cellsize);
  point rowstep, columnstep;
  if (!reducedbasis(full, hash, rowstep, columnstep)) {
    fit.problem = "the spots form a single row or column";
    return false;
  }
  std::vector<std::int32_t> walkrow(full.size(), 0), walkcolumn(full.size(), 0);
  const marks reached = walkcells(full, hash, rowstep, columnstep, walkrow, walkcolumn);

  fit.gridrow.assign(n, 0);
  fit.gridcolumn.assign(n, 0);
  chosen.assign(n, false);
  for (std::size_t k = 0; k < full.size(); ++k) {
    if (!reached[k]) continue;
    chosen[fullindex[k]] = true;
    fit.gridrow[fullindex[k]] = walkrow[k];
    fit.gridcolumn[fullindex[k]] = walkcolumn[k];
  }
  return true;
}

// Trimmed fits: from the walk's cells first, then twice from the fitted lattice's cells, with
// every centre (the border-cut ones too) taking its nearest cell. A pass from the lattice's
// cells starts from them alone, so when they have not changed it would only repeat the last.
// The residuals of the candidates are worked out once a round, kept for the trimming.
// False, with the problem, when a fit is singular.
bool trimlattice(const std::vector<centre>& centres, latticefit& fit, marks& chosen) {
  const std::size_t n = centres.size();
  std::vector<double> rowresidual(n), columnresidual(n), residuals;
  std::vector<double> medianscratch;
  residuals.reserve(2 * n);
  marks next(n);
  std::vector<std::int32_t> lastrow, lastcolumn;  // the cells the last pass started from
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) {
      const cellfinder cells(fit.grid);
      for (std::size_t k = 0; k < n; ++k) {
        cells.cellof(centres[k].position, fit.gridrow[k], fit.gridcolumn[k]);
      }
      if (pass > 1 && fit.gridrow == lastrow && fit.gridcolumn == lastcolumn) break;
      lastrow = fit.gridrow;
      lastcolumn = fit.gridcolumn;
      chosen.assign(n, true);
    }
    const marks candidates = chosen;
    for (int round = 0; round < trimrounds; ++round) {
      double rowfit[3], columnfit[3];
      if (!fitcoordinates(centres, fit.gridrow, fit.gridcolumn, chosen, rowfit, columnfit)) {
        fit.problem = "the spots form a single row or column";
        return false;
      }
      fit.grid.origin = {rowfit[0], columnfit[0]};
      fit.grid.rowstep = {rowfit[1], columnfit[1]};
      fit.grid.columnstep = {rowfit[2], columnfit[2]};
      residuals.clear();
      for (std::size_t k = 0; k < n; ++k) {
        if (!candidates[k]) continue;
        const point at = fit.grid.at(fit.gridrow[k], fit.gridcolumn[k]);
        rowresidual[k] = std::fabs(centres[k].position.row - at.row);
        columnresidual[k] = std::fabs(centres[k].position.column - at.column);
        if (centres[k].rowknown) residuals.push_back(rowresidual[k]);
        if (centres[k].columnknown) residuals.push_back(columnresidual[k]);
      }
      fit.deviation = madtodeviation * medianinplace(residuals, medianscratch);
      const double limit = std::max(trimdeviations * fit.deviation, trimfloor);
      for (std::size_t k = 0; k < n; ++k) {
        next[k] = candidates[k] && (!centres[k].rowknown || rowresidual[k] <= limit) &&
                  (!centres[k].columnknown || columnresidual[k] <= limit);
      }
      if (next == chosen) break;
      chosen.swap(next);
    }
  }
  return true;
}

}  // namespace

void inlierresiduals(const std::vector<centre>& centres, const marks& chosen, latticefit& fit) {
  const std::size_t n = centres.size();
  fit.inlier.assign(chosen.begin(), chosen.end());
  double sum = 0;
  std::int64_t terms = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!chosen[k]) continue;
    ++fit.inliers;
    const point at = fit.grid.at(fit.gridrow[k], fit.gridcolumn[k]);
    if (centres[k].rowknown) {
      sum += (centres[k].position.row - at.row) * (centres[k].position.row - at.row);
      ++terms;
    }
    if (centres[k].columnknown) {
      sum += (centres[k].position.column - at.column) * (centres[k].position.column - at.column);
      ++terms;
    }
  }
  fit.rms = terms > 0 ? std::sqrt(sum / static_cast<double>(terms)) : 0;
}

point fittedlattice::warped(point straight, double gridrow, double gridcolumn) const {
  const point moved = warp->at(gridrow, gridcolumn);
  return {straight.row + moved.row, straight.column + moved.column};
}

void fittedlattice::renumber(std::int32_t gridrow, std::int32_t gridcolumn) {
  origin = {origin.row + gridrow * rowstep.row + gridcolumn * columnstep.row,
            origin.column + gridrow * rowstep.column + gridcolumn * columnstep.column};
  if (!warp) return;
  auto moved = std::make_shared<warpfield>(*warp);
  moved->middlerow -= gridrow;
  moved->middlecolumn -= gridcolumn;
  warp = std::move(moved);
}

void fittedlattice::cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const {
  cellfinder(*this).cellof(p, gridrow, gridcolumn);
}

latticefit fitlattice(const std::vector<centre>& centres) {
  latticefit fit;
  marks chosen;
  if (!walklattice(centres, fit, chosen)) return fit;
  fit.walkrow = fit.gridrow;
  fit.walkcolumn = fit.gridcolumn;
  fit.walked.assign(chosen.begin(), chosen.end());
  if (trimlattice(centres, fit, chosen)) inlierresiduals(centres, chosen, fit);
  return fit;
}

}  // namespace gridfit
