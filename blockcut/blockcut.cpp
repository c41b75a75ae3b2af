#include "blockcut.h"

#include "gridwarp.h"
#include "linecompare.h"

namespace blockcut {

namespace {

// Half a cell beyond the outer spot rows and columns: where the block's own cells end.
constexpr double halfcell = 0.5;

}  // namespace

std::vector<std::int32_t> crop(const std::int32_t* scan, std::int32_t scancolumns,
                               const blockcrop& b) {
  const lattice& g = b.grid;
  const auto rows = static_cast<std::size_t>(g.rows), columns = static_cast<std::size_t>(g.columns);
  std::vector<std::int32_t> pixels(rows * columns);
  std::vector<bool> inside(pixels.size());
  std::vector<std::int32_t> own;
  const double determinant = g.rowsteprow * g.columnstepcolumn - g.columnsteprow * g.rowstepcolumn;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int32_t* from =
        scan + (static_cast<std::size_t>(b.top) + r) * static_cast<std::size_t>(scancolumns) +
        static_cast<std::size_t>(b.left);
    for (std::size_t c = 0; c < columns; ++c) {
      // The fractional spot row and column of the pixel: the steps' matrix inverted.
      const double dr = static_cast<double>(r) - g.originrow;
      const double dc = static_cast<double>(c) - g.origincolumn;
      const double spotrow = (g.columnstepcolumn * dr - g.columnsteprow * dc) / determinant;
      const double spotcolumn = (g.rowsteprow * dc - g.rowstepcolumn * dr) / determinant;
      const std::size_t at = r * columns + c;
      pixels[at] = from[c];
      inside[at] = spotrow >= -halfcell && spotrow <= b.spotrows - halfcell &&
                   spotcolumn >= -halfcell && spotcolumn <= b.spotcolumns - halfcell;
      if (inside[at]) own.push_back(from[c]);
    }
  }
  const std::int32_t background = gridwarp::backgroundlevel(own.data(), own.size());
  for (std::size_t at = 0; at < pixels.size(); ++at) {
    if (!inside[at]) pixels[at] = background;
  }
  return pixels;
}

std::optional<gridline> inscan(const gridline& line, const blockcrop& b, const blocklist& list) {
  // x * (column - left) + y * (row - top) + r = 0, written out in the scan's row and column.
  const lineequation moved{line.x, line.y, line.r - line.x * b.left - line.y * b.top};
  std::optional<gridline> placed = placeline(line.family, moved, list.rows, list.columns);
  if (placed) placed->block = b.number;
  return placed;
}

double spotplace(const gridline& line, const blockcrop& b) {
  const lattice& g = b.grid;
  const bool h = line.family == linefamily::horizontal;
  // The line through the block's middle spot column (row): origin + t * step + middle * other.
  const double middle = ((h ? b.spotcolumns : b.spotrows) - 1) / 2.0;
  const double steprow = h ? g.rowsteprow : g.columnsteprow;
  const double stepcolumn = h ? g.rowstepcolumn : g.columnstepcolumn;
  const double startrow = g.originrow + middle * (h ? g.columnsteprow : g.rowsteprow);
  const double startcolumn = g.origincolumn + middle * (h ? g.columnstepcolumn : g.rowstepcolumn);
  // x * column + y * row + r = 0 along it.
  return -(line.x * startcolumn + line.y * startrow + line.r) /
         (line.x * stepcolumn + line.y * steprow);
}

bool withinblock(const gridline& line, const blockcrop& b) {
  const double at = spotplace(line, b);
  const double last = (line.family == linefamily::horizontal ? b.spotrows : b.spotcolumns) - 1;
  return at > 0 && at < last;
}

}  // namespace blockcut
