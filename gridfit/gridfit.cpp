#include "gridfit.h"

#include "latticesums.h"
#include "median.h"

#include <algorithm>
#include <cmath>

namespace gridfit {

namespace {

// Groups far from the usual pixel count are merged blobs or specks, not spots.
constexpr double oddabove = 1.7, oddbelow = 0.2;
// A group holding this share of the image has swallowed the background around the spots; so has
// one of a smaller share that is far larger than the usual spot.
constexpr double mergedshare = 0.2, largeshare = 0.05, largefactor = 20;
// Neighbours of a centre are searched in rings of hash cells up to this many cells out.
constexpr int searchrings = 10;
// A neighbour step is taken when its lattice coordinates lie this close to whole numbers.
constexpr double steptolerance = 0.25;
constexpr int largeststep = 2;
// Trimming of the lattice fit: residuals beyond this many robust deviations, but never below
// the floor, which exact lattices would otherwise reach.
constexpr double trimdeviations = 3.5, trimfloor = 0.1;
constexpr int trimrounds = 8;
constexpr double madtodeviation = 1.4826;
// Boxes covering the image more than this many times over are nested deeply.
constexpr std::int64_t nestedboxes = 4;
// A centre further from its cell than this share of a step is not a spot of that cell.
constexpr double cellshare = 0.3;
// No credible grid: fewer than half the spots on the lattice, or residuals this large against
// the spot size.
constexpr double leastinliers = 0.5, largestresidual = 0.25;
// A hint is contradicted when the period found is further than this share from it.
constexpr double hintshare = 0.1;
constexpr double degreesperradian = 57.29577951308232;


double median(std::vector<double> v) { return medianinplace(v); }

double length(point p) { return std::hypot(p.row, p.column); }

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

// Centres bucketed into square cells, for neighbour searches in linear time. The cells cover
// the centres' bounding box and hold their centres in index order, one run per cell. A centre's
// place in that order is its slot: the centres of one cell, and of the cells beside it in a row
// of cells, lie together in memory there.
class centrehash {
 public:
  centrehash(const std::vector<point>& points, double cellsize) : size_(cellsize) {
    std::int64_t minrow = INT64_MAX, maxrow = INT64_MIN, mincol = INT64_MAX, maxcol = INT64_MIN;
    for (const point& p : points) {
      minrow = std::min(minrow, cellof(p.row));
      maxrow = std::max(maxrow, cellof(p.row));
      mincol = std::min(mincol, cellof(p.column));
      maxcol = std::max(maxcol, cellof(p.column));
    }
    firstrow_ = minrow;
    firstcolumn_ = mincol;
    cellrows_ = maxrow - minrow + 1;
    cellcolumns_ = maxcol - mincol + 1;
    // Counted, then each cell's run starts where the runs before it end.
    first_.assign(static_cast<std::size_t>(cellrows_ * cellcolumns_) + 1, 0);
    std::vector<std::size_t> cell(points.size());
    for (std::size_t n = 0; n < points.size(); ++n) {
      cell[n] = cellat(points[n]);
      ++first_[cell[n] + 1];
    }
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
    members_.resize(points.size());
    slotpoints_.resize(points.size());
    slots_.resize(points.size());
    std::vector<std::size_t> filled(first_.begin(), first_.end() - 1);
    for (std::size_t n = 0; n < points.size(); ++n) {
      const std::size_t slot = filled[cell[n]]++;
      members_[slot] = n;
      slotpoints_[slot] = points[n];
      slots_[n] = slot;
    }
    for (std::int64_t k = 0; k <= searchrings; ++k) {
      for (std::int64_t r = -k; r <= k; ++r) {
        const bool edge = r == -k || r == k;
        for (std::int64_t c = -k; c <= k; c += edge ? 1 : 2 * k) ringorder_.push_back({r, c});
      }
      ringends_.push_back(ringorder_.size());
    }
  }
  std::int64_t cellof(double v) const { return static_cast<std::int64_t>(std::floor(v / size_)); }
  double cellsize() const { return size_; }
  std::size_t cells() const { return first_.size() - 1; }
  // The cell of a centre, and the slots of cell k: first(k) .. first(k + 1) - 1.
  std::size_t cellat(point p) const { return index(cellof(p.row), cellof(p.column)); }
  std::size_t first(std::size_t cell) const { return first_[cell]; }
  // The centre in a slot, its index, and the slot of an index.
  const point& at(std::size_t slot) const { return slotpoints_[slot]; }
  std::size_t member(std::size_t slot) const { return members_[slot]; }
  std::size_t slotof(std::size_t index) const { return slots_[index]; }
  // Calls f(cell) for every cell of the rings `firstring` .. `lastring` cells out from the cell
  // of p, ring by ring, each ring row by row, as far as the cells reach.
  template <typename F>
  void ringcells(point p, int firstring, int lastring, F f) const {
    const std::int64_t r0 = cellof(p.row) - firstrow_, c0 = cellof(p.column) - firstcolumn_;
    const std::size_t end = ringends_[static_cast<std::size_t>(lastring)];
    for (std::size_t n = firstring > 0 ? ringends_[static_cast<std::size_t>(firstring) - 1] : 0;
         n < end; ++n) {
      const std::int64_t r = r0 + ringorder_[n].row, c = c0 + ringorder_[n].column;
      if (r < 0 || r >= cellrows_ || c < 0 || c >= cellcolumns_) continue;
      f(static_cast<std::size_t>(r * cellcolumns_ + c));
    }
  }
  // Calls f(slot) for every centre in the ring `ring` cells out.
  template <typename F>
  void ring(point p, int ring, F f) const {
    ringcells(p, ring, ring, [&](std::size_t k) {
      for (std::size_t m = first_[k]; m < first_[k + 1]; ++m) f(m);
    });
  }

