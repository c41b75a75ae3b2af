#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "spotgen.h"

namespace {

// The reference outputs of splitmix64 started at 0.
TEST(spotgenkernels, splitmix) {
  EXPECT_EQ(spotgen::splitmix(0, 0), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(spotgen::splitmix(0, 1), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(spotgen::splitmix(0, 2), 0x06C45D188009454Fu);
  EXPECT_EQ(spotgen::uniform(0, 0), 0.8833108082136426);
  EXPECT_EQ(spotgen::uniform(0, 0), static_cast<double>(0xE220A8397B1DCDAFu >> 11) * 0x1p-53);
}

// Distance in units of 2^-52 of `scale`: the kernels must stay within a few of them.
double ulps(long double got, long double want, long double scale) {
  return static_cast<double>(std::fabs(got - want) / (scale * 0x1p-52L));
}

// The kernels against the long-double functions of the C library on many arguments spread over
// their ranges, both ends included.
TEST(spotgenkernels, accuracy) {
  constexpr int steps = 200000;
  double worstexp = 0, worstlog = 0, worstturn = 0, worstnear = 0;
  for (int i = 0; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    const double y = 8 * f;
    const long double e = std::exp(-static_cast<long double>(y));
    worstexp = std::max(worstexp, ulps(spotgen::expminus(y), e, e));

    const double x = i == 0 ? 0x1p-53 : f;
    const long double l = std::log(static_cast<long double>(x));
    worstlog = std::max(worstlog, ulps(spotgen::lognat(x), l, std::max(std::fabs(l), 1e-300L)));

    const double u = f == 1 ? 1 - 0x1p-53 : f;
    const long double angle = 2 * 3.141592653589793238462643383279502884L * u;
    const spotgen::sincos t = spotgen::sincosturn(u);
    worstturn =
        std::max({worstturn, ulps(t.sin, std::sin(angle), 1), ulps(t.cos, std::cos(angle), 1)});

    const double a = (2 * f - 1) * (3.14159265358979323846 / 4);
    const spotgen::sincos n = spotgen::sincosnear(a);
    const long double s = std::sin(static_cast<long double>(a));
    worstnear = std::max({worstnear, ulps(n.sin, s, std::max(std::fabs(s), 1e-300L)),
                          ulps(n.cos, std::cos(static_cast<long double>(a)), 1)});
  }
  EXPECT_LE(worstexp, 2);
  EXPECT_LE(worstlog, 4);
  EXPECT_LE(worstturn, 2);
  EXPECT_LE(worstnear, 2);
}

TEST(spotgenkernels, exactpoints) {
  EXPECT_EQ(spotgen::expminus(0), 1.0);
  EXPECT_EQ(spotgen::lognat(1), 0.0);
  EXPECT_EQ(spotgen::lognat(0.5), -0.69314718055994530942);
  const spotgen::sincos quarter[] = {spotgen::sincosturn(0), spotgen::sincosturn(0.25),
                                     spotgen::sincosturn(0.5), spotgen::sincosturn(0.75)};
  const double sines[] = {0, 1, 0, -1}, cosines[] = {1, 0, -1, 0};
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(quarter[q].sin, sines[q]);
    EXPECT_EQ(quarter[q].cos, cosines[q]);
  }
}

// Spot centres: the offsets and periods before the turn, then the turn about the image centre.
TEST(spotgenkernels, spotcentres) {
  spotgen::params p;
  p.width = 101;
  p.height = 51;
  p.rowoffset = 3;
  p.coloffset = 4.5;
  p.rowperiod = 10;
  p.colperiod = 7.25;
  const point c = spotgen::spotcentre(p, 2, 3);
  EXPECT_EQ(c.row, 23.0);
  EXPECT_EQ(c.column, 26.25);
  p.rotation = 10;
  const point t = spotgen::spotcentre(p, 2, 3);
  // Turned about (25, 50), clockwise on the screen: this point, left of the centre, moves up.
  const double a = 10 * 3.14159265358979323846 / 180;
  EXPECT_NEAR(t.row, 25 + -23.75 * std::sin(a) + -2 * std::cos(a), 1e-12);
  EXPECT_NEAR(t.column, 50 + -23.75 * std::cos(a) - -2 * std::sin(a), 1e-12);
  EXPECT_LT(t.row, 21.0);
}

}  // namespace
