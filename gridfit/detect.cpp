#include "detect.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "median.h"

namespace gridfit {

namespace {

constexpr double madtodeviation = 1.4826;
// The noise is measured on every `noiserowstep`-th row, enough pixels for a median.
constexpr std::int32_t noiserowstep = 4;
// A scan without noise still has that of its whole grey levels.
constexpr double leastnoise = 0.5;
// A spot's own background plane is fitted to the pixels up to this many beyond its ring, at
// least this many of them.
constexpr std::int32_t planering = 3;
constexpr std::int64_t leastringpixels = 24;

// The medians of the blocks of `backgroundblock` pixels, `blockrows` x `blockcolumns` of them,
// the last ones in each direction holding what is left.
std::vector<double> blockmedians(gridview<const std::int32_t> grey, std::int32_t rows,
                                 std::int32_t columns, std::int32_t blockrows,
                                 std::int32_t blockcolumns) {
  std::vector<double> medians;
  std::vector<std::int32_t> values;
  std::vector<std::uint32_t> counts;
  for (std::int32_t i = 0; i < blockrows; ++i) {
    for (std::int32_t j = 0; j < blockcolumns; ++j) {
      values.clear();
      const std::int32_t r1 = std::min(rows, (i + 1) * backgroundblock);
      const std::int32_t c1 = std::min(columns, (j + 1) * backgroundblock);
      for (std::int32_t r = i * backgroundblock; r < r1; ++r) {
        values.insert(values.end(), grey[r] + j * backgroundblock, grey[r] + c1);
      }
      medians.push_back(greymedian(values, counts));
    }
  }
  return medians;
}

// Where position p lies between the middles of blocks of `backgroundblock` pixels, `blocks` of
// them: the block before it and the share of the next one, held at the first and last middles.
void between(std::int32_t p, std::int32_t blocks, std::int32_t& before, double& share) {
  const double at = (p + 0.5) / backgroundblock - 0.5;
  if (at <= 0 || blocks == 1) {
    before = 0;
    share = 0;
  } else if (at >= blocks - 1) {
    before = blocks - 2;
    share = 1;
  } else {
    before = static_cast<std::int32_t>(std::floor(at));
    share = at - before;
  }
}

// The sliding sum of a box of `width` pixels along a line, the pixels beyond its ends taken as
// the nearest one: the first box's sum is added up from 0, pixel by pixel, and each next one is
// the last plus the difference of the pixel that enters and the pixel that leaves.

// Along each row. The row is copied with its ends repeated, then overwritten in place.
void boxalongrows(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
                  std::int32_t width, std::vector<double>& line) {
  const std::int32_t half = width / 2;
  line.resize(static_cast<std::size_t>(columns + 2 * half));
  for (std::int32_t r = 0; r < rows; ++r) {
    double* const row =
        values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    const auto ends = static_cast<std::size_t>(half);
    std::fill_n(line.begin(), ends, row[0]);
    std::copy(row, row + columns, line.begin() + static_cast<std::ptrdiff_t>(ends));
    std::fill_n(line.end() - static_cast<std::ptrdiff_t>(ends), ends, row[columns - 1]);
    double sum = 0;
    for (std::int32_t p = 0; p < width; ++p) sum += line[static_cast<std::size_t>(p)];
    for (std::int32_t p = 0; p < columns; ++p) {
      row[p] = sum / width;
      if (p + 1 < columns) {
        sum += line[static_cast<std::size_t>(p + width)] - line[static_cast<std::size_t>(p)];
      }
    }
  }
}

// Along each column, every column's sum at once, row by row through the image: the rows that
// are still to leave a box are kept in `kept`, `width` of them in turn.
void boxalongcolumns(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
                     std::int32_t width, std::vector<double>& sums, std::vector<double>& kept) {
  const std::int32_t half = width / 2;
  const std::size_t n = static_cast<std::size_t>(columns);
  const auto row = [&](std::int32_t r) {
    return values.data() + static_cast<std::size_t>(std::min(std::max(r, 0), rows - 1)) * n;
  };
  const auto keptrow = [&](std::int32_t r) {
    return kept.data() + static_cast<std::size_t>(r % width) * n;
  };
  sums.assign(n, 0);
  kept.resize(static_cast<std::size_t>(width) * n);
  for (std::int32_t p = -half; p <= half; ++p) {
    const double* const in = row(p);
    for (std::size_t c = 0; c < n; ++c) sums[c] += in[c];
  }
  for (std::int32_t p = 0; p < rows; ++p) {
    double* const out = row(p);
    std::copy(out, out + n, keptrow(p));
    for (std::size_t c = 0; c < n; ++c) out[c] = sums[c] / width;
    if (p + 1 == rows) break;
    // Row p + half + 1 is not yet overwritten; row p - half, the one that leaves, is kept.
    const double* const enters = row(p + half + 1);
    const double* const leaves = keptrow(std::max(p - half, 0));
    for (std::size_t c = 0; c < n; ++c) sums[c] += enters[c] - leaves[c];
  }
}

// The sum of the squares of the weights of three passes of a box of `width` pixels.
double squaredweights(std::int32_t width) {
  std::vector<double> kernel{1};
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<double> next(kernel.size() + static_cast<std::size_t>(width) - 1, 0);
    for (std::size_t k = 0; k < kernel.size(); ++k) {
      for (std::int32_t b = 0; b < width; ++b)
        next[k + static_cast<std::size_t>(b)] += kernel[k] / width;
    }
    kernel.swap(next);
  }
  double sum = 0;
  for (const double w : kernel) sum += w * w;
  return sum;
}

// The plane a + b (r - middle row) + c (c - middle column) of least squares through the grey
// values of the pixels around the box of `g`, the middle its box's: those within `planering`
// pixels beyond the box grown by `backgroundmargin`, outside every group. False when too few.
bool ringplane(gridview<const std::int32_t> grey, const std::vector<std::int32_t>& labels,
               std::int32_t rows, std::int32_t columns, const group& g,
               std::array<double, 3>& plane) {
  const double middlerow = (g.minrow + g.maxrow) / 2.0, middlecolumn = (g.mincol + g.maxcol) / 2.0;
  const std::int32_t inner = backgroundmargin, outer = backgroundmargin + planering;
  double a[9] = {}, b[3] = {};
  std::int64_t count = 0;
  for (std::int32_t r = std::max(0, g.minrow - outer); r <= std::min(rows - 1, g.maxrow + outer);
       ++r) {
    const bool rowinside = r >= g.minrow - inner && r <= g.maxrow + inner;
    for (std::int32_t c = std::max(0, g.mincol - outer);
         c <= std::min(columns - 1, g.maxcol + outer); ++c) {
      if (rowinside && c >= g.mincol - inner && c <= g.maxcol + inner) continue;
      if (labels[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(c)] != 0) {
        continue;
      }
      const double t[3] = {1, r - middlerow, c - middlecolumn};
      for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) a[p * 3 + q] += t[p] * t[q];
        b[p] += t[p] * grey[r][c];
      }
      ++count;
    }
  }
  if (count < leastringpixels) return false;
  // Cramer's rule on the 3 x 3 system.
  const auto det = [](const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  };
  const double d = det(a);
  if (!(std::fabs(d) > 0)) return false;
  for (std::size_t k = 0; k < 3; ++k) {
    double m[9];
    std::copy(a, a + 9, m);
    for (std::size_t p = 0; p < 3; ++p) m[p * 3 + k] = b[p];
    plane[k] = det(m) / d;
  }
  return true;
}

