#include "spots.h"

#include <algorithm>

#include "centrefit.h"
#include "median.h"

namespace gridfit {

namespace {

// Boxes covering the image more than this many times over are nested deeply.
constexpr std::int64_t nestedboxes = 4;
// The window of a centre spans the spot's box along each axis, its edges tapered over
// `windowtaper` pixels on either side. It is moved at most `centrerounds` times, until it moves
// less than `centreshift`, and never further than `centrereach` of the box from the first
// centre.
constexpr double windowtaper = 2, leastwidth = 5, centreshift = 1e-3, centrereach = 0.5;
constexpr int centrerounds = 12;
// Once the steps shrink by at least `leastshrink` a round and are below `leapstop`, the rest is
// added up at once.
constexpr double leastshrink = 0.7, leapstop = 0.02;

// Each spot's box, its cuts by the border and its background level.
void measurebackgrounds(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                        std::int32_t rows, std::int32_t columns, const std::vector<group>& groups,
                        std::vector<spot>& spots) {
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
        whole = medianinplace(all);
        wholeknown = true;
      }
      s.background = whole;
    } else {
      s.background = greymedian(ring, counts);
    }
  }
}

// Each spot's pixel count, intensity and centre above its background.
void weighpixels(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                 std::int32_t rows, std::int32_t columns, const std::vector<group>& groups,
                 std::vector<spot>& spots) {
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
      s.centroid = {weighted[n].row / s.intensity, weighted[n].column / s.intensity};
    } else {  // no pixel above the background: the middle of the box
      s.centroid = {(s.box.minrow + s.box.maxrow) / 2.0, (s.box.mincol + s.box.maxcol) / 2.0};
    }
    s.centre = s.centroid;
  }
}

// The share of a triangle of half-width 1 about 0 that lies below u.
double triangleshare(double u) {
  if (u <= -1) return 0;
  if (u >= 1) return 1;
  return u <= 0 ? (1 + u) * (1 + u) / 2 : 1 - (1 - u) * (1 - u) / 2;
}

// The weights of a window about `middle` at the pixels first .. first + weights.size() - 1: a
// span of `width` pixels blurred by a triangle of half-width `windowtaper`, so that each weight
// is a smooth function of the window's place.
void windowweights(double middle, double width, std::int32_t first, std::vector<double>& weights) {
  const double half = width / 2 / windowtaper;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const double d = std::fabs(first + static_cast<double>(k) - middle) / windowtaper;
    // Symmetric about the middle; where the tapers do not meet, 1 within half the width less
    // the taper and 0 beyond it plus the taper.
    if (half < 1) {
      weights[k] = triangleshare(d + half) - triangleshare(d - half);
    } else {
      weights[k] = d <= half - 1 ? 1 : d >= half + 1 ? 0 : 1 - triangleshare(d - half);
    }
  }
}

// The sum of the steps that follow `step` when each is `step / last` times the one before, in
// `rest`; false when they do not shrink so.
bool reststeps(double last, double step, double& rest) {
  if (last == 0 || step == 0) {
    rest = 0;
    return step == 0;
  }
  const double factor = step / last;
  rest = step * factor / (1 - factor);
  return std::fabs(factor) < leastshrink;
}

