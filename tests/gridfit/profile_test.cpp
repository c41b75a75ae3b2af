// The fit of a spot's profile: a disc's or a gaussian's sums, integrated over each pixel here
// independently of the fit, on a level, at sub-pixel places across a pixel; and the sums it
// refuses.

#include "profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gridfit::profilefit;
using gridfit::profileshape;

// The sum of a pixel-wide column of a disc of radius `radius` about 0 over [from, to], by the
// midpoint rule on fine steps: a disc's profile is twice its half-chord at each place.
double discsum(double radius, double from, double to) {
  constexpr int steps = 20000;
  double sum = 0;
  for (int k = 0; k < steps; ++k) {
    const double x = from + (to - from) * (k + 0.5) / steps;
    if (std::fabs(x) < radius) sum += 2 * std::sqrt(radius * radius - x * x);
  }
  return sum * (to - from) / steps;
}

// The same for a gaussian of deviation `deviation` and volume 1.
double gausssum(double deviation, double from, double to) {
  return (std::erf(to / (deviation * std::sqrt(2.0))) -
          std::erf(from / (deviation * std::sqrt(2.0)))) /
         2;
}

TEST(fitprofile, findsthecentreatanyphase) {
  struct shapecase {
    profileshape shape;
    double size, start;  // the true size and the one the fit starts from
  };
  const shapecase cases[] = {{profileshape::disc, 1.5, 2},
                             {profileshape::disc, 2.76, 2.2},
                             {profileshape::disc, 3.85, 4.5},
                             {profileshape::gauss, 0.75, 1},
                             {profileshape::gauss, 1.4, 1.1}};
  constexpr double volume = 500, base = 7;
  constexpr std::int32_t first = 10;
  for (const shapecase& c : cases) {
    SCOPED_TRACE(c.size);
    const std::int32_t reach = static_cast<std::int32_t>(std::ceil(2.5 * c.size)) + 2;
    for (const double phase : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}) {
      SCOPED_TRACE(phase);
      const double centre = first + reach + phase;
      std::vector<double> values;
      for (std::int32_t k = 0; k <= 2 * reach; ++k) {
        const double from = first + k - 0.5 - centre, to = from + 1;
        const double unit = c.shape == profileshape::disc
                                ? discsum(c.size, from, to) / (M_PI * c.size * c.size)
                                : gausssum(c.size, from, to);
        values.push_back(base + volume * unit);
      }
      gridfit::profilework work;
      profilefit fit;
      // Started a quarter of a pixel off, as a window's centre may be.
      ASSERT_TRUE(gridfit::fitprofile(values, first, c.shape, centre - 0.25, c.start, work, fit));
      EXPECT_NEAR(fit.centre, centre, 1e-4);
      EXPECT_NEAR(fit.size, c.size, 1e-3);
      EXPECT_NEAR(fit.volume, volume, 0.05);
      EXPECT_NEAR(fit.base, base, 0.01);
      EXPECT_LT(fit.residual, 1e-3);
    }
  }
}

TEST(fitprofile, refusessumsthatholdnospot) {
  struct refusal {
    const char* name;
    std::vector<double> values;
  };
  const refusal refusals[] = {
      {"too few sums", {0, 5, 0}},
      {"a dip below the level", {9, 9, 8, 2, 8, 9, 9}},
      {"all level", {4, 4, 4, 4, 4, 4}},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    for (const profileshape shape : {profileshape::disc, profileshape::gauss}) {
      gridfit::profilework work;
      profilefit fit;
      EXPECT_FALSE(gridfit::fitprofile(r.values, 0, shape, 3, 1.5, work, fit));
    }
  }
}

}  // namespace
