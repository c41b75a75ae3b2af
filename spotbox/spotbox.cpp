#include "spotbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool allocategrids(spotgrids& g, std::int32_t xdim, std::int32_t ydim) {
  g = spotgrids{};
  g.xdim = xdim;
  g.ydim = ydim;
  if (xdim <= 0) return true;
  if (ydim < 0) return false;
  if (static_cast<std::int64_t>(xdim) * ydim >= INT32_MAX) return false;
  if (ydim == 0) return true;
  g.stride = static_cast<std::ptrdiff_t>(ydim) + 2;
  const std::size_t cells = static_cast<std::size_t>(g.stride) * (static_cast<std::size_t>(xdim) + 2);
  g.cells.reset(static_cast<std::int32_t*>(std::calloc(cells, sizeof(std::int32_t))));
  g.visited.reset(static_cast<std::uint8_t*>(std::calloc(cells, 1)));
  if (!g.cells || !g.visited) return false;
  std::uint8_t* v = g.visited.get();
  std::memset(v, 1, static_cast<std::size_t>(g.stride));
  std::memset(v + cells - static_cast<std::size_t>(g.stride), 1, static_cast<std::size_t>(g.stride));
  for (std::int32_t r = 1; r <= xdim; ++r) {
    v[r * g.stride] = 1;
    v[r * g.stride + ydim + 1] = 1;
  }
  return true;
}

namespace {

// The fill of one group from its first pixel, which the scan has already marked visited. Every
// pixel of the group is marked, numbered, and looks at its 8 neighbours; an unvisited neighbour
// is marked, and joins the group when it is on. Pending pixels are kept on an explicit stack, so
// a group of any size needs no call depth; the final state does not depend on the visiting order.
void propagate(spotgrids& g, std::ptrdiff_t first, std::int32_t number,
               std::vector<std::ptrdiff_t>& pending) {
  std::int32_t* cells = g.cells.get();
  std::uint8_t* visited = g.visited.get();
  const std::ptrdiff_t s = g.stride;
  const std::ptrdiff_t neighbours[8] = {-s - 1, -s, -s + 1, -1, 1, s - 1, s, s + 1};
  pending.push_back(first);
  while (!pending.empty()) {
    const std::ptrdiff_t p = pending.back();
    pending.pop_back();
    cells[p] = number;
    for (std::ptrdiff_t d : neighbours) {
      const std::ptrdiff_t q = p + d;
      if (visited[q]) continue;
      visited[q] = 1;
      if (cells[q] != 0) pending.push_back(q);
    }
  }
}

}  // namespace

grouping creategroups(spotgrids& g) {
  grouping result{{}, 1};
  std::vector<std::ptrdiff_t> pending;
  std::int32_t* cells = g.cells.get();
  std::uint8_t* visited = g.visited.get();
  for (std::int32_t r = 0; r < g.xdim && g.ydim > 0; ++r) {
    const std::ptrdiff_t rowstart = (r + 1) * g.stride + 1;
    for (std::ptrdiff_t p = rowstart; p < rowstart + g.ydim; ++p) {
      if (visited[p]) continue;
      visited[p] = 1;
      const std::int32_t label = result.nextlabel++;
      if (cells[p] == 0) continue;
      result.groups.push_back({label, 0, 0, 0, 0});
      propagate(g, p, static_cast<std::int32_t>(result.groups.size()), pending);
    }
  }
  return result;
}

void findgrouplimits(const spotgrids& g, std::vector<group>& groups) {
  for (group& b : groups) {
    b.minrow = g.xdim;
    b.mincol = g.ydim;
    b.maxrow = -1;
    b.maxcol = -1;
  }
  const gridview<std::int32_t> numbers = g.image();
  for (std::int32_t r = 0; r < g.xdim && g.ydim > 0; ++r) {
    const std::int32_t* row = numbers[r];
    for (std::int32_t c = 0; c < g.ydim; ++c) {
      if (row[c] == 0) continue;
      group& b = groups[static_cast<std::size_t>(row[c] - 1)];
      b.minrow = std::min(b.minrow, r);
      b.mincol = std::min(b.mincol, c);
      b.maxrow = std::max(b.maxrow, r);
      b.maxcol = std::max(b.maxcol, c);
    }
  }
}

double groupsize(const group& b) {
  const double dr = static_cast<double>(b.maxrow) - b.minrow;
  const double dc = static_cast<double>(b.maxcol) - b.mincol;
  return std::sqrt(dr * dr + dc * dc);
}

double groupratio(const group& b) {
  const double dr = static_cast<double>(b.maxrow) - b.minrow;
  const double dc = static_cast<double>(b.maxcol) - b.mincol;
  return (std::min(dr, dc) + 1) / (std::max(dr, dc) + 1);
}

bool accept(const group& b, const sizelimits& s) {
  if (!(groupratio(b) > 0.8)) return false;
  if (!s.limits) return true;
  const double size = groupsize(b);
  return size >= static_cast<double>(s.minsize) && size <= static_cast<double>(s.maxsize);
}

void drawoutput(spotgrids& g, const std::vector<group>& kept) {
  const gridview<std::int32_t> box = g.image();
  for (std::int32_t r = 0; r < g.xdim && g.ydim > 0; ++r) {
    std::fill(box[r], box[r] + g.ydim, 0);
  }
  for (const group& b : kept) {
    for (std::int32_t r = b.minrow; r <= b.maxrow; ++r) {
      std::int32_t* row = box[r];
      if (r == b.minrow || r == b.maxrow) {
        std::fill(row + b.mincol, row + b.maxcol + 1, 255);
      } else {
        row[b.mincol] = 255;
        row[b.maxcol] = 255;
      }
    }
  }
}

void writegrouplist(textout& out, const std::vector<group>& kept) {
  for (const group& b : kept) {
    const std::int64_t fields[] = {b.label,
                                   b.minrow,
                                   b.mincol,
                                   b.maxrow,
                                   b.maxcol,
                                   (std::int64_t{b.minrow} + b.maxrow) / 2,
                                   (std::int64_t{b.mincol} + b.maxcol) / 2};
    for (std::int64_t f : fields) {
      out.putint(f);
      out.put(' ');
    }
    out.putg(groupsize(b));
    out.put(' ');
    out.putg(groupratio(b));
    out.put(" \n");
  }
}
