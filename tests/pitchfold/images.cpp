/*
 * Builds test images as row-major pixel lists, either random or with a known spot spacing, and
 * passes them on in two forms. One copies the list into the estimator's own image for direct
 * calls; the other prints it as plain PGM text for runs of the program. Fixed seeds let a failing
 * case be repeated.
 */
#include "images.h"

#include <cmath>
#include <optional>
#include <random>
#include <utility>

pitchfold::image makeimage(const pixels& p) {
  std::optional<pitchfold::image> im = pitchfold::image::allocate(p.rows, p.columns);
  // The failure is recorded but does not stop the test, so the caller still gets an image, of 0 x
  // 0.
  if (!im) {
    ADD_FAILURE() << "cannot allocate " << p.rows << " x " << p.columns;
    return std::move(*pitchfold::image::allocate(0, 0));
  }
  const gridview<std::int32_t> values = im->values();
  for (std::int32_t r = 0; r < p.rows; ++r)
    for (std::int32_t c = 0; c < p.columns; ++c)
      values[r][c] = p.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.columns) +
                              static_cast<std::size_t>(c)];
  return std::move(*im);
}

pixels randompixels(std::int32_t rows, std::int32_t columns, std::int64_t low, std::int64_t high,
                    std::uint32_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_int_distribution<std::int64_t> value(low, high);
  pixels p{rows, columns, {}};
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(rows) * columns; ++k)
    p.values.push_back(static_cast<std::int32_t>(value(g)));
  return p;
}

pixels spotgrid(std::int32_t rows, std::int32_t columns, double rowperiod, double columnperiod,
                double rowoffset, double columnoffset, double sigma, std::uint32_t seed) {
  // The spots are separable: the brightness is a row profile times a column profile.
  auto profile = [sigma](std::int32_t n, double period, double offset) {
    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    // Centres start one period before the offset and run past the end, so spots just outside still
    // add their tails. With n 61, period 7.3 and offset 2.5 they run from -4.8 to 68.2. The period
    // must be positive or the loop would not end.
    for (std::int32_t k = 0; k < n; ++k)
      for (double centre = offset - period; centre < n + period; centre += period)
        v[static_cast<std::size_t>(k)] +=
            std::exp(-(k - centre) * (k - centre) / (2 * sigma * sigma));
    return v;
  };
  const std::vector<double> down = profile(rows, rowperiod, rowoffset);
  const std::vector<double> across = profile(columns, columnperiod, columnoffset);
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  pixels p{rows, columns, {}};
  // Noise comes after rounding: where both profiles are 1, the pixel is 217 to 223.
  for (double d : down)
    for (double a : across)
      p.values.push_back(static_cast<std::int32_t>(std::lround(20 + 200 * d * a)) + noise(g));
  return p;
}

std::string pgmtext(const pixels& p) {
  // Width goes before height, and the maximum stays 255 even when values exceed it.
  std::string s = "P2\n" + std::to_string(p.columns) + " " + std::to_string(p.rows) + "\n255\n";
  for (std::size_t k = 0; k < p.values.size(); ++k)
    s += std::to_string(p.values[k]) +
         ((k + 1) % static_cast<std::size_t>(p.columns) == 0 ? "\n" : " ");
  return s;
}
