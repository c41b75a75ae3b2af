// The box smoothing of the detection against the plain one, line by line through a copy of each
// line, to the bit: images of one row, one column, fewer pixels than the box, and values of
// every size and sign.

#include "detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bitsof(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The plain pass: each line copied out with its ends repeated, its sliding sum, written back.
void plainpass(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
               std::int32_t width, bool alongrows) {
  const std::int32_t half = width / 2;
  const std::int32_t lines = alongrows ? rows : columns, length = alongrows ? columns : rows;
  const auto at = [&](std::int32_t k, std::int32_t p) -> double& {
    const std::int32_t r = alongrows ? k : p, c = alongrows ? p : k;
    return values[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(c)];
  };
  for (std::int32_t k = 0; k < lines; ++k) {
    std::vector<double> line;
    for (std::int32_t p = -half; p < length + half; ++p) {
      line.push_back(at(k, std::min(std::max(p, 0), length - 1)));
    }
    double sum = 0;
    for (std::int32_t p = 0; p < width; ++p) sum += line[static_cast<std::size_t>(p)];
    for (std::int32_t p = 0; p < length; ++p) {
      at(k, p) = sum / width;
      if (p + 1 < length) {
        sum += line[static_cast<std::size_t>(p + width)] - line[static_cast<std::size_t>(p)];
      }
    }
  }
}

TEST(detect, theboxsmoothinggivestheplainone) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(0, 10);
  std::uniform_real_distribution<double> octave(-30, 30);
  const std::int32_t shapes[][2] = {{1, 1},  {1, 9},   {9, 1},   {2, 3},  {4, 4}, {5, 17},
                                    {17, 5}, {13, 12}, {40, 31}, {64, 3}, {3, 64}};
  for (const auto& shape : shapes) {
    for (const std::int32_t width : gridfit::detectionwidths) {
      for (int kind = 0; kind < 3; ++kind) {
        const std::int32_t rows = shape[0], columns = shape[1];
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) + ", width " +
                     std::to_string(width) + ", kind " + std::to_string(kind));
        // Noise about a level, values of many octaves and both signs, a few spikes on zeros.
        std::vector<double> values(static_cast<std::size_t>(rows) * columns);
        for (double& v : values) {
          v = kind == 0   ? 60 + noise(random)
              : kind == 1 ? std::ldexp(noise(random), static_cast<int>(octave(random)))
                          : (random() % 7 == 0 ? 1e6 : 0.0);
        }
        std::vector<double> plain = values;
        for (int pass = 0; pass < 3; ++pass) {
          plainpass(plain, rows, columns, width, true);
          plainpass(plain, rows, columns, width, false);
          gridfit::smoothbybox(values, rows, columns, width);
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
          ASSERT_EQ(bitsof(values[k]), bitsof(plain[k])) << "at " << k;
        }
      }
    }
  }
}

}  // namespace
