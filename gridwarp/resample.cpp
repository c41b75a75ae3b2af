// The resampling kernel and the background level, the two passes over every pixel of a scan.
// Both give what the plain formulation gives, value for value: the per-pixel arithmetic is the
// same expressions in the same order, only work that cannot change a bit is hoisted or replaced.

#include <algorithm>

#include "gridwarp.h"

namespace gridwarp {

namespace {

// Scans of up to 16-bit grey levels are counted in a table of this many entries at most; a wider
// range of values is partitioned instead.
constexpr std::int64_t mostcountedlevels = std::int64_t{1} << 16;

// The value at `rank` in ascending order, counted: the least value with more than `rank` values
// at or below it, the same value nth_element puts there.
std::int32_t rankbycounting(const std::int32_t* pixels, std::size_t count, std::size_t rank,
                            std::int32_t least, std::size_t levels) {
  std::vector<std::size_t> counts(levels, 0);
  for (std::size_t i = 0; i < count; ++i)
    ++counts[static_cast<std::size_t>(std::int64_t{pixels[i]} - least)];
  std::size_t seen = 0;
  for (std::size_t level = 0;; ++level) {
    seen += counts[level];
    if (seen > rank) return static_cast<std::int32_t>(least + static_cast<std::int64_t>(level));
  }
}

// The value at `rank` in ascending order, by partitioning a copy.
std::int32_t rankbypartition(const std::int32_t* pixels, std::size_t count, std::size_t rank) {
  std::vector<std::int32_t> values(pixels, pixels + count);
  auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

std::int64_t roundhalfaway(double value) {
  auto whole = static_cast<std::int64_t>(value);
  // Exact: the two share a sign and the truncation is at least half of |value| unless it is 0.
  double fraction = value - static_cast<double>(whole);
  // Added as numbers rather than branched on: pixel values make the branches unpredictable.
  return whole + static_cast<std::int64_t>(fraction >= 0.5) -
         static_cast<std::int64_t>(fraction <= -0.5);
}

std::int32_t backgroundlevel(const std::int32_t* pixels, std::size_t count) {
  if (count == 0) return 0;
  auto rank = static_cast<std::size_t>(backgroundshare * static_cast<double>(count - 1));
  std::int32_t least = pixels[0], most = pixels[0];
  for (std::size_t i = 1; i < count; ++i) {
    least = std::min(least, pixels[i]);
    most = std::max(most, pixels[i]);
  }
  std::int64_t levels = std::int64_t{most} - least + 1;
  return levels <= mostcountedlevels
             ? rankbycounting(pixels, count, rank, least, static_cast<std::size_t>(levels))
             : rankbypartition(pixels, count, rank);
}

resampler::resampler(const std::int32_t* scan, std::int32_t scanrows, std::int32_t scancolumns,
                     const normalframe& frame, std::int32_t background)
    : scan_(scan),
      frame_(frame),
      background_(background),
      lastrow_(scanrows - 1),
      lastcolumn_(scancolumns - 1),
      highestrow_(lastrow_ + edgeslack),
      highestcolumn_(lastcolumn_ + edgeslack),
      stride_(static_cast<std::size_t>(scancolumns)),
      // The top left of the four neighbours is at most one step in from the last row and
      // column, so that a position on them takes weight 1 there; a scan of one row or column
      // has no step.
      lasttop_(scanrows > 1 ? static_cast<std::size_t>(scanrows - 2) : 0),
      lastleft_(scancolumns > 1 ? static_cast<std::size_t>(scancolumns - 2) : 0),
      downstep_(scanrows > 1 ? stride_ : 0),
      rightstep_(scancolumns > 1 ? 1 : 0) {}

void resampler::row(std::int32_t r, std::int32_t* out) const {
  const affine& map = frame_.toscan;
  const double lowest = -edgeslack;
  // The row's terms of the map, the first products of its sums.
  const double rowfromrow = map.rowfromrow * r, columnfromrow = map.columnfromrow * r;
  // The column counts in a double, exact for every column: no conversion per pixel.
  double framecolumn = 0;
  for (std::int32_t c = 0; c < frame_.columns; ++c, framecolumn += 1) {
    double rowat = rowfromrow + map.rowfromcolumn * framecolumn + map.rowshift;
    double columnat = columnfromrow + map.columnfromcolumn * framecolumn + map.columnshift;
    if (!(rowat >= lowest && rowat <= highestrow_ && columnat >= lowest &&
          columnat <= highestcolumn_)) {
      *out++ = background_;
      continue;
    }
    double row = std::clamp(rowat, 0.0, lastrow_), column = std::clamp(columnat, 0.0, lastcolumn_);
    // Truncation is the floor of these non-negative positions. A top or left of 0 comes back
    // as +0 where the floor of -0 is -0: the sign of a zero weight never reaches the rounded
    // value.
    std::size_t top = std::min(static_cast<std::size_t>(row), lasttop_);
    std::size_t left = std::min(static_cast<std::size_t>(column), lastleft_);
    double down = row - static_cast<double>(top), right = column - static_cast<double>(left);
    const std::int32_t* upper = scan_ + top * stride_ + left;
    const std::int32_t* lower = upper + downstep_;
    double above = upper[0] * (1 - right) + upper[rightstep_] * right;
    double below = lower[0] * (1 - right) + lower[rightstep_] * right;
    *out++ = static_cast<std::int32_t>(roundhalfaway(above * (1 - down) + below * down));
  }
}

std::vector<std::int32_t> resample(const std::int32_t* scan, std::int32_t scanrows,
                                   std::int32_t scancolumns, const normalframe& frame,
                                   std::int32_t background) {
  std::vector<std::int32_t> out(static_cast<std::size_t>(frame.rows) *
                                static_cast<std::size_t>(frame.columns));
  const resampler sample(scan, scanrows, scancolumns, frame, background);
  for (std::int32_t r = 0; r < frame.rows; ++r) {
    sample.row(r,
               out.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns));
  }
  return out;
}

}  // namespace gridwarp
