#include "blocks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "centrehash.h"
#include "latticesums.h"
#include "median.h"

namespace gridfit {

namespace {

// Union-find over centre indices, by size, with path halving.
class linkedsets {
 public:
  explicit linkedsets(std::size_t n) : parent_(n), size_(n, 1) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  std::size_t root(std::size_t k) {
    while (parent_[k] != k) k = parent_[k] = parent_[parent_[k]];
    return k;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<std::size_t> parent_, size_;
};

// A linked set of centres: its members, the lattice coordinates of their bounding box on the
// whole lattice, and their mean.
struct linked {
  std::vector<std::size_t> members;  // spot indices
  std::size_t whole = 0;             // members the border does not cut
  double minrow = HUGE_VAL, maxrow = -HUGE_VAL, mincolumn = HUGE_VAL, maxcolumn = -HUGE_VAL;
  double meanrow = 0, meancolumn = 0;
  double reachrow = -HUGE_VAL, reachcolumn = -HUGE_VAL;       // the largest of every member's
  point low{HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL};  // bounding box in pixels
  bool oneline = false;  // a block cut by the border to one whole spot row or column
};

// A centre's own steps to its neighbours along a spot row and a spot column: those of its
// links nearest a step of the whole lattice, or the whole lattice's where it has none.
struct localsteps {
  point rowstep, columnstep;
  double rowerror = HUGE_VAL, columnerror = HUGE_VAL;
};

// A pair of centres within `linkshare` of a step (ri, rj) of one of the eight neighbouring cells
// of the whole lattice; along a coordinate cut by the border, the nearest step is enough. The
// centres are indices below 2^31: every spot holds a pixel of an image of fewer pixels.
struct candidatelink {
  std::uint32_t k, other;
  std::int8_t ri, rj;
};

// The candidate links of every centre to the neighbours one step away, each pair once, and the
// centres' own steps along them.
std::vector<candidatelink> candidatelinks(const std::vector<point>& points,
                                          const std::vector<const spot*>& of,
                                          const fittedlattice& whole,
                                          std::vector<localsteps>& own) {
  std::vector<candidatelink> links;
  const double reach = 1.5 * (length(whole.rowstep) + length(whole.columnstep));
  const centrehash hash(points, std::max(1.0, reach / 2));
  const inverse inv(whole.rowstep, whole.columnstep);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const point p = points[k];
    hash.ringcells(p, 0, 2, [&](std::size_t cell) {
      for (std::size_t slot = hash.first(cell); slot < hash.first(cell + 1); ++slot) {
        const std::size_t other = hash.member(slot);
        if (other <= k) continue;
        const point d{hash.at(slot).row - p.row, hash.at(slot).column - p.column};
        double i = 0, j = 0;
        inv.apply(d, i, j);
        const double ri = std::round(i), rj = std::round(j);
        if (std::fabs(ri) > 1 || std::fabs(rj) > 1 || (ri == 0 && rj == 0)) continue;
        const bool rowcut = of[k]->rowcut || of[other]->rowcut;
        const bool columncut = of[k]->columncut || of[other]->columncut;
        if (!(rowcut || std::fabs(i - ri) <= linkshare) ||
            !(columncut || std::fabs(j - rj) <= linkshare))
          continue;
        links.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(other),
                         static_cast<std::int8_t>(ri), static_cast<std::int8_t>(rj)});
        if (rowcut || columncut || (ri != 0 && rj != 0)) continue;
        // A step along a spot row or column, from either centre.
        const double error = std::fabs(i - ri) + std::fabs(j - rj), sign = ri + rj;
        const point step{sign * d.row, sign * d.column};
        for (const std::size_t n : {k, other}) {
          double& best = ri != 0 ? own[n].rowerror : own[n].columnerror;
          if (error >= best) continue;
          best = error;
          (ri != 0 ? own[n].rowstep : own[n].columnstep) = step;
        }
      }
    });
  }
  return links;
}

