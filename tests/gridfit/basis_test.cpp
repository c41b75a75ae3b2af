// The gatherer that keeps its results against the plain gather, to the bit, on many sets of
// steps: tight and loose lattice clusters, clutter, duplicates, steps on the very edge of a
// candidate's reach, candidates of every length, and steps that are not finite.

#include "basis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bitsof(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Steps to the neighbours of a lattice of steps a and b, each moved by `noise`, and `clutter`
// of every `share`-th step anywhere within `span`.
std::vector<point> latticesteps(std::mt19937_64& random, point a, point b, double noise,
                                std::size_t count, std::size_t share, double span) {
  std::normal_distribution<double> moved(0, noise);
  std::uniform_real_distribution<double> anywhere(-span, span);
  const point kinds[] = {a,
                         b,
                         {a.row + b.row, a.column + b.column},
                         {a.row - b.row, a.column - b.column},
                         {2 * a.row, 2 * a.column}};
  std::vector<point> steps;
  for (std::size_t k = 0; k < count; ++k) {
    if (share > 0 && k % share == 0) {
      steps.push_back({anywhere(random), anywhere(random)});
    } else {
      const point p = kinds[random() % 5];
      steps.push_back({p.row + moved(random), p.column + moved(random)});
    }
  }
  return steps;
}

// Candidates as reducedbasis takes them (every stride-th step, then the mean it settles on),
// and around them: points at the reach of a step, a step scaled to put others at its edge.
std::vector<point> candidates(std::mt19937_64& random, const std::vector<point>& steps) {
  std::vector<point> c;
  const std::size_t stride = std::max<std::size_t>(1, steps.size() / 97);
  std::uniform_real_distribution<double> turn(0, 2 * M_PI), scale(0.9, 1.1);
  for (std::size_t k = 0; k < steps.size(); k += stride) {
    const point s = steps[k];
    c.push_back(s);
    c.push_back({s.row * scale(random), s.column * scale(random)});
    // A candidate whose reach passes exactly through another step.
    const point v = steps[(k * 7 + 3) % steps.size()];
    const double angle = turn(random);
    const double l = std::hypot(s.row, s.column);
    if (l > 0) {
      const double r = gridfit::sametolerance * l;
      c.push_back({v.row + r * std::cos(angle), v.column + r * std::sin(angle)});
      // s itself moved so that v lies at the reach along the line between them.
      const double d = std::hypot(v.row - s.row, v.column - s.column);
      if (d > 0) {
        const double f = d / (gridfit::sametolerance * l);
        c.push_back({s.row * f, s.column * f});
      }
    }
  }
  c.push_back({0, 0});
  return c;
}

void expectplain(const std::vector<point>& steps, const std::vector<point>& queries) {
  gridfit::stepgatherer gathering(steps);
  for (std::size_t k = 0; k < queries.size(); ++k) {
    SCOPED_TRACE("candidate " + std::to_string(k));
    const gridfit::sharedstep plain = gridfit::gather(steps, queries[k]);
    const gridfit::sharedstep kept = gathering(queries[k]);
    EXPECT_EQ(kept.support, plain.support);
    EXPECT_EQ(bitsof(kept.step.row), bitsof(plain.step.row));
    EXPECT_EQ(bitsof(kept.step.column), bitsof(plain.step.column));
  }
}

TEST(basis, thekeptgatheringgivestheplainone) {
  std::mt19937_64 random(5);
  struct layout {
    point a, b;
    double noise;
    std::size_t count, share;
    double span;
  };
  const layout layouts[] = {
      {{10, 0.05}, {-0.05, 10}, 0.05, 24576, 0, 0},    // a clean scan
      {{10, 0.05}, {-0.05, 10}, 0.05, 24576, 20, 40},  // with clutter
      {{8, 3}, {-3, 8}, 0.8, 5000, 0, 0},              // loose clusters that meet the reach
      {{25, 0}, {0, 6}, 0.3, 3000, 3, 60},             // periods far apart, much clutter
      {{1, 0}, {0, 1}, 0.15, 2000, 0, 0},              // one-pixel periods
      {{1e4, 1}, {-1, 1e4}, 1e-3, 1000, 50, 1e5},      // huge steps
      {{3, 4}, {3, 4}, 0, 500, 0, 0},                  // every step the same
  };
  for (std::size_t n = 0; n < std::size(layouts); ++n) {
    SCOPED_TRACE("layout " + std::to_string(n));
    const layout& l = layouts[n];
    const std::vector<point> steps =
        latticesteps(random, l.a, l.b, l.noise, l.count, l.share, l.span);
    std::vector<point> queries = candidates(random, steps);
    expectplain(steps, queries);
    // In another order, so that other candidates are the ones kept.
    std::shuffle(queries.begin(), queries.end(), random);
    expectplain(steps, queries);
  }
}

TEST(basis, stepsontheedgeofthereachandnotfinite) {
  // Steps at exactly the reach of 10 (2 along a row, a column and a diagonal) and just inside
  // and outside it; then the same with a step of NaN and of infinity among them, which the
  // plain test alone decides.
  std::vector<point> steps;
  for (const double r : {2.0, std::nextafter(2.0, 0.0), std::nextafter(2.0, 3.0)}) {
    steps.push_back({10 + r, 0});
    steps.push_back({10, r});
    steps.push_back({10 - r / std::sqrt(2.0), -r / std::sqrt(2.0)});
  }
  for (int k = 0; k < 50; ++k) steps.push_back({10 + 0.01 * k, 0.02 * k});
  const std::vector<point> queries = {{10, 0},         {10.001, 0}, {9.999, 0.001}, {10.5, 0},
                                      {10, 0},         {-10, 0},    {0, 10},        {10.2, 0.3},
                                      {10.0000001, 0}, {10, 0}};
  expectplain(steps, queries);
  for (const double odd : {std::nan(""), HUGE_VAL}) {
    std::vector<point> more = steps;
    more.push_back({odd, 0});
    expectplain(more, queries);
    expectplain(steps, {{odd, 0}, {10, 0}, {odd, odd}});
  }
}

}  // namespace