 private:
  std::size_t index(std::int64_t row, std::int64_t column) const {
    return static_cast<std::size_t>((row - firstrow_) * cellcolumns_ + column - firstcolumn_);
  }
  double size_;
  std::int64_t firstrow_ = 0, firstcolumn_ = 0, cellrows_ = 0, cellcolumns_ = 0;
  std::vector<std::size_t> first_;     // the slots of cell k: first_[k] .. first_[k + 1] - 1
  std::vector<std::size_t> members_;   // the index of each slot's centre
  std::vector<point> slotpoints_;      // the centre of each slot
  std::vector<std::size_t> slots_;     // the slot of each index
  // The offsets of the cells of rings 0 .. searchrings, in the order searched; ring k ends
  // before ringends_[k].
  struct offset {
    std::int64_t row, column;
  };
  std::vector<offset> ringorder_;
  std::vector<std::size_t> ringends_;
};

// The steps to the nearest neighbour below (rowstep) and to the right (columnstep), each the
// median over all centres that have one within 45 degrees of the axis.
bool roughsteps(const std::vector<point>& points, const centrehash& hash, point& rowstep,
                point& columnstep) {
  std::vector<double> rr, rc, cr, cc;
  for (const point& p : points) {
    double bestrow = HUGE_VAL, bestcolumn = HUGE_VAL;
    point down, right;
    for (int k = 0; k <= searchrings; ++k) {
      // A length is never below the larger of its two parts, so a neighbour whose part along
      // the axis already reaches the best length found cannot beat it.
      hash.ring(p, k, [&](std::size_t slot) {
        const point d{hash.at(slot).row - p.row, hash.at(slot).column - p.column};
        if (d.row > 0 && std::fabs(d.column) < d.row && d.row < bestrow) {
          const double dist = length(d);
          if (dist < bestrow) {
            bestrow = dist;
            down = d;
          }
        } else if (d.column > 0 && std::fabs(d.row) < d.column && d.column < bestcolumn) {
          const double dist = length(d);
          if (dist < bestcolumn) {
            bestcolumn = dist;
            right = d;
          }
        }
      });
      // Points beyond ring k lie at least k cells away.
      if (std::max(bestrow, bestcolumn) <= k * hash.cellsize()) break;
    }
    if (bestrow < HUGE_VAL) {
      rr.push_back(down.row);
      rc.push_back(down.column);
    }
    if (bestcolumn < HUGE_VAL) {
      cr.push_back(right.row);
      cc.push_back(right.column);
    }
  }
  if (rr.empty() || cr.empty()) return false;
  rowstep = {medianinplace(rr), medianinplace(rc)};
  columnstep = {medianinplace(cr), medianinplace(cc)};
  return true;
}

// Fractional lattice coordinates of a displacement for the steps given.
struct inverse {
  double a, b, c, d;  // [gridrow; gridcolumn] = [a b; c d] [row; column]
  inverse(point rowstep, point columnstep) {
    const double det = rowstep.row * columnstep.column - columnstep.row * rowstep.column;
    a = columnstep.column / det;
    b = -columnstep.row / det;
    c = -rowstep.column / det;
    d = rowstep.row / det;
  }
  void apply(point v, double& gridrow, double& gridcolumn) const {
    gridrow = a * v.row + b * v.column;
    gridcolumn = c * v.row + d * v.column;
  }
};

// Cells by a walk over neighbour steps from the centre nearest the middle; false for centres
// the walk does not reach.
marks walkcells(const std::vector<point>& points, const centrehash& hash,
                            point rowstep, point columnstep, std::vector<std::int32_t>& gridrow,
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
  std::vector<std::size_t> pending;  // slots in the order reached; the walk takes them first in, first out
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

}  // namespace

point lattice::at(double gridrow, double gridcolumn) const {
  return {origin.row + gridrow * rowstep.row + gridcolumn * columnstep.row,
          origin.column + gridrow * rowstep.column + gridcolumn * columnstep.column};
}

namespace {

// The nearest cells of many positions on one lattice, its inverse worked out once.
class cellfinder {
 public:
  explicit cellfinder(const lattice& grid)
      : origin_(grid.origin), inverse_(grid.rowstep, grid.columnstep) {}
  void cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const {
    double i = 0, j = 0;
    inverse_.apply({p.row - origin_.row, p.column - origin_.column}, i, j);
    gridrow = static_cast<std::int32_t>(std::round(i));
    gridcolumn = static_cast<std::int32_t>(std::round(j));
  }

