#include "blocks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "centrehash.h"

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
  point low{HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL};  // bounding box in pixels
};

// Links every centre to the neighbours one step away.
void linkneighbours(const std::vector<point>& points, const std::vector<const spot*>& of,
                    const lattice& whole, linkedsets& sets) {
  const double reach = 1.5 * (length(whole.rowstep) + length(whole.columnstep));
  const centrehash hash(points, std::max(1.0, reach / 2));
  const inverse inv(whole.rowstep, whole.columnstep);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const point p = points[k];
    hash.ringcells(p, 0, 2, [&](std::size_t cell) {
      for (std::size_t slot = hash.first(cell); slot < hash.first(cell + 1); ++slot) {
        const std::size_t other = hash.member(slot);
        if (other <= k) continue;
        double i = 0, j = 0;
        inv.apply({hash.at(slot).row - p.row, hash.at(slot).column - p.column}, i, j);
        const double ri = std::round(i), rj = std::round(j);
        if (std::fabs(ri) > 1 || std::fabs(rj) > 1 || (ri == 0 && rj == 0)) continue;
        const bool rowcut = of[k]->rowcut || of[other]->rowcut;
        const bool columncut = of[k]->columncut || of[other]->columncut;
        if ((rowcut || std::fabs(i - ri) <= linkshare) &&
            (columncut || std::fabs(j - rj) <= linkshare))
          sets.join(k, other);
      }
    });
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
std::vector<linked> linkedsetsof(const candidates& c, const lattice& whole) {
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
    b.low = {std::min(b.low.row, p.row), std::min(b.low.column, p.column)};
    b.high = {std::max(b.high.row, p.row), std::max(b.high.column, p.column)};
  }
  return blocks;
}

// The linked sets large enough to be blocks, their means taken; false when one of them is too
// ragged to be a printed block, and the spots are then one grid.
bool keepblocks(std::vector<linked>& sets, std::vector<linked>& kept) {
  for (linked& b : sets) {
    const bool large = b.members.size() >= leastblockspots && b.maxrow - b.minrow >= 0.5 &&
                       b.maxcolumn - b.mincolumn >= 0.5;
    if (!large) continue;
    const double cells =
        (std::round(b.maxrow - b.minrow) + 1) * (std::round(b.maxcolumn - b.mincolumn) + 1);
    if (static_cast<double>(b.whole) < leastblockfill * cells) return false;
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
                       const lattice& whole) {
  blocklayout layout;
  const candidates c = linkable(spots, status);
  if (c.points.size() < 2 * leastblockspots) return layout;
  std::vector<linked> sets = linkedsetsof(c, whole), kept;
  if (!keepblocks(sets, kept) || kept.size() < 2) return layout;
  const std::vector<std::size_t> order = placeblocks(kept, layout);
  layout.blockof.assign(spots.size(), SIZE_MAX);
  layout.stray.assign(spots.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    for (const std::size_t n : kept[order[k]].members) layout.blockof[n] = k;
  }
  placestrays(spots, status, kept, order, layout);
  return layout;
}

}  // namespace gridfit
