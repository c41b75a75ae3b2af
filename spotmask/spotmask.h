#pragma once
// The masking step before spot detection: every pixel below a threshold becomes 0, the rest
// keep their value, so that the spots stand alone as groups of non-zero pixels and still carry
// their intensities.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spotmask {

// One grey level of a histogram and the number of pixels that have it.
struct level {
  std::int32_t value;
  std::uint64_t count;
};

// The histogram of the values as they are (a value below 0 or above the image's maximum grey
// level is counted at its own level): the levels that occur, in increasing order.
std::vector<level> histogram(const std::int32_t* pixels, std::size_t n);

// Otsu's threshold of a histogram with fewer than 2^31 pixels in all. A threshold t splits the
// pixels into a background, the values below t, and a foreground, the values t and above; the
// result is the smallest integer t that gives the largest between-class variance
// n0 * n1 * (mean0 - mean1)^2 among all splits with both classes non-empty. The variances are
// compared exactly, in integer arithmetic, so equal variances are equal and the smallest such t
// wins. With fewer than two levels there is no split: the threshold is then the only level
// (nothing is masked), or 0 for an empty histogram.
std::int32_t otsuthreshold(const std::vector<level>& levels);

// The histogram without the levels of a few hot pixels: those above `hotfactor` times the level
// that no more than `hotshare` of the pixels exceed, when that level is above 0. A pixel or two
// far above all the rest (a hot pixel of 65535 in a scan whose spots lie below 256) would
// otherwise be the foreground alone for Otsu's threshold, and every spot the background.
constexpr double hotshare = 1e-4, hotfactor = 2;
std::vector<level> withouthotlevels(const std::vector<level>& levels);

// Sets every value below t to 0.
void applythreshold(std::int32_t* pixels, std::size_t n, std::int32_t t);

// For dark spots on a light background: every value v becomes vmax - v, computed in 64 bits and
// clamped to the 32-bit range.
void invert(std::int32_t* pixels, std::size_t n, std::int32_t vmax);

// The grey opening of a rows x columns image (row-major) by a square of side 2 * radius + 1: the
// largest of the smallest values in every square that holds the pixel, the squares cut off at
// the image border. Each pass costs a few comparisons per pixel whatever the radius.
std::vector<std::int32_t> opening(const std::int32_t* pixels, std::int32_t rows,
                                  std::int32_t columns, std::int32_t radius);

// Subtracts the opening by `radius` from every pixel, leaving what stands above the local
// background: at least 0, clamped to the 32-bit range.
void subtractbackground(std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
                        std::int32_t radius);

}  // namespace spotmask
