#include "detect.h"

#include <algorithm>
#include <cmath>

#include "median.h"

namespace gridfit {

namespace {

constexpr double madtodeviation = 1.4826;
// The noise is measured on every `noiserowstep`-th row, enough pixels for a median.
constexpr std::int32_t noiserowstep = 4;
// A scan without noise still has that of its whole grey levels.
constexpr double leastnoise = 0.5;
constexpr double levelsteps = 16;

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

// Smooths `values` (rows x columns, row by row) along its rows or its columns by a box of
// `width` pixels, the pixels beyond the border taken as the nearest one.
void boxpass(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
             std::int32_t width, bool alongrows, std::vector<double>& line,
             std::vector<double>& smoothed) {
  const std::int32_t half = width / 2;
  const std::int32_t lines = alongrows ? rows : columns, length = alongrows ? columns : rows;
  const std::size_t stride = alongrows ? 1 : static_cast<std::size_t>(columns);
  line.resize(static_cast<std::size_t>(length + 2 * half));
  smoothed.resize(static_cast<std::size_t>(length));
  for (std::int32_t k = 0; k < lines; ++k) {
    const std::size_t start = alongrows
                                  ? static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)
                                  : static_cast<std::size_t>(k);
    for (std::int32_t p = -half; p < length + half; ++p) {
      const std::int32_t q = std::min(std::max(p, 0), length - 1);
      line[static_cast<std::size_t>(p + half)] =
          values[start + static_cast<std::size_t>(q) * stride];
    }
    double sum = 0;
    for (std::int32_t p = 0; p < width; ++p) sum += line[static_cast<std::size_t>(p)];
    for (std::int32_t p = 0; p < length; ++p) {
      smoothed[static_cast<std::size_t>(p)] = sum / width;
      if (p + 1 < length) {
        sum += line[static_cast<std::size_t>(p + width)] - line[static_cast<std::size_t>(p)];
      }
    }
    for (std::int32_t p = 0; p < length; ++p) {
      values[start + static_cast<std::size_t>(p) * stride] = smoothed[static_cast<std::size_t>(p)];
    }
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

std::vector<spot> detectspots(gridview<const std::int32_t> grey, const flattened& flat,
                              std::int32_t rows, std::int32_t columns, std::int32_t boxwidth) {
  std::vector<double> smooth = flat.values, line, smoothed;
  for (int pass = 0; pass < 3; ++pass) {
    boxpass(smooth, rows, columns, boxwidth, true, line, smoothed);
    boxpass(smooth, rows, columns, boxwidth, false, line, smoothed);
  }
  // Along both axes: the deviation of the smoothed noise is the noise's times the sum of the
  // squared weights of one axis.
  const double threshold = detectiondeviations * flat.noise * squaredweights(boxwidth);
  std::vector<std::int32_t> labels(smooth.size());
  for (std::size_t k = 0; k < smooth.size(); ++k) labels[k] = smooth[k] > threshold ? 1 : 0;
  std::vector<double>().swap(smooth);
  const std::vector<group> groups = labelgroups({labels.data(), columns}, rows, columns);
  // Measured on the flattened scan, in whole steps of 1 / levelsteps of a grey level, so that a
  // background that slopes across a spot does not pull its centre uphill.
  std::vector<std::int32_t> levelled(flat.values.size());
  for (std::size_t k = 0; k < levelled.size(); ++k) {
    levelled[k] = static_cast<std::int32_t>(std::lround(levelsteps * flat.values[k]));
  }
  std::vector<spot> spots =
      measurespots({levelled.data(), columns}, {labels.data(), columns}, rows, columns, groups);
  // The intensities and levels back on the scan's grey scale.
  for (spot& s : spots) {
    const std::int32_t r =
        std::min(std::max(static_cast<std::int32_t>(std::lround(s.centre.row)), 0), rows - 1);
    const std::int32_t c =
        std::min(std::max(static_cast<std::int32_t>(std::lround(s.centre.column)), 0), columns - 1);
    const double below =
        grey[r][c] - flat.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                 static_cast<std::size_t>(c)];
    s.intensity /= levelsteps;
    s.background = below + s.background / levelsteps;
  }
  return spots;
}

}  // namespace gridfit
