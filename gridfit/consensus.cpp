/*
 * Turns used and border spots into clutter by how their lattice cells are occupied. One function
 * joins nearby occupied cells into sets and drops the spots of sets small beside the largest; the
 * other draws in the edges of the occupied range while their lines are thinly filled. Both write
 * only the statuses, and pass over spots whose cell centre lies off the image. Spots already made
 * clutter count in neither.
 */
#include "consensus.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace gridfit {

namespace {

// The representative of `k`'s set, the path halved on the way.
std::size_t root(std::vector<std::size_t>& parent, std::size_t k) {
  while (parent[k] != k) {
    parent[k] = parent[parent[k]];
    k = parent[k];
  }
  return k;
}

// Both halves as unsigned bits, since a negative row cannot be shifted.
std::uint64_t cellkey(std::int32_t gridrow, std::int32_t gridcolumn) {
  // The column needs its cast too: -1 widened straight to 64 bits would fill the row's half with
  // ones, and cells (0, -1) and (5, -1) would share a key.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gridrow)) << 32) |
         static_cast<std::uint32_t>(gridcolumn);
}

}  // namespace

void markclutter(const fittedlattice& grid, std::int32_t rows, std::int32_t columns,
                 placement& places) {
  std::vector<spotstatus>& status = places.status;
  // The occupied cells in spot order, each with the spots in it.
  std::unordered_map<std::uint64_t, std::size_t> cellof;
  std::vector<std::size_t> cellofspot(status.size(), 0), spotsin;
  std::vector<std::int32_t> cellrow, cellcolumn;
  // Needed beside `cellofspot`, whose initial 0 is also the index of the first occupied cell.
  std::vector<bool> counted(status.size(), false);
  for (std::size_t n = 0; n < status.size(); ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
    const std::int32_t i = places.gridrow[n], j = places.gridcolumn[n];
    if (!inside(grid.at(i, j), rows, columns)) continue;
    const auto [at, added] = cellof.try_emplace(cellkey(i, j), cellrow.size());
    if (added) {
      cellrow.push_back(i);
      cellcolumn.push_back(j);
      spotsin.push_back(0);
    }
    ++spotsin[at->second];
    cellofspot[n] = at->second;
    counted[n] = true;
  }
  std::vector<std::size_t> parent(cellrow.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (std::size_t k = 0; k < cellrow.size(); ++k) {
    for (std::int32_t di = -clutterreach; di <= clutterreach; ++di) {
      for (std::int32_t dj = -clutterreach; dj <= clutterreach; ++dj) {
        const auto near = cellof.find(cellkey(cellrow[k] + di, cellcolumn[k] + dj));
        if (near == cellof.end()) continue;
        const std::size_t a = root(parent, k), b = root(parent, near->second);
        // The lower index becomes the representative, so a parent never lies above its child and
        // the walk in `root` must end.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::vector<std::size_t> setspots(cellrow.size(), 0);
  // Sets are weighed by spots, not cells: two spots in one cell count twice.
  for (std::size_t k = 0; k < cellrow.size(); ++k) setspots[root(parent, k)] += spotsin[k];
  const std::size_t largest =
      setspots.empty() ? 0 : *std::max_element(setspots.begin(), setspots.end());
  for (std::size_t n = 0; n < status.size(); ++n) {
    if (!counted[n]) continue;
    const std::size_t set = root(parent, cellofspot[n]);
    if (static_cast<double>(setspots[set]) < arrayshare * static_cast<double>(largest)) {
      status[n] = spotstatus::clutter;
    }
  }
}

void trimedges(const fittedlattice& grid, std::int32_t rows, std::int32_t columns,
               placement& places) {
  cellrange range = rangeinside(places, grid, rows, columns);
  if (!range.any) return;
  std::vector<spotstatus>& status = places.status;
  const auto occupying = [&](std::size_t n) {
    return (status[n] == spotstatus::used || status[n] == spotstatus::border) &&
           inside(grid.at(places.gridrow[n], places.gridcolumn[n]), rows, columns);
  };
  std::unordered_set<std::uint64_t> occupied;
  for (std::size_t n = 0; n < status.size(); ++n) {
    if (occupying(n)) occupied.insert(cellkey(places.gridrow[n], places.gridcolumn[n]));
  }
  // Whether spot row k (or column k) is sparse between the range's columns (or rows).
  const auto sparse = [&](bool row, std::int32_t k) {
    std::int64_t cells = 0, held = 0;
    const std::int32_t first = row ? range.firstcolumn : range.firstrow;
    const std::int32_t last = row ? range.lastcolumn : range.lastrow;
    for (std::int32_t m = first; m <= last; ++m) {
      const std::int32_t i = row ? k : m, j = row ? m : k;
      // Only cells on the image count, so a line that the image's border cuts is judged by its
      // visible part. A line with no such cell compares 0 < 0 and is not sparse, which stops the
      // trimming there.
      if (!inside(grid.at(i, j), rows, columns)) continue;
      ++cells;
      held += occupied.count(cellkey(i, j)) > 0;
    }
    return static_cast<double>(held) < edgefill * static_cast<double>(cells);
  };
  // Moves `edge` by `step` while its line is sparse and the range keeps two lines that way.
  const auto trim = [&](bool row, std::int32_t& edge, std::int32_t step) {
    // `edge` is itself one of these two, so they must be references for the loop to see it move. A
    // range of 3 to 5 can shrink to 4 to 5 and no further.
    const std::int32_t& first = row ? range.firstrow : range.firstcolumn;
    const std::int32_t& last = row ? range.lastrow : range.lastcolumn;
    bool moved = false;
    for (; last - first > 1 && sparse(row, edge); moved = true) edge += step;
    return moved;
  };
  for (bool trimmed = true; trimmed;) {
    // Trimming rows changes the span over which columns are judged, and the reverse, so the passes
    // repeat until nothing moves. Each later call stands before its `||`, or an earlier success
    // would skip it. Every repeat follows a shrink, so the loop ends.
    trimmed = trim(true, range.firstrow, 1);
    trimmed = trim(true, range.lastrow, -1) || trimmed;
    trimmed = trim(false, range.firstcolumn, 1) || trimmed;
    trimmed = trim(false, range.lastcolumn, -1) || trimmed;
  }
  for (std::size_t n = 0; n < status.size(); ++n) {
    const std::int32_t i = places.gridrow[n], j = places.gridcolumn[n];
    // The statuses change only now, after the range is final; spots of cells off the image keep
    // theirs even beyond the range.
    if (occupying(n) && (i < range.firstrow || i > range.lastrow || j < range.firstcolumn ||
                         j > range.lastcolumn)) {
      status[n] = spotstatus::clutter;
    }
  }
}

}  // namespace gridfit
