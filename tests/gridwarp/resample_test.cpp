// The resampling kernel and the background level against their plain formulations
// (referenceresample.cpp) on many generated inputs: the same value for every pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gridwarp.h"
#include "referenceresample.h"

namespace {

constexpr std::int32_t int32least = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32most = std::numeric_limits<std::int32_t>::max();

TEST(resample, roundhalfaway) {
  const double halfbelow = std::nextafter(0.5, 0.0);  // 0.49999999999999994
  const double two52 = 4503599627370496.0, two62 = 4611686018427387904.0;
  const std::vector<double> tricky = {0,
                                      -0.0,
                                      1e-300,
                                      -1e-300,
                                      halfbelow,
                                      -halfbelow,
                                      0.5,
                                      -0.5,
                                      1.5,
                                      -1.5,
                                      2.5,
                                      -2.5,
                                      std::nextafter(2.5, 0.0),
                                      std::nextafter(2.5, 3.0),
                                      two52 - 0.5,
                                      -(two52 - 0.5),
                                      two52 - 1.5,
                                      two52,
                                      two52 + 1,
                                      2 * two52 + 2,
                                      two62,
                                      -two62,
                                      2147483647.5,
                                      -2147483648.5,
                                      65535.49999999999,
                                      254.5,
                                      -254.5,
                                      1e15 + 0.5,
                                      0.9999999999999999};
  for (double value : tricky) {
    SCOPED_TRACE(value);
    EXPECT_EQ(gridwarp::roundhalfaway(value), std::lround(value));
  }
  // Every magnitude, and the halves and their neighbours among the values of pixels.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-60, 62), unit(-1, 1);
  std::uniform_int_distribution<std::int32_t> whole(-70000, 70000);
  for (int i = 0; i < 200000; ++i) {
    double value = unit(random) * std::exp2(exponent(random));
    ASSERT_EQ(gridwarp::roundhalfaway(value), std::lround(value)) << value;
    double half = whole(random) + 0.5;
    for (double near : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e9)})
      ASSERT_EQ(gridwarp::roundhalfaway(near), std::lround(near)) << near;
  }
}

// Both ways of finding the level (counting a small range, partitioning a wide one), at the
// range where one gives way to the other and at the ends of the 32-bit values.
TEST(resample, backgroundlevel) {
  struct range {
    std::int32_t least, most;
  };
  const std::vector<range> ranges = {{0, 0},
                                     {0, 1},
                                     {0, 255},
                                     {20, 235},
                                     {0, 65535},
                                     {0, 65536},
                                     {-7, 300},
                                     {-40000, 25535},
                                     {int32least, int32most},
                                     {int32most - 3, int32most},
                                     {int32least, int32least + 2},
                                     {0, 1 << 30}};
  const std::vector<std::size_t> counts = {1, 2, 3, 19, 20, 21, 22, 1000, 100001};
  std::mt19937_64 random(11);
  for (const range& values : ranges) {
    for (std::size_t count : counts) {
      for (int draw = 0; draw < 4; ++draw) {
        SCOPED_TRACE(::testing::Message()
                     << values.least << ".." << values.most << " x " << count << " draw " << draw);
        std::uniform_int_distribution<std::int32_t> pixel(values.least, values.most);
        std::vector<std::int32_t> pixels(count);
        for (std::int32_t& p : pixels) p = pixel(random);
        // Make the whole range appear, so that the wider ranges take the partition.
        pixels[0] = values.least;
        pixels[count - 1] = values.most;
        // Few distinct values: many equal to the one at the rank.
        if (draw == 3)
          for (std::int32_t& p : pixels) p = p % 2 == 0 ? values.least : values.most;
        ASSERT_EQ(gridwarp::backgroundlevel(pixels.data(), count),
                  referencebackgroundlevel(pixels.data(), count));
      }
    }
  }
  EXPECT_EQ(gridwarp::backgroundlevel(nullptr, 0), referencebackgroundlevel(nullptr, 0));
}

struct scanimage {
  std::int32_t rows, columns;
  std::vector<std::int32_t> pixels;
};

void expectsame(const scanimage& scan, const normalframe& frame, std::int32_t background) {
  std::vector<std::int32_t> fast =
      gridwarp::resample(scan.pixels.data(), scan.rows, scan.columns, frame, background);
  std::vector<std::int32_t> plain =
      referenceresample(scan.pixels.data(), scan.rows, scan.columns, frame, background);
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t i = 0; i < fast.size(); ++i)
    ASSERT_EQ(fast[i], plain[i]) << "pixel " << i / static_cast<std::size_t>(frame.columns) << " "
                                 << i % static_cast<std::size_t>(frame.columns);
  // gridwarp writes the scan's maximum grey level before the frame's values: none lies beyond
  // the scan's values and the background.
  std::int32_t least = background, most = background;
  for (const std::int32_t p : scan.pixels) least = std::min(least, p), most = std::max(most, p);
  for (const std::int32_t v : fast) ASSERT_TRUE(v >= least && v <= most) << v;
}