 private:
  point origin_;
  inverse inverse_;
};

}  // namespace

void lattice::cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const {
  cellfinder(*this).cellof(p, gridrow, gridcolumn);
}

std::vector<spot> measurespots(gridview<const std::int32_t> grey,
                               gridview<const std::int32_t> labels, std::int32_t rows,
                               std::int32_t columns, const std::vector<group>& groups) {
  std::vector<spot> spots(groups.size());
  std::vector<std::int32_t> ring;
  std::vector<std::uint32_t> counts;
  bool wholeknown = false;
  double whole = 0;
  for (std::size_t n = 0; n < groups.size(); ++n) {
    const group& b = groups[n];
    spot& s = spots[n];
    s.box = b;
    s.rowcut = b.minrow == 0 || b.maxrow == rows - 1;
    s.columncut = b.mincol == 0 || b.maxcol == columns - 1;
    ring.clear();
    const std::int32_t r0 = std::max(0, b.minrow - backgroundmargin);
    const std::int32_t r1 = std::min(rows - 1, b.maxrow + backgroundmargin);
    const std::int32_t c0 = std::max(0, b.mincol - backgroundmargin);
    const std::int32_t c1 = std::min(columns - 1, b.maxcol + backgroundmargin);
    for (std::int32_t r = r0; r <= r1; ++r) {
      const bool inside = r >= b.minrow && r <= b.maxrow;
      for (std::int32_t c = c0; c <= c1; ++c) {
        if (inside && c == b.mincol) c = b.maxcol + 1;  // only the ring around the box
        if (c > c1) break;
        if (labels[r][c] == 0) ring.push_back(grey[r][c]);
      }
    }
    if (ring.empty()) {
      if (!wholeknown) {
        std::vector<double> all;
        for (std::int32_t r = 0; r < rows; ++r) {
          for (std::int32_t c = 0; c < columns; ++c) {
            if (labels[r][c] == 0) all.push_back(grey[r][c]);
          }
        }
        whole = median(std::move(all));
        wholeknown = true;
      }
      s.background = whole;
    } else {
      s.background = greymedian(ring, counts);
    }
  }
  // Each group's pixels are added up within its box, in the order one pass over the image
  // would add them, while the rows are still in the cache from the ring around it; boxes that
  // nest so deeply that they cover the image several times over are added up by that one pass.
  std::vector<point> weighted(groups.size());
  const auto add = [&](std::size_t n, std::int32_t r, std::int32_t c) {
    spot& s = spots[n];
    const double w = std::max(0.0, grey[r][c] - s.background);
    ++s.pixels;
    s.intensity += w;
    weighted[n].row += w * r;
    weighted[n].column += w * c;
  };
  std::int64_t boxpixels = 0;
  for (const group& b : groups) {
    boxpixels += static_cast<std::int64_t>(b.maxrow - b.minrow + 1) * (b.maxcol - b.mincol + 1);
  }
  if (boxpixels <= nestedboxes * static_cast<std::int64_t>(rows) * columns) {
    for (std::size_t n = 0; n < groups.size(); ++n) {
      const group& b = groups[n];
      const std::int32_t number = static_cast<std::int32_t>(n) + 1;
      for (std::int32_t r = b.minrow; r <= b.maxrow; ++r) {
        for (std::int32_t c = b.mincol; c <= b.maxcol; ++c) {
          if (labels[r][c] == number) add(n, r, c);
        }
      }
    }
  } else {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < columns; ++c) {
        if (labels[r][c] != 0) add(static_cast<std::size_t>(labels[r][c] - 1), r, c);
      }
    }
  }
  for (std::size_t n = 0; n < spots.size(); ++n) {
    spot& s = spots[n];
    if (s.intensity > 0) {
      s.centre = {weighted[n].row / s.intensity, weighted[n].column / s.intensity};
    } else {  // no pixel above the background: the middle of the box
      s.centre = {(s.box.minrow + s.box.maxrow) / 2.0, (s.box.mincol + s.box.maxcol) / 2.0};
    }
  }
  return spots;
}

