// The faster medians against the plain selection, to the bit, on many random sets of values:
// sizes on both sides of where the counting starts, ties, zeros, infinities, wide spans.

#include "median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

std::uint64_t bitsof(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

const std::size_t sizes[] = {1, 2, 3, 4, 55, 56, 4095, 4096, 4097, 6000, 84001, 84002};

TEST(median, manyresidualsgivetheplainselection) {
  std::mt19937_64 random(7);
  // Residual-like values: spread over octaves, piled up in one bucket, tied, with zeros and
  // infinities; and the values the counting must leave to the plain selection.
  const std::vector<std::function<double()>> draws = {
      [&] { return std::exp(std::normal_distribution<double>(-4, 2)(random)); },
      [&] { return 0.03 + 1e-9 * std::uniform_real_distribution<double>(0, 1)(random); },
      [&] { return static_cast<double>(random() % 5) / 8; },
      [&] {
        return random() % 3 == 0 ? 0.0 : std::uniform_real_distribution<double>(0, 1)(random);
      },
      [&] {
        return random() % 50 == 0 ? HUGE_VAL : std::uniform_real_distribution<double>(0, 9)(random);
      },
      [&] { return std::normal_distribution<double>(0, 1)(random); },
      [&] { return random() % 2 == 0 ? -0.0 : 0.0; },
      // Two levels in equal numbers: the two middle values lie in different buckets.
      [n = 0]() mutable { return n++ % 2 == 0 ? 0.25 : 0.75; },
  };
  std::vector<double> values, scratch;
  for (std::size_t d = 0; d < draws.size(); ++d) {
    for (const std::size_t size : sizes) {
      for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("draw " + std::to_string(d) + ", " + std::to_string(size) + " values");
        values.resize(size);
        for (double& v : values) v = draws[d]();
        const double plain = gridfit::selectmedian(values);
        EXPECT_EQ(bitsof(gridfit::medianinplace(values, scratch)), bitsof(plain));
      }
    }
  }
}

TEST(median, greyvaluesgivetheplainselection) {
  std::mt19937_64 random(11);
  // Spans below and above the counted one, a single level, negative levels, the 32-bit ends.
  const std::int64_t spans[] = {0, 1, 40, 1023, 1024, 5000, 4294967295};
  std::vector<std::int32_t> values;
  std::vector<std::uint32_t> counts;
  for (const std::int64_t span : spans) {
    for (const std::size_t size : sizes) {
      for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("span " + std::to_string(span) + ", " + std::to_string(size) + " values");
        const std::int64_t least = span > INT32_MAX ? INT32_MIN : -20 + trial * 100;
        values.resize(size);
        std::vector<double> asdoubles;
        for (std::int32_t& v : values) {
          v = static_cast<std::int32_t>(
              least + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span + 1)));
          asdoubles.push_back(v);
        }
        const double plain = gridfit::selectmedian(asdoubles);
        EXPECT_EQ(bitsof(gridfit::greymedian(values, counts)), bitsof(plain));
      }
    }
  }
  std::vector<std::int32_t> none;
  EXPECT_EQ(gridfit::greymedian(none, counts), 0);
}

}  // namespace