// Links every centre to the neighbours one step away, on the whole lattice and on the own steps
// of both centres: blocks turned against each other bring a corner of one within a quarter step
// of the whole lattice's cells from a corner of the next, and a single such link would join the
// blocks, but their own rows and columns do not lead there.
void linkneighbours(const std::vector<point>& points, const std::vector<const spot*>& of,
                    const fittedlattice& whole, linkedsets& sets) {
  std::vector<localsteps> own(points.size(), {whole.rowstep, whole.columnstep});
  const std::vector<candidatelink> links = candidatelinks(points, of, whole, own);
  std::vector<inverse> owninverse;
  owninverse.reserve(points.size());
  for (const localsteps& o : own) owninverse.emplace_back(o.rowstep, o.columnstep);
  // Within `ownshare` of a step of the centre's own lattice, along the coordinates not cut.
  auto near = [&](std::size_t n, point d, double ri, double rj, bool rowcut, bool columncut) {
    double i = 0, j = 0;
    owninverse[n].apply(d, i, j);
    return (rowcut || std::fabs(i - ri) <= ownshare) &&
           (columncut || std::fabs(j - rj) <= ownshare);
  };
  for (const candidatelink& l : links) {
    const point d{points[l.other].row - points[l.k].row,
                  points[l.other].column - points[l.k].column};
    const bool rowcut = of[l.k]->rowcut || of[l.other]->rowcut;
    const bool columncut = of[l.k]->columncut || of[l.other]->columncut;
    if (near(l.k, d, l.ri, l.rj, rowcut, columncut) &&
        near(l.other, d, l.ri, l.rj, rowcut, columncut))
      sets.join(l.k, l.other);
  }
}

// Bands of blocks, taken in the order of `mean`: a block whose mean lies beyond the `high` end of
// the band's first block starts the next band. Returns each block's band.
std::vector<std::int32_t> bands(const std::vector<linked>& blocks, double linked::*mean,
                                double linked::*high, std::int32_t& count) {
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return blocks[a].*mean < blocks[b].*mean; });
  std::vector<std::int32_t> band(blocks.size(), 0);
  count = 0;
  double end = -HUGE_VAL;
  for (const std::size_t k : order) {
    if (blocks[k].*mean > end) {
      ++count;
      end = blocks[k].*high;
    }
    band[k] = count - 1;
  }
  return band;
}

// The spots not marked odd, as the linking sees them.
struct candidates {
  std::vector<point> points;
  std::vector<std::size_t> index;  // the spot of each point
  std::vector<const spot*> of;
};

candidates linkable(const std::vector<spot>& spots, const std::vector<spotstatus>& status) {
  candidates c;
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (status[n] == spotstatus::odd) continue;
    c.points.push_back(spots[n].centre);
    c.index.push_back(n);
    c.of.push_back(&spots[n]);
  }
  return c;
}

// The linked sets of the candidates, in the order of their first centre, with their boxes on
// the whole lattice and in pixels.
std::vector<linked> linkedsetsof(const candidates& c, const fittedlattice& whole) {
  linkedsets sets(c.points.size());
  linkneighbours(c.points, c.of, whole, sets);
  const inverse inv(whole.rowstep, whole.columnstep);
  std::vector<linked> blocks;
  std::vector<std::size_t> rootblock(c.points.size(), SIZE_MAX);
  for (std::size_t k = 0; k < c.points.size(); ++k) {
    const std::size_t r = sets.root(k);
    if (rootblock[r] == SIZE_MAX) {
      rootblock[r] = blocks.size();
      blocks.emplace_back();
    }
    linked& b = blocks[rootblock[r]];
    b.members.push_back(c.index[k]);
    const point p = c.points[k];
    double i = 0, j = 0;
    inv.apply({p.row - whole.origin.row, p.column - whole.origin.column}, i, j);
    if (!c.of[k]->rowcut && !c.of[k]->columncut) {
      ++b.whole;
      b.minrow = std::min(b.minrow, i);
      b.maxrow = std::max(b.maxrow, i);
      b.mincolumn = std::min(b.mincolumn, j);
      b.maxcolumn = std::max(b.maxcolumn, j);
    }
    b.meanrow += i;
    b.meancolumn += j;
    b.reachrow = std::max(b.reachrow, i);
    b.reachcolumn = std::max(b.reachcolumn, j);
    b.low = {std::min(b.low.row, p.row), std::min(b.low.column, p.column)};
    b.high = {std::max(b.high.row, p.row), std::max(b.high.column, p.column)};
  }
  return blocks;
}

