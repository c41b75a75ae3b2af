#pragma once
// The grey of a scan as it is shown: its values stretched between robust percentiles, so that a
// dim 16-bit scan shows as well as a bright 8-bit one, and scaled down by area averaging for an
// overview.

#include <cstdint>
#include <vector>

namespace gridshow {

// The shares of the pixels shown black (at or below `low`) and white (at or above `high`).
constexpr double blackshare = 0.005;
constexpr double whiteshare = 0.002;

// A linear map of the values from `low` (0) to `high` (255), clamped; high > low.
struct stretch {
  std::int32_t low = 0, high = 255;
  std::uint8_t grey(double value) const;
};

// The values at the blackshare and 1 - whiteshare quantiles of `pixels`, each clamped to
// 0..maxgrey (0..255 when maxgrey is 0 or less); high is at least low + 1.
stretch robuststretch(const std::int32_t* pixels, std::size_t count, std::int32_t maxgrey);

// A window of an image: `rows` x `columns` values from (firstrow, firstcolumn) of an image
// `stride` values wide.
struct window {
  const std::int32_t* pixels;
  std::int64_t stride;
  std::int32_t firstrow, firstcolumn, rows, columns;
};

// The window shown in outrows x outcolumns greys, row-major: each grey the mean of the values of
// the window's pixels that fall into it (a pixel row r into output row r * outrows / rows), then
// stretched. With the window's own size this is the window pixel for pixel.
std::vector<std::uint8_t> shrink(const window& w, std::int32_t outrows, std::int32_t outcolumns,
                                 const stretch& s);

}  // namespace gridshow