std::vector<group> labelgroups(gridview<std::int32_t> image, std::int32_t rows,
                               std::int32_t columns) {
  // First pass: each run of non-zero pixels takes the label of a run it touches in the row
  // above, or a new one; a run touching runs of two labels joins them. Labels are handed out in
  // row-major order and a joined set keeps its smallest, so every set's root is the label of its
  // group's first run, and parent[l] < l for every other label. Each label's box is widened as
  // its runs come, starting from the row where it is handed out.
  std::vector<std::int32_t> parent{0};
  std::vector<group> labelboxes(1);
  const auto root = [&parent](std::int32_t l) {
    while (parent[static_cast<std::size_t>(l)] != l) {
      std::int32_t& up = parent[static_cast<std::size_t>(l)];
      up = parent[static_cast<std::size_t>(up)];  // halves the path for later searches
      l = up;
    }
    return l;
  };
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t* const row = image[r];
    const std::int32_t* const above = r > 0 ? image[r - 1] : nullptr;
    for (std::int32_t c = 0; c < columns; ++c) {
      if (row[c] == 0) continue;
      const std::int32_t start = c;
      while (c + 1 < columns && row[c + 1] != 0) ++c;
      std::int32_t label = 0;
      const std::int32_t first = std::max(start - 1, 0), last = std::min(c + 1, columns - 1);
      for (std::int32_t q = first; above && q <= last; ++q) {
        if (above[q] == 0 || (q > first && above[q - 1] == above[q])) continue;  // once per run
        const std::int32_t other = root(above[q]);
        if (label == 0 || other == label) {
          label = other;
          continue;
        }
        parent[static_cast<std::size_t>(std::max(label, other))] = std::min(label, other);
        label = std::min(label, other);
      }
      if (label == 0) {
        label = static_cast<std::int32_t>(parent.size());
        parent.push_back(label);
        labelboxes.push_back({label, r, start, r, c});
      }
      std::fill(row + start, row + c + 1, label);
      group& b = labelboxes[static_cast<std::size_t>(label)];
      b.mincol = std::min(b.mincol, start);
      b.maxrow = r;
      b.maxcol = std::max(b.maxcol, c);
    }
  }
  // Each label's group number, in the order of the roots (a label below is numbered already),
  // and the group's box, of all its labels' boxes. The first label that is not a root is the
  // first whose number differs from it; the rows above the one it was handed out in hold only
  // labels before it.
  std::vector<std::int32_t>& number = parent;
  std::vector<group> boxes;
  std::int32_t firstrenumbered = rows;
  for (std::size_t l = 1; l < number.size(); ++l) {
    const group& b = labelboxes[l];
    if (static_cast<std::size_t>(number[l]) == l) {
      number[l] = static_cast<std::int32_t>(boxes.size()) + 1;
      boxes.push_back({number[l], b.minrow, b.mincol, b.maxrow, b.maxcol});
      continue;
    }
    firstrenumbered = std::min(firstrenumbered, b.minrow);
    number[l] = number[static_cast<std::size_t>(number[l])];
    group& joined = boxes[static_cast<std::size_t>(number[l]) - 1];
    joined.minrow = std::min(joined.minrow, b.minrow);
    joined.mincol = std::min(joined.mincol, b.mincol);
    joined.maxrow = std::max(joined.maxrow, b.maxrow);
    joined.maxcol = std::max(joined.maxcol, b.maxcol);
  }
  // Second pass, only where labels were joined: the numbers replace the labels.
  for (std::int32_t r = firstrenumbered; r < rows; ++r) {
    std::int32_t* const row = image[r];
    for (std::int32_t c = 0; c < columns; ++c) row[c] = number[static_cast<std::size_t>(row[c])];
  }
  return boxes;
}

