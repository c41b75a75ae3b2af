/*
 * Turns raw scan values into 8-bit greys. robuststretch picks the two end values of a linear map
 * from a histogram of the pixels, and shrink averages blocks of a window and sends each mean
 * through stretch::grey. The stretch is an argument of shrink, not worked out there, so windows
 * shrunk with the same one have comparable greys.
 */
#include "stretch.h"

#include <algorithm>
#include <cmath>

#include "chars.h"

namespace gridshow {

std::uint8_t stretch::grey(double value) const {
  const double g = std::floor((value - low) * 255.0 / (high - low) + 0.5);
  // Clamped while still a double, since converting a value outside 0..255 to a byte is undefined.
  return static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
}

stretch robuststretch(const std::int32_t* pixels, std::size_t count, std::int32_t maxgrey) {
  const std::int32_t top = maxgrey > 0 ? maxgrey : 255;
  std::vector<std::uint64_t> histogram(static_cast<std::size_t>(top) + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++histogram[tosize(std::clamp(pixels[i], 0, top))];
  // The smallest value with more than `share` of the pixels at or below it.
  auto quantile = [&](double share) {
    const double wanted = share * static_cast<double>(count);
    std::uint64_t seen = 0;
    for (std::int32_t v = 0; v <= top; ++v) {
      seen += histogram[static_cast<std::size_t>(v)];
      // Strictly more: of 1000 pixels, a share of 0.005 wants 5, so the sixth smallest value is
      // returned.
      if (static_cast<double>(seen) > wanted) return v;
    }
    // Reached without pixels, when nothing is ever seen.
    return top;
  };
  stretch s;
  s.low = quantile(blackshare);
  // A flat image has both quantiles equal; the 1 added keeps grey from dividing by zero.
  s.high = std::max(quantile(1 - whiteshare), s.low + 1);
  return s;
}

std::vector<std::uint8_t> shrink(const window& w, std::int32_t outrows, std::int32_t outcolumns,
                                 const stretch& s) {
  std::vector<std::uint8_t> out(tosize(outrows) * tosize(outcolumns));
  // The first window column of each output column, and one past the last.
  std::vector<std::int32_t> columnstart(static_cast<std::size_t>(outcolumns) + 1);
  for (std::int32_t j = 0; j <= outcolumns; ++j) {
    // Neighbours share a boundary, so each window column is counted once: 10 columns in 4 start at
    // 0, 2, 5 and 7, and end at 10.
    columnstart[static_cast<std::size_t>(j)] =
        static_cast<std::int32_t>(std::int64_t{j} * w.columns / outcolumns);
  }
  std::vector<std::int64_t> sums(static_cast<std::size_t>(outcolumns));
  for (std::int32_t i = 0; i < outrows; ++i) {
    const auto r0 = static_cast<std::int32_t>(std::int64_t{i} * w.rows / outrows);
    const auto r1 = static_cast<std::int32_t>(std::int64_t{i + 1} * w.rows / outrows);
    std::fill(sums.begin(), sums.end(), 0);
    for (std::int32_t r = r0; r < r1; ++r) {
      const std::int32_t* row =
          w.pixels + (std::int64_t{w.firstrow} + r) * w.stride + w.firstcolumn;
      for (std::int32_t j = 0; j < outcolumns; ++j) {
        std::int64_t sum = 0;
        for (std::int32_t c = columnstart[static_cast<std::size_t>(j)];
             c < columnstart[static_cast<std::size_t>(j) + 1]; ++c) {
          sum += row[c];
        }
        sums[static_cast<std::size_t>(j)] += sum;
      }
    }
    for (std::int32_t j = 0; j < outcolumns; ++j) {
      const std::int64_t cells =
          std::int64_t{r1 - r0} *
          (columnstart[static_cast<std::size_t>(j) + 1] - columnstart[static_cast<std::size_t>(j)]);
      // A block is empty when the output is larger than the window; its mean is then taken as 0.
      const double mean = cells > 0 ? static_cast<double>(sums[static_cast<std::size_t>(j)]) /
                                          static_cast<double>(cells)
                                    : 0;
      out[tosize(i) * tosize(outcolumns) + tosize(j)] = s.grey(mean);
    }
  }
  return out;
}

}  // namespace gridshow