// Whether a linked set is a block cut by the border to one whole spot row or column: its whole
// centres lie on a straight line, along one of the steps, within a step of the border across it.
// Judged in pixels, since a turned block's line crosses cells of the whole lattice.
bool cuttoline(const linked& b, const std::vector<spot>& spots, std::int32_t rows,
               std::int32_t columns, const fittedlattice& whole) {
  std::vector<point> line;
  point mean{0, 0};
  for (const std::size_t n : b.members) {
    if (spots[n].rowcut || spots[n].columncut) continue;
    line.push_back(spots[n].centre);
    mean.row += spots[n].centre.row;
    mean.column += spots[n].centre.column;
  }
  if (b.members.size() < leastblockspots || line.size() < leastlinespots) return false;
  mean.row /= static_cast<double>(line.size());
  mean.column /= static_cast<double>(line.size());
  double rr = 0, rc = 0, cc = 0;
  for (const point& p : line) {
    rr += (p.row - mean.row) * (p.row - mean.row);
    rc += (p.row - mean.row) * (p.column - mean.column);
    cc += (p.column - mean.column) * (p.column - mean.column);
  }
  // The principal direction of the centres, and their distances across it.
  const double angle = 0.5 * std::atan2(2 * rc, rr - cc);
  const point along{std::cos(angle), std::sin(angle)};
  const double across = linkshare * std::min(length(whole.rowstep), length(whole.columnstep));
  for (const point& p : line) {
    if (std::fabs((p.row - mean.row) * along.column - (p.column - mean.column) * along.row) >
        across)
      return false;
  }
  const auto share = [&](point step) {
    return std::fabs(step.row * along.row + step.column * along.column) / length(step);
  };
  if (share(whole.rowstep) >= share(whole.columnstep)) {  // a spot column
    const double step = length(whole.columnstep);
    return b.low.column < step || b.high.column > columns - 1 - step;
  }
  const double step = length(whole.rowstep);
  return b.low.row < step || b.high.row > rows - 1 - step;
}

// The linked sets large enough to be blocks, their means taken; false when one of them is too
// ragged to be a printed block, and the spots are then one grid.
bool keepblocks(std::vector<linked>& sets, const std::vector<spot>& spots, std::int32_t rows,
                std::int32_t columns, const fittedlattice& whole, std::vector<linked>& kept) {
  for (linked& b : sets) {
    const bool large = b.members.size() >= leastblockspots && b.maxrow - b.minrow >= 0.5 &&
                       b.maxcolumn - b.mincolumn >= 0.5;
    const double cells =
        (std::round(b.maxrow - b.minrow) + 1) * (std::round(b.maxcolumn - b.mincolumn) + 1);
    const bool filled = static_cast<double>(b.whole) >= leastblockfill * cells;
    b.oneline = (!large || !filled) && cuttoline(b, spots, rows, columns, whole);
    if (!large && !b.oneline) continue;
    if (!filled && !b.oneline) return false;
    if (b.oneline) {
      // Its block row or column ends where its cut spots do: its mean lies among them.
      b.maxrow = std::max(b.maxrow, b.reachrow);
      b.maxcolumn = std::max(b.maxcolumn, b.reachcolumn);
    }
    b.meanrow /= static_cast<double>(b.members.size());
    b.meancolumn /= static_cast<double>(b.members.size());
    kept.push_back(std::move(b));
  }
  return true;
}

// The places of the kept blocks in block rows and columns, numbered; the order of `layout.blocks`
// as indices into `kept`.
std::vector<std::size_t> placeblocks(const std::vector<linked>& kept, blocklayout& layout) {
  const std::vector<std::int32_t> blockrow =
      bands(kept, &linked::meanrow, &linked::maxrow, layout.blockrows);
  const std::vector<std::int32_t> blockcolumn =
      bands(kept, &linked::meancolumn, &linked::maxcolumn, layout.blockcolumns);
  // Numbered by place; two blocks in one place number the blocks in reading order instead.
  std::vector<std::size_t> order(kept.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return blockrow[a] != blockrow[b] ? blockrow[a] < blockrow[b] : blockcolumn[a] < blockcolumn[b];
  });
  bool shared = false;
  for (std::size_t k = 1; k < order.size(); ++k) {
    shared |= blockrow[order[k]] == blockrow[order[k - 1]] &&
              blockcolumn[order[k]] == blockcolumn[order[k - 1]];
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t b = order[k];
    blockplace place;
    place.blockrow = blockrow[b];
    place.blockcolumn = blockcolumn[b];
    place.number =
        shared ? static_cast<std::int32_t>(k) : blockrow[b] * layout.blockcolumns + blockcolumn[b];
    place.oneline = kept[b].oneline;
    layout.blocks.push_back(place);
  }
  return order;
}

