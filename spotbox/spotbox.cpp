#include "spotbox.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "grouplist.h"

void unmap::operator()(void* p) const {
  ::munmap(p, bytes);
}

namespace {

// Zeroed memory in huge pages where the system allows them: a grid of tens of millions of cells
// would otherwise cost a page fault every 4 KiB.
template <typename T>
mapped<T> mapzeroed(std::size_t count) {
  const std::size_t bytes = count * sizeof(T);
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return {};
  ::madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: without it the grid works the same
  return mapped<T>(static_cast<T*>(p), unmap{bytes});
}

}  // namespace

sizelimits readlimits(int count, const char* const* words) {
  sizelimits s;
  if (count == 1 && std::strcmp(words[0], "-nolimits") == 0) s.limits = false;
  if (count == 2) {
    s.minsize = static_cast<float>(std::strtod(words[0], nullptr));
    s.maxsize = static_cast<float>(std::strtod(words[1], nullptr));
  }
  return s;
}

bool allocategrids(spotgrids& g, std::int32_t rows, std::int32_t columns) {
  g = spotgrids{};
  g.rows = rows;
  g.columns = columns;
  const std::optional<std::int64_t> count = pixelcount({columns, rows, 0});
  if (!count) return false;
  if (*count == 0) return true;
  g.stride = static_cast<std::ptrdiff_t>(columns) + 2;
  const std::size_t cells =
      static_cast<std::size_t>(g.stride) * (static_cast<std::size_t>(rows) + 2);
  g.cells = mapzeroed<std::int32_t>(cells);
  g.visited = mapzeroed<std::uint8_t>(cells);
  return g.cells && g.visited;
}

namespace {

// Marks of the visited grid: 0 not reached yet, `reached` reached by the scan or a fill,
// `filled` numbered as part of its group.
constexpr std::uint8_t reached = 1, filled = 2;

// The fill of one group from its first pixel, which the scan has already marked reached. It
// visits exactly the pixels a pixel-by-pixel fill would, every pixel of the group and every
// pixel among their 8 neighbours, but works on runs of on pixels along a row: a pending pixel is
// widened to its whole run, the run is numbered, and the cells beside it and in the rows above
// and below it, one column wider on each side, are reached. Of each stretch of on cells among
// them one becomes pending, unless one of the stretch is pending or filled already; its run
// takes in the rest. Pending pixels are kept on an explicit stack, so a group of any size needs
// no call depth, and the stack holds at most one pixel per run.
[[gnu::noinline]] void propagate(spotgrids& g, std::ptrdiff_t first, std::int32_t number,
                                 std::vector<std::ptrdiff_t>& pending) {
  std::int32_t* cells = g.cells.get();
  std::uint8_t* visited = g.visited.get();
  const std::ptrdiff_t s = g.stride;
  auto reach = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    bool covered = false;  // the cell before is on, so its run takes in this one
    for (std::ptrdiff_t q = from; q <= to; ++q) {
      const bool on = cells[q] != 0;
      if (visited[q] == 0) {
        visited[q] = reached;
        if (on && !covered) pending.push_back(q);
      }
      covered = on;
    }
  };
  pending.push_back(first);
  while (!pending.empty()) {
    const std::ptrdiff_t p = pending.back();
    pending.pop_back();
    if (visited[p] == filled) continue;
    // The border cells hold 0, so runs end at the image's edges.
    std::ptrdiff_t left = p, right = p;
    while (cells[left - 1] != 0) --left;
    while (cells[right + 1] != 0) ++right;
    for (std::ptrdiff_t q = left; q <= right; ++q) {
      visited[q] = filled;
      cells[q] = number;
    }
    reach(left - 1, left - 1);
    reach(right + 1, right + 1);
    reach(left - 1 - s, right + 1 - s);
    reach(left - 1 + s, right + 1 + s);
  }
}

// Marks the border cells of the visited grid as visited. Done as the labelling starts, not as
// the grids are mapped: a mapped page costs memory only once touched, so that a header claiming
// a huge image costs only the pixels that came.
void markborder(spotgrids& g) {
  if (!g.visited) return;
  std::uint8_t* v = g.visited.get();
  const std::size_t stride = static_cast<std::size_t>(g.stride);
  const std::size_t cells = stride * (static_cast<std::size_t>(g.rows) + 2);
  std::memset(v, 1, stride);
  std::memset(v + cells - stride, 1, stride);
  for (std::int32_t r = 1; r <= g.rows; ++r) {
    v[r * g.stride] = 1;
    v[r * g.stride + g.columns + 1] = 1;
  }
}

}  // namespace

grouping creategroups(spotgrids& g) {
  markborder(g);
  grouping result{{}, 1};
  std::vector<std::ptrdiff_t> pending;
  const std::int32_t* cells = g.cells.get();
  std::uint8_t* visited = g.visited.get();
  const std::ptrdiff_t rows = g.rows, columns = g.columns, stride = g.stride;
  std::int32_t nextlabel = 1;
  for (std::ptrdiff_t r = 1; r <= rows && columns > 0; ++r) {
    const std::ptrdiff_t end = r * stride + 1 + columns;
    for (std::ptrdiff_t p = r * stride + 1; p < end; ++p) {
      // An unvisited pixel takes a label. The scan does not mark an off pixel: it never comes
      // back to it, and a fill that reaches it later only marks it.
      const bool unvisited = visited[p] == 0;
      nextlabel += unvisited;
      if (unvisited & (cells[p] != 0)) {
        visited[p] = reached;
        result.groups.push_back({nextlabel - 1, 0, 0, 0, 0});
        propagate(g, p, static_cast<std::int32_t>(result.groups.size()), pending);
      }
    }
  }
  result.nextlabel = nextlabel;
  return result;
}

void findgrouplimits(const spotgrids& g, std::vector<group>& groups) {
  const std::int32_t rows = g.rows, columns = g.columns;
  for (group& b : groups) {
    b.minrow = rows;
    b.mincol = columns;
    b.maxrow = -1;
    b.maxcol = -1;
  }
  const gridview<std::int32_t> numbers = g.image();
  group* table = groups.data();
  // Pixels next to each other in a row belong to one group, so the pass works on runs; the
  // border cell after each row holds 0 and ends the last run.
  for (std::int32_t r = 0; r < rows && columns > 0; ++r) {
    const std::int32_t* row = numbers[r];
    for (std::int32_t c = 0; c < columns; ++c) {
      const std::int32_t number = row[c];
      if (number == 0) continue;
      const std::int32_t start = c;
      while (row[c + 1] == number) ++c;
      group& b = table[number - 1];  // groups are numbered from 1
      b.minrow = std::min(b.minrow, r);
      b.mincol = std::min(b.mincol, start);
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
  for (std::int32_t r = 0; r < g.rows && g.columns > 0; ++r) {
    std::fill(box[r], box[r] + g.columns, 0);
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
  for (group g : kept) {
    // The centre halves the sum in 64 bits, where it cannot overflow.
    g.centrerow = static_cast<std::int32_t>((std::int64_t{g.minrow} + g.maxrow) / 2);
    g.centrecol = static_cast<std::int32_t>((std::int64_t{g.mincol} + g.maxcol) / 2);
    g.size = groupsize(g);
    g.ratio = groupratio(g);
    writegroup(out, g);
  }
}
