#pragma once
// Centres bucketed into square cells of a grid hash, for neighbour searches in linear time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spots.h"

namespace gridfit {

// Neighbours of a centre are searched in rings of hash cells up to this many cells out.
constexpr int searchrings = 10;

// Centres bucketed into square cells, for neighbour searches in linear time. The cells cover
// the centres' bounding box and hold their centres in index order, one run per cell. A centre's
// place in that order is its slot: the centres of one cell, and of the cells beside it in a row
// of cells, lie together in memory there.
class centrehash {
 public:
  centrehash(const std::vector<point>& points, double cellsize);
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
  std::vector<std::size_t> first_;    // the slots of cell k: first_[k] .. first_[k + 1] - 1
  std::vector<std::size_t> members_;  // the index of each slot's centre
  std::vector<point> slotpoints_;     // the centre of each slot
  std::vector<std::size_t> slots_;    // the slot of each index
  // The offsets of the cells of rings 0 .. searchrings, in the order searched; ring k ends
  // before ringends_[k].
  struct offset {
    std::int64_t row, column;
  };
  std::vector<offset> ringorder_;
  std::vector<std::size_t> ringends_;
};

}  // namespace gridfit