// The plane of `g` (ringplane) at pixel r, c.
double planeat(const group& g, const std::array<double, 3>& plane, std::int32_t r, std::int32_t c) {
  return plane[0] + plane[1] * (r - (g.minrow + g.maxrow) / 2.0) +
         plane[2] * (c - (g.mincol + g.maxcol) / 2.0);
}

}  // namespace

flattened flatten(gridview<const std::int32_t> grey, std::int32_t rows, std::int32_t columns) {
  const std::int32_t blockrows = (rows + backgroundblock - 1) / backgroundblock;
  const std::int32_t blockcolumns = (columns + backgroundblock - 1) / backgroundblock;
  const std::vector<double> medians = blockmedians(grey, rows, columns, blockrows, blockcolumns);
  const auto median = [&](std::int32_t i, std::int32_t j) {
    return medians[static_cast<std::size_t>(i) * static_cast<std::size_t>(blockcolumns) +
                   static_cast<std::size_t>(j)];
  };
  flattened flat;
  flat.values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  std::vector<std::int32_t> firstcolumn(static_cast<std::size_t>(columns));
  std::vector<double> columnshare(static_cast<std::size_t>(columns));
  for (std::int32_t c = 0; c < columns; ++c) {
    between(c, blockcolumns, firstcolumn[static_cast<std::size_t>(c)],
            columnshare[static_cast<std::size_t>(c)]);
  }
  std::vector<double> sample;
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t i = 0;
    double rowshare = 0;
    between(r, blockrows, i, rowshare);
    const std::int32_t i1 = std::min(i + 1, blockrows - 1);
    double* const out =
        flat.values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    for (std::int32_t c = 0; c < columns; ++c) {
      const std::int32_t j = firstcolumn[static_cast<std::size_t>(c)];
      const std::int32_t j1 = std::min(j + 1, blockcolumns - 1);
      const double s = columnshare[static_cast<std::size_t>(c)];
      const double top = median(i, j) + s * (median(i, j1) - median(i, j));
      const double bottom = median(i1, j) + s * (median(i1, j1) - median(i1, j));
      out[c] = grey[r][c] - (top + rowshare * (bottom - top));
    }
    if (r % noiserowstep == 0) sample.insert(sample.end(), out, out + columns);
  }
  const double middle = medianinplace(sample);
  for (double& v : sample) v = std::fabs(v - middle);
  flat.noise = std::max(leastnoise, madtodeviation * medianinplace(sample));
  return flat;
}