std::vector<spot> findspots(gridview<const std::int32_t> grey, gridview<std::int32_t> masked,
                            std::int32_t rows, std::int32_t columns) {
  const std::vector<group> groups = labelgroups(masked, rows, columns);
  return measurespots(grey, masked, rows, columns, groups);
}

latticefit fitlattice(const std::vector<centre>& centres) {
  latticefit fit;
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
    return fit;
  }
  double minrow = HUGE_VAL, maxrow = -HUGE_VAL, mincol = HUGE_VAL, maxcol = -HUGE_VAL;
  for (const point& p : full) {
    minrow = std::min(minrow, p.row);
    maxrow = std::max(maxrow, p.row);
    mincol = std::min(mincol, p.column);
    maxcol = std::max(maxcol, p.column);
  }
  // About one centre per cell on a full grid.
  const double cellsize = std::max(
      1.0, std::sqrt((maxrow - minrow + 1) * (maxcol - mincol + 1) / static_cast<double>(full.size())));
  const centrehash hash(full, cellsize);
  point rowstep, columnstep;
  if (!roughsteps(full, hash, rowstep, columnstep)) {
    fit.problem = "the spots form a single row or column";
    return fit;
  }
  std::vector<std::int32_t> walkrow(full.size(), 0), walkcolumn(full.size(), 0);
  const marks reached = walkcells(full, hash, rowstep, columnstep, walkrow, walkcolumn);

  fit.gridrow.assign(n, 0);
  fit.gridcolumn.assign(n, 0);
  marks chosen(n, false);
  for (std::size_t k = 0; k < full.size(); ++k) {
    if (!reached[k]) continue;
    chosen[fullindex[k]] = true;
    fit.gridrow[fullindex[k]] = walkrow[k];
    fit.gridcolumn[fullindex[k]] = walkcolumn[k];
  }
  // Trimmed fits: from the walk's cells first, then twice from the fitted lattice's cells, with
  // every centre (the border-cut ones too) taking its nearest cell. A pass from the lattice's
  // cells starts from them alone, so when they have not changed it would only repeat the last.
  // The residuals of the candidates are worked out once a round, kept for the trimming.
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
        return fit;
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
  return fit;
}

spotline latticerow(const lattice& grid, std::int32_t gridrow) {
  spotline line;
  line.slope = grid.columnstep.row / grid.columnstep.column;
  const point first = grid.at(gridrow, 0);
  line.intercept = first.row - line.slope * first.column;
  return line;
}

