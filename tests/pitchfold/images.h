#pragma once
// Small images for the tests of the period estimator.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pitchfold.h"

// rows x columns pixel values, row-major.
struct pixels {
  std::int32_t rows = 0, columns = 0;
  std::vector<std::int32_t> values;
};

// The estimator's image of `p`, as the driver would have it after reading it.
pitchfold::image makeimage(const pixels& p);

// Values drawn evenly from [low, high], the same for the same seed.
pixels randompixels(std::int32_t rows, std::int32_t columns, std::int64_t low, std::int64_t high,
                    std::uint32_t seed);

// A grey spot grid: Gaussian spots of deviation `sigma` at rows rowoffset + k rowperiod and
// columns columnoffset + l columnperiod, 20 to 220 grey, plus a little noise.
pixels spotgrid(std::int32_t rows, std::int32_t columns, double rowperiod, double columnperiod,
                double rowoffset, double columnoffset, double sigma, std::uint32_t seed);

// The plain PGM text of `p`, one row per line.
std::string pgmtext(const pixels& p);