std::vector<std::int32_t> levelled(const flattened& flat) {
  std::vector<std::int32_t> levels(flat.values.size());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    levels[k] = static_cast<std::int32_t>(std::lround(levelsteps * flat.values[k]));
  }
  return levels;
}

void smoothbybox(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
                 std::int32_t width) {
  std::vector<double> line, sums;
  boxalongrows(values, rows, columns, width, line);
  boxalongcolumns(values, rows, columns, width, sums, line);
}

std::vector<spot> detectspots(gridview<const std::int32_t> grey, const flattened& flat,
                              const std::vector<std::int32_t>& levels, std::int32_t rows,
                              std::int32_t columns, std::int32_t boxwidth) {
  std::vector<double> smooth = flat.values;
  for (int pass = 0; pass < 3; ++pass) smoothbybox(smooth, rows, columns, boxwidth);
  // Along both axes: the deviation of the smoothed noise is the noise's times the sum of the
  // squared weights of one axis.
  const double threshold = detectiondeviations * flat.noise * squaredweights(boxwidth);
  std::vector<std::int32_t> labels(smooth.size());
  for (std::size_t k = 0; k < smooth.size(); ++k) labels[k] = smooth[k] > threshold ? 1 : 0;
  std::vector<double>().swap(smooth);
  const std::vector<group> groups = labelgroups({labels.data(), columns}, rows, columns);
  // Around each spot the levels are those of the scan less the plane of the pixels around it:
  // the medians of whole blocks rise with the share of spot in each, which changes from block to
  // block as the spots' period beats with the blocks', and their slope pulled the centres by up
  // to a tenth of a pixel.
  std::vector<std::int32_t> own = levels;
  std::vector<std::array<double, 3>> planes(groups.size());
  std::vector<bool> planed(groups.size());
  for (std::size_t n = 0; n < groups.size(); ++n) {
    const group& g = groups[n];
    if (!ringplane(grey, labels, rows, columns, g, planes[n])) continue;
    planed[n] = true;
    for (std::int32_t r = std::max(0, g.minrow - backgroundmargin);
         r <= std::min(rows - 1, g.maxrow + backgroundmargin); ++r) {
      for (std::int32_t c = std::max(0, g.mincol - backgroundmargin);
           c <= std::min(columns - 1, g.maxcol + backgroundmargin); ++c) {
        own[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
            static_cast<std::size_t>(c)] =
            static_cast<std::int32_t>(
                std::lround(levelsteps * (grey[r][c] - planeat(g, planes[n], r, c))));
      }
    }
  }
  std::vector<spot> spots =
      measurespots({own.data(), columns}, {labels.data(), columns}, rows, columns, groups);
  // The intensities and levels back on the scan's grey scale.
  for (std::size_t n = 0; n < spots.size(); ++n) {
    spot& s = spots[n];
    const std::int32_t r =
        std::min(std::max(static_cast<std::int32_t>(std::lround(s.centre.row)), 0), rows - 1);
    const std::int32_t c =
        std::min(std::max(static_cast<std::int32_t>(std::lround(s.centre.column)), 0), columns - 1);
    const double below =
        planed[n]
            ? planeat(groups[n], planes[n], r, c)
            : grey[r][c] -
                  flat.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(c)];
    s.intensity /= levelsteps;
    s.background = below + s.background / levelsteps;
  }
  return spots;
}

}  // namespace gridfit