// A frame of rows x columns sampling the scan through `toscan`.
normalframe framefor(const affine& toscan, std::int32_t rows, std::int32_t columns) {
  normalframe frame;
  frame.toscan = toscan;
  frame.rows = rows;
  frame.columns = columns;
  return frame;
}

// Maps of every kind on scans of every shape: turned, scaled, mirrored, frames larger than the
// scan, single rows and columns, 8-bit, 16-bit, wide and negative values.
TEST(resample, randommaps) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  const double pi = std::acos(-1.0);
  const std::vector<std::int32_t> valuemost = {255, 65535, 1 << 30};
  for (int draw = 0; draw < 3000; ++draw) {
    SCOPED_TRACE(draw);
    scanimage scan;
    auto side = [&] {
      double pick = unit(random);
      return pick < 0.15 ? 1 : pick < 0.25 ? 2 : 1 + static_cast<std::int32_t>(unit(random) * 40);
    };
    scan.rows = side(), scan.columns = side();
    std::int32_t most = valuemost[static_cast<std::size_t>(draw) % valuemost.size()];
    std::int32_t least = draw % 7 == 0 ? -most : 0;
    std::uniform_int_distribution<std::int32_t> pixel(least, most);
    scan.pixels.resize(static_cast<std::size_t>(scan.rows) *
                       static_cast<std::size_t>(scan.columns));
    for (std::int32_t& p : scan.pixels) p = pixel(random);

    // Quarter turns and whole scales hit pixel centres and the edges exactly; others anywhere.
    double turn = draw % 4 == 0 ? std::floor(unit(random) * 4) * pi / 2 : unit(random) * 2 * pi;
    double rowscale = draw % 5 == 0 ? 1 : 0.2 + unit(random) * 3;
    double columnscale = draw % 5 == 0 ? 1 : 0.2 + unit(random) * 3;
    double mirror = draw % 3 == 0 ? -1 : 1;
    affine toscan;
    toscan.rowfromrow = rowscale * std::cos(turn);
    toscan.rowfromcolumn = -rowscale * std::sin(turn) * mirror;
    toscan.columnfromrow = columnscale * std::sin(turn);
    toscan.columnfromcolumn = columnscale * std::cos(turn) * mirror;
    toscan.rowshift = (unit(random) - 0.25) * scan.rows;
    toscan.columnshift = (unit(random) - 0.25) * scan.columns;
    if (draw % 6 == 0) toscan.rowshift = std::round(toscan.rowshift * 2) / 2;
    std::int32_t rows = 1 + static_cast<std::int32_t>(unit(random) * 70);
    std::int32_t columns = 1 + static_cast<std::int32_t>(unit(random) * 70);
    expectsame(scan, framefor(toscan, rows, columns), pixel(random));
  }
}

// Halves away from 0, positions just inside and just outside the edge slack, and the frames
// that normalise makes of turned lattices.
TEST(resample, edgesandhalves) {
  scanimage scan{3, 4, {1, 4, -3, 8, 0, 65535, -65535, 7, 2, 2, 5, 9}};
  const double slack = gridwarp::edgeslack;
  const std::vector<double> shifts = {0,
                                      0.5,
                                      -0.5,
                                      1.5,
                                      -slack,
                                      -2 * slack,
                                      slack,
                                      std::nextafter(-slack, 0.0),
                                      std::nextafter(-slack, -1.0)};
  for (double rowshift : shifts) {
    for (double columnshift : shifts) {
      SCOPED_TRACE(::testing::Message() << rowshift << " " << columnshift);
      affine toscan;
      toscan.rowshift = rowshift, toscan.columnshift = columnshift;
      expectsame(scan, framefor(toscan, 4, 5), -1);
      // Mirrored onto the far edges, where the last row and column take weight 1.
      toscan.rowfromrow = toscan.columnfromcolumn = -1;
      toscan.rowshift = 2 - rowshift, toscan.columnshift = 3 - columnshift;
      expectsame(scan, framefor(toscan, 4, 5), -1);
    }
  }

  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::int32_t> pixel(0, 255);
  for (double degrees : {0.0, 7.3, -13.0, 45.0, 90.0, 180.0}) {
    SCOPED_TRACE(degrees);
    const double turn = degrees * std::acos(-1.0) / 180;
    lattice grid;
    grid.rows = 37, grid.columns = 53;
    grid.originrow = 4.25, grid.origincolumn = 5.5;
    grid.rowsteprow = 6 * std::cos(turn), grid.rowstepcolumn = -6 * std::sin(turn);
    grid.columnsteprow = 7 * std::sin(turn), grid.columnstepcolumn = 7 * std::cos(turn);
    grid.spotheight = 2.5, grid.spotwidth = 3;
    normalframe frame;
    ASSERT_TRUE(normalise(grid, frame));
    scanimage turned{grid.rows, grid.columns, {}};
    turned.pixels.resize(static_cast<std::size_t>(grid.rows) *
                         static_cast<std::size_t>(grid.columns));
    for (std::int32_t& p : turned.pixels) p = pixel(random);
    expectsame(turned, frame, 20);
  }
}

}  // namespace