// The centre of a spot from a window symmetric about it, iterated: the grey values above the
// spot's background weighed by the window, the window moved onto the weighted centre until it
// stays. The window is as wide as the spot's box, a whole number of pixels, tapered by a
// triangle of a whole pixel: its weights then sum to the same about its middle on either side
// wherever it lies on the pixel grid, so neither the grid nor the background level pulls the
// centre, as they pull the centroid of the masked pixels cut where the mask's threshold cuts.
// Values below the background count as negative, noise on either side cancelling. A window that
// would leave the image, or wander off, keeps the centroid.
void refinecentre(gridview<const std::int32_t> grey, std::int32_t rows, std::int32_t columns,
                  std::vector<double>& rowweights, std::vector<double>& columnweights, spot& s) {
  const point first = s.centroid;
  // As wide as the box, narrower near a border so that the window stays on the image, but never
  // below half the box or `leastwidth`: a window narrower than the spot samples it too coarsely.
  const auto span = [](double box, double middle, std::int32_t size) {
    const double room = std::floor(std::min(middle, size - 1 - middle));
    const double fits = std::min(box, 2 * (room - windowtaper));
    return fits == box || fits >= std::max(leastwidth, std::ceil(box / 2)) ? fits : 0;
  };
  const double height = span(s.box.maxrow - s.box.minrow + 1, first.row, rows);
  const double width = span(s.box.maxcol - s.box.mincol + 1, first.column, columns);
  if (height == 0 || width == 0) return;
  // The pixels with a weight: within half the width and the taper of the middle.
  const std::int32_t rowreach = static_cast<std::int32_t>(std::ceil(height / 2 + windowtaper));
  const std::int32_t columnreach = static_cast<std::int32_t>(std::ceil(width / 2 + windowtaper));
  rowweights.resize(static_cast<std::size_t>(2 * rowreach + 1));
  columnweights.resize(static_cast<std::size_t>(2 * columnreach + 1));
  point c = first, laststep;
  for (int round = 0; round < centrerounds; ++round) {
    const std::int32_t r0 = static_cast<std::int32_t>(std::lround(c.row)) - rowreach;
    const std::int32_t c0 = static_cast<std::int32_t>(std::lround(c.column)) - columnreach;
    if (r0 < 0 || c0 < 0 || r0 + 2 * rowreach >= rows || c0 + 2 * columnreach >= columns) return;
    windowweights(c.row, height, r0, rowweights);
    windowweights(c.column, width, c0, columnweights);
    double sum = 0, rowsum = 0, columnsum = 0;
    for (std::size_t i = 0; i < rowweights.size(); ++i) {
      const std::int32_t* const row = grey[r0 + static_cast<std::int32_t>(i)] + c0;
      double line = 0, linecolumns = 0;
      for (std::size_t j = 0; j < columnweights.size(); ++j) {
        const double v = columnweights[j] * (row[j] - s.background);
        line += v;
        linecolumns += v * static_cast<double>(j);
      }
      sum += rowweights[i] * line;
      rowsum += rowweights[i] * line * static_cast<double>(i);
      columnsum += rowweights[i] * linecolumns;
    }
    if (!(sum > 0)) return;
    const point next{r0 + rowsum / sum, c0 + columnsum / sum};
    if (std::fabs(next.row - first.row) > centrereach * height ||
        std::fabs(next.column - first.column) > centrereach * width) {
      return;
    }
    const point step{next.row - c.row, next.column - c.column};
    c = next;
    if (std::fabs(step.row) < centreshift && std::fabs(step.column) < centreshift) break;
    // Steps that shrink by about the same factor each round are added up at once.
    point rest;
    if (round > 0 && std::fabs(step.row) < leapstop && std::fabs(step.column) < leapstop &&
        reststeps(laststep.row, step.row, rest.row) &&
        reststeps(laststep.column, step.column, rest.column)) {
      c = {c.row + rest.row, c.column + rest.column};
      break;
    }
    laststep = step;
  }
  s.centre = c;
}

}  // namespace

std::vector<spot> measurespots(gridview<const std::int32_t> grey,
                               gridview<const std::int32_t> labels, std::int32_t rows,
                               std::int32_t columns, const std::vector<group>& groups) {
  std::vector<spot> spots(groups.size());
  measurebackgrounds(grey, labels, rows, columns, groups, spots);
  weighpixels(grey, labels, rows, columns, groups, spots);
  std::vector<double> rowweights, columnweights;
  for (spot& s : spots) refinecentre(grey, rows, columns, rowweights, columnweights, s);
  fitcentres(grey, labels, rows, columns, spots);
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

}  // namespace gridfit