spotline latticecolumn(const lattice& grid, std::int32_t gridcolumn) {
  spotline line;
  line.slope = grid.rowstep.column / grid.rowstep.row;
  const point first = grid.at(0, gridcolumn);
  line.intercept = first.column - line.slope * first.row;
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
      const double residual = std::fabs(alongacross[k].row - intercept - slope * alongacross[k].column);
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
  const auto leastsquares = [](const std::vector<point>& points, double& intercept,
                               double& slope) {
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

double gridresult::rowperiod() const { return length(grid.rowstep); }
double gridresult::columnperiod() const { return length(grid.columnstep); }
double gridresult::rotation() const {
  return std::atan2(grid.columnstep.row, grid.columnstep.column) * degreesperradian;
}

namespace {

// The line of one spot row (column) of an image `extent` pixels long along it: fitted to its own
// spots, with the lattice's slope when they cover a short stretch of it, or the lattice's line
// when too few spots are left.
void fitspotline(const std::vector<point>& alongacross, double tolerance,
                 const spotline& fromlattice, std::int32_t extent, spotline& line) {
  double first = HUGE_VAL, last = -HUGE_VAL;
  for (const point& p : alongacross) {
    first = std::min(first, p.column);
    last = std::max(last, p.column);
  }
  const bool fitted = last - first >= shortshare * extent
                          ? fitline(alongacross, tolerance, line)
                          : fitoffset(alongacross, tolerance, fromlattice.slope, line);
  if (!fitted) line = fromlattice;
}

// Whether p lies on the image's pixels, each the square of side 1 around its centre.
bool inside(point p, std::int32_t rows, std::int32_t columns) {
  return p.row >= -0.5 && p.row <= rows - 0.5 && p.column >= -0.5 && p.column <= columns - 0.5;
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
    g.rms = g.spots > 0 ? std::sqrt((a.sumsquares + b.sumsquares) / static_cast<double>(g.spots)) : 0;
    g.fitted = (a.spots > 0) + (b.spots > 0);
    out.push_back(g);
  }
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

gridresult buildgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     const gridoptions& options) {
  gridresult result;
  result.rows = rows;
  result.columns = columns;
  result.spots = static_cast<std::int64_t>(spots.size());
  auto fail = [&](gridoutcome outcome, std::string problem) {
    result.outcome = outcome;
    result.problem = std::move(problem);
    return result;
  };
  if (spots.empty()) return fail(gridoutcome::nospots, "no spots in the masked image");

  std::vector<double> counts, allcounts;
  std::int64_t largest = 0, covered = 0;
  for (const spot& s : spots) {
    covered += s.pixels;
    allcounts.push_back(static_cast<double>(s.pixels));
    if (!s.rowcut && !s.columncut) counts.push_back(static_cast<double>(s.pixels));
    largest = std::max(largest, s.pixels);
  }
  if (covered == static_cast<std::int64_t>(rows) * columns) {
    return fail(gridoutcome::nospots, "no spots: the mask keeps every pixel");
  }
  const double usual = median(counts.empty() ? allcounts : counts);
  const double image = static_cast<double>(rows) * columns;
  const double share = static_cast<double>(largest) / image;
  if (share >= mergedshare ||
      (share >= largeshare && static_cast<double>(largest) >= largefactor * median(allcounts))) {
    return fail(gridoutcome::merged, "one group covers " + fixed(100 * share, 0) +
                                         "% of the image: the spots are merged with the background");
  }

  // Spots of the usual size enter the lattice fit; a cut spot only needs to be no larger.
  std::vector<centre> centres;
  std::vector<std::size_t> fitted;  // the spot of each centre
  std::vector<spotstatus> status(spots.size(), spotstatus::used);
  for (std::size_t n = 0; n < spots.size(); ++n) {
    const spot& s = spots[n];
    const double count = static_cast<double>(s.pixels);
    const bool cut = s.rowcut || s.columncut;
    if (count > oddabove * usual || (!cut && count < oddbelow * usual)) {
      status[n] = spotstatus::odd;
      continue;
    }
    if (cut) status[n] = spotstatus::border;
    if (s.rowcut && s.columncut) continue;  // a corner spot gives neither coordinate
    centres.push_back({s.centre, !s.rowcut, !s.columncut});
    fitted.push_back(n);
  }
  latticefit fit = fitlattice(centres);
  if (!fit.problem.empty()) return fail(gridoutcome::nogrid, "no grid: " + fit.problem);
  if (static_cast<double>(fit.inliers) < leastinliers * static_cast<double>(centres.size())) {
    return fail(gridoutcome::nogrid, "no credible grid: only " + std::to_string(fit.inliers) +
                                         " of " + std::to_string(centres.size()) +
                                         " spots lie on one lattice");
  }

  // Every spot's cell; spots far from theirs are outliers.
  const std::size_t total = spots.size();
  std::vector<std::int32_t> gridrow(total), gridcolumn(total);
  const cellfinder cells(fit.grid);
  for (std::size_t n = 0; n < total; ++n) cells.cellof(spots[n].centre, gridrow[n], gridcolumn[n]);
  const double rowslack = cellshare * length(fit.grid.rowstep);
  const double columnslack = cellshare * length(fit.grid.columnstep);
  for (std::size_t n = 0; n < total; ++n) {
    if (status[n] == spotstatus::odd) continue;
    const point at = fit.grid.at(gridrow[n], gridcolumn[n]);
    const bool rowoff = !spots[n].rowcut && std::fabs(spots[n].centre.row - at.row) > rowslack;
    const bool columnoff =
        !spots[n].columncut && std::fabs(spots[n].centre.column - at.column) > columnslack;
    if (rowoff || columnoff) status[n] = spotstatus::outlier;
  }

  // The range of spot rows and columns that reach into the image.
  bool any = false;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  double heights = 0, widths = 0;
  for (std::size_t n = 0; n < total; ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
    if (status[n] == spotstatus::used) {
      ++result.used;
      heights += spots[n].box.maxrow - spots[n].box.minrow + 1;
      widths += spots[n].box.maxcol - spots[n].box.mincol + 1;
    }
    if (!inside(fit.grid.at(gridrow[n], gridcolumn[n]), rows, columns)) continue;
    if (!any) {
      firstrow = lastrow = gridrow[n];
      firstcolumn = lastcolumn = gridcolumn[n];
      any = true;
    }
    firstrow = std::min(firstrow, gridrow[n]);
    lastrow = std::max(lastrow, gridrow[n]);
    firstcolumn = std::min(firstcolumn, gridcolumn[n]);
    lastcolumn = std::max(lastcolumn, gridcolumn[n]);
  }
  if (result.used > 0) {
    result.spotheight = heights / static_cast<double>(result.used);
    result.spotwidth = widths / static_cast<double>(result.used);
  }
  if (!any || firstrow == lastrow) return fail(gridoutcome::nogrid, "no grid: fewer than two spot rows");
  if (firstcolumn == lastcolumn) return fail(gridoutcome::nogrid, "no grid: fewer than two spot columns");
  if (fit.rms > largestresidual * std::min(result.spotheight, result.spotwidth)) {
    return fail(gridoutcome::nogrid, "no credible grid: the spots lie " + fixed(fit.rms, 2) +
                                         " px off the lattice on average");
  }

  // Cell 0, 0 becomes the first row and column inside the image.
  fit.grid.origin = fit.grid.at(firstrow, firstcolumn);
  for (std::size_t n = 0; n < total; ++n) {
    gridrow[n] -= firstrow;
    gridcolumn[n] -= firstcolumn;
  }
  result.grid = fit.grid;
  result.rms = fit.rms;
  result.firstrow = 0;
  result.lastrow = lastrow - firstrow;
  result.firstcolumn = 0;
  result.lastcolumn = lastcolumn - firstcolumn;

  const double rowperiod = result.rowperiod(), columnperiod = result.columnperiod();
  if (options.hintrow > 0 && std::fabs(rowperiod / options.hintrow - 1) > hintshare) {
    return fail(gridoutcome::contradicted, "the spot rows lie " + fixed(rowperiod, 2) +
                                               " px apart, not " + fixed(options.hintrow, 2) +
                                               " as hinted");
  }
  if (options.hintcolumn > 0 && std::fabs(columnperiod / options.hintcolumn - 1) > hintshare) {
    return fail(gridoutcome::contradicted, "the spot columns lie " + fixed(columnperiod, 2) +
                                               " px apart, not " + fixed(options.hintcolumn, 2) +
                                               " as hinted");
  }

  // One line per spot row and column, from its own spots where it has enough.
  const std::size_t rowcount = static_cast<std::size_t>(result.lastrow) + 1;
  const std::size_t columncount = static_cast<std::size_t>(result.lastcolumn) + 1;
  std::vector<std::vector<point>> rowpoints(rowcount), columnpoints(columncount);
  for (std::size_t n = 0; n < total; ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
    const point c = spots[n].centre;
    if (!spots[n].rowcut && gridrow[n] >= 0 && static_cast<std::size_t>(gridrow[n]) < rowcount) {
      rowpoints[static_cast<std::size_t>(gridrow[n])].push_back({c.row, c.column});
    }
    if (!spots[n].columncut && gridcolumn[n] >= 0 &&
        static_cast<std::size_t>(gridcolumn[n]) < columncount) {
      columnpoints[static_cast<std::size_t>(gridcolumn[n])].push_back({c.column, c.row});
    }
  }
  const double tolerance = std::max(2 * trimdeviations * fit.deviation, 2 * trimfloor);
  std::vector<spotline> rowlines(rowcount), columnlines(columncount);
  for (std::size_t k = 0; k < rowcount; ++k) {
    fitspotline(rowpoints[k], tolerance, latticerow(result.grid, static_cast<std::int32_t>(k)),
                columns, rowlines[k]);
  }
  for (std::size_t k = 0; k < columncount; ++k) {
    fitspotline(columnpoints[k], tolerance,
                latticecolumn(result.grid, static_cast<std::int32_t>(k)), rows, columnlines[k]);
  }
  gaplines('h', rowlines, 0, (columns - 1) / 2.0, result.lines);
  gaplines('v', columnlines, 0, (rows - 1) / 2.0, result.lines);

  // The table: every spot in its cell, then the empty cells inside the image, in cell order;
  // within a cell as listed. The order is sorted on small entries and the records made in it
  // once, rather than a table grown record by record and sorted with a copy of itself.
  std::vector<bool> filled(rowcount * columncount, false);
  struct entry {
    std::int32_t gridrow, gridcol;
    std::size_t listed;  // a spot's index, or `total` and more for the empty cells
  };
  std::vector<entry> order;
  order.reserve(total);
  for (std::size_t n = 0; n < total; ++n) {
    order.push_back({gridrow[n], gridcolumn[n], n});
    if (status[n] != spotstatus::outlier && gridrow[n] >= 0 && gridcolumn[n] >= 0 &&
        static_cast<std::size_t>(gridrow[n]) < rowcount &&
        static_cast<std::size_t>(gridcolumn[n]) < columncount) {
      filled[static_cast<std::size_t>(gridrow[n]) * columncount + static_cast<std::size_t>(gridcolumn[n])] = true;
    }
  }
  std::vector<point> emptycells;
  for (std::size_t i = 0; i < rowcount; ++i) {
    for (std::size_t j = 0; j < columncount; ++j) {
      const point at = result.grid.at(static_cast<double>(i), static_cast<double>(j));
      if (filled[i * columncount + j] || !inside(at, rows, columns)) continue;
      order.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), total + emptycells.size()});
      emptycells.push_back(at);
    }
  }
  result.missing = static_cast<std::int64_t>(emptycells.size());
  std::stable_sort(order.begin(), order.end(), [](const entry& a, const entry& b) {
    return a.gridrow != b.gridrow ? a.gridrow < b.gridrow : a.gridcol < b.gridcol;
  });
  result.table.resize(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    spotrecord& r = result.table[k];
    r.gridrow = order[k].gridrow;
    r.gridcol = order[k].gridcol;
    if (order[k].listed >= total) {
      const point at = emptycells[order[k].listed - total];
      r.row = at.row;
      r.column = at.column;
      r.status = spotstatus::missing;
      continue;
    }
    const std::size_t n = order[k].listed;
    const spot& s = spots[n];
    r.row = s.centre.row;
    r.column = s.centre.column;
    r.minrow = s.box.minrow;
    r.mincol = s.box.mincol;
    r.maxrow = s.box.maxrow;
    r.maxcol = s.box.maxcol;
    r.pixels = s.pixels;
    r.intensity = s.intensity;
    r.background = s.background;
    r.status = status[n];
  }
  return result;
}

}  // namespace gridfit