// Every spot outside the kept blocks joins the block whose box lies nearest; the ones not odd
// are strays.
void placestrays(const std::vector<spot>& spots, const std::vector<spotstatus>& status,
                 const std::vector<linked>& kept, const std::vector<std::size_t>& order,
                 blocklayout& layout) {
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (layout.blockof[n] != SIZE_MAX) continue;
    layout.stray[n] = status[n] != spotstatus::odd;
    const point p = spots[n].centre;
    double nearest = HUGE_VAL;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const linked& b = kept[order[k]];
      const double dr = std::max({0.0, b.low.row - p.row, p.row - b.high.row});
      const double dc = std::max({0.0, b.low.column - p.column, p.column - b.high.column});
      const double d = std::hypot(dr, dc);
      if (d < nearest) {
        nearest = d;
        layout.blockof[n] = k;
      }
    }
  }
}

}  // namespace

blocklayout findblocks(const std::vector<spot>& spots, const std::vector<spotstatus>& status,
                       std::int32_t rows, std::int32_t columns, const fittedlattice& whole) {
  blocklayout layout;
  const candidates c = linkable(spots, status);
  if (c.points.size() < 2 * leastblockspots) return layout;
  std::vector<linked> sets = linkedsetsof(c, whole), kept;
  if (!keepblocks(sets, spots, rows, columns, whole, kept) || kept.size() < 2) return layout;
  // A block cut to a line takes its other step from a whole block.
  if (std::all_of(kept.begin(), kept.end(), [](const linked& b) { return b.oneline; }))
    return layout;
  const std::vector<std::size_t> order = placeblocks(kept, layout);
  layout.blockof.assign(spots.size(), SIZE_MAX);
  layout.stray.assign(spots.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    for (const std::size_t n : kept[order[k]].members) layout.blockof[n] = k;
  }
  placestrays(spots, status, kept, order, layout);
  return layout;
}

namespace {

// The trimming rounds of the guided fit, and the robust deviation of a normal residual per
// median absolute residual.
constexpr int guidedrounds = 4;
constexpr double madscale = 1.4826;

// v turned by the angle of that sine and cosine, from the row axis towards the column axis.
point turned(point v, double sine, double cosine) {
  return {cosine * v.row - sine * v.column, sine * v.row + cosine * v.column};
}

// Least squares of value = a + b * t over the pairs (t, value); false when t does not vary.
bool lineofvalues(const std::vector<double>& t, const std::vector<double>& value, double& a,
                  double& b) {
  const double n = static_cast<double>(t.size());
  double meant = 0, meanvalue = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    meant += t[k] / n;
    meanvalue += value[k] / n;
  }
  double stt = 0, stv = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    stt += (t[k] - meant) * (t[k] - meant);
    stv += (t[k] - meant) * (value[k] - meanvalue);
  }
  if (!(stt > 0)) return false;
  b = stv / stt;
  a = meanvalue - b * meant;
  return true;
}

// The guided fit's state: which step the centres measure, and the cells along and across.
struct guided {
  bool alongrows;  // the centres lie on one spot column: they measure the row step
  point own, other;
};

// The origin and own step fitted to the chosen centres' known coordinates, the other step held;
// false when the centres span a single cell along the line.
bool fitguided(const std::vector<centre>& centres, const latticefit& fit, const marks& chosen,
               guided& g, point& origin) {
  std::vector<double> trow, vrow, tcolumn, vcolumn;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!chosen[k]) continue;
    const double along = g.alongrows ? fit.gridrow[k] : fit.gridcolumn[k];
    const double across = g.alongrows ? fit.gridcolumn[k] : fit.gridrow[k];
    const point p = centres[k].position;
    if (centres[k].rowknown) {
      trow.push_back(along);
      vrow.push_back(p.row - across * g.other.row);
    }
    if (centres[k].columnknown) {
      tcolumn.push_back(along);
      vcolumn.push_back(p.column - across * g.other.column);
    }
  }
  return lineofvalues(trow, vrow, origin.row, g.own.row) &&
         lineofvalues(tcolumn, vcolumn, origin.column, g.own.column);
}

void setgrid(const guided& g, point origin, fittedlattice& grid) {
  grid.origin = origin;
  grid.rowstep = g.alongrows ? g.own : g.other;
  grid.columnstep = g.alongrows ? g.other : g.own;
}

}  // namespace

latticefit guidedfit(const std::vector<centre>& centres, const fittedlattice& neighbour) {
  latticefit fit;
  const std::size_t n = centres.size();
  std::vector<std::size_t> whole;
  for (std::size_t k = 0; k < n; ++k) {
    if (centres[k].rowknown && centres[k].columnknown) whole.push_back(k);
  }
  if (whole.size() < 2) {
    fit.problem = "fewer than two whole spots on the block's line";
    return fit;
  }
  // The cells along the line on the neighbour's steps, from the first whole centre: its spots
  // lie on one cell across it.
  const inverse inv(neighbour.rowstep, neighbour.columnstep);
  const point anchor = centres[whole.front()].position;
  double lowrow = HUGE_VAL, highrow = -HUGE_VAL, lowcolumn = HUGE_VAL, highcolumn = -HUGE_VAL;
  std::vector<double> i(n), j(n);
  for (std::size_t k = 0; k < n; ++k) {
    const point p = centres[k].position;
    inv.apply({p.row - anchor.row, p.column - anchor.column}, i[k], j[k]);
  }
  for (const std::size_t k : whole) {
    lowrow = std::min(lowrow, i[k]), highrow = std::max(highrow, i[k]);
    lowcolumn = std::min(lowcolumn, j[k]), highcolumn = std::max(highcolumn, j[k]);
  }
  guided g;
  g.alongrows = highrow - lowrow > highcolumn - lowcolumn;
  g.own = g.alongrows ? neighbour.rowstep : neighbour.columnstep;
  g.other = g.alongrows ? neighbour.columnstep : neighbour.rowstep;
  fit.gridrow.assign(n, 0);
  fit.gridcolumn.assign(n, 0);
  marks chosen(n, false);
  for (const std::size_t k : whole) {
    (g.alongrows ? fit.gridrow : fit.gridcolumn)[k] =
        static_cast<std::int32_t>(std::round(g.alongrows ? i[k] : j[k]));
    chosen[k] = true;
  }
  const point first = g.own;
  point origin;
  if (!fitguided(centres, fit, chosen, g, origin)) {
    fit.problem = "the block's whole spots lie in one cell";
    return fit;
  }
  // The other step turned as the fitted one is turned from the neighbour's.
  const double turn = std::atan2(first.row * g.own.column - first.column * g.own.row,
                                 first.row * g.own.row + first.column * g.own.column);
  g.other = turned(g.other, std::sin(turn), std::cos(turn));
  // Every centre takes its nearest cell on that lattice; trimmed fits as fitlattice trims.
  setgrid(g, origin, fit.grid);
  const cellfinder cells(fit.grid);
  for (std::size_t k = 0; k < n; ++k)
    cells.cellof(centres[k].position, fit.gridrow[k], fit.gridcolumn[k]);
  chosen.assign(n, true);
  std::vector<double> residuals;
  for (int round = 0; round < guidedrounds; ++round) {
    if (!fitguided(centres, fit, chosen, g, origin)) {
      fit.problem = "the block's spots lie in one cell";
      return fit;
    }
    setgrid(g, origin, fit.grid);
    residuals.clear();
    std::vector<double> worst(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      const point at = fit.grid.at(fit.gridrow[k], fit.gridcolumn[k]);
      if (centres[k].rowknown) worst[k] = std::fabs(centres[k].position.row - at.row);
      if (centres[k].columnknown)
        worst[k] = std::max(worst[k], std::fabs(centres[k].position.column - at.column));
      if (chosen[k] && centres[k].rowknown) residuals.push_back(centres[k].position.row - at.row);
      if (chosen[k] && centres[k].columnknown)
        residuals.push_back(centres[k].position.column - at.column);
    }
    for (double& r : residuals) r = std::fabs(r);
    fit.deviation = madscale * medianinplace(residuals);
    const double limit = std::max(trimdeviations * fit.deviation, trimfloor);
    marks next(n);
    for (std::size_t k = 0; k < n; ++k) next[k] = worst[k] <= limit;
    if (next == chosen) break;
    chosen.swap(next);
  }
  inlierresiduals(centres, chosen, fit);
  return fit;
}

}  // namespace gridfit
