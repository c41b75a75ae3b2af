/*
 * Checks the functions that choose and apply a mask threshold by calling them directly, with no
 * files or program run. Pixels are counted into a histogram of levels in ascending order, from
 * which levels held by a few hot pixels can be dropped; Otsu's threshold is computed from such
 * levels and then applied to pixels in place. Fixed tables cover the edge cases, and seeded random
 * rounds compare the histogram with a std::map and the threshold with a plain long double
 * computation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <vector>

#include "spotmask.h"

namespace spotmask {

// Lets vectors of levels be compared in EXPECT_EQ. It has to stand in the namespace of level,
// where argument-dependent lookup finds it from inside the library templates.
bool operator==(const level& a, const level& b) {
  return a.value == b.value && a.count == b.count;
}

// GoogleTest finds this by the same lookup and prints a level as value:count when an expectation
// fails.
void PrintTo(const level& l, std::ostream* os) {
  *os << l.value << ":" << l.count;
}

}  // namespace spotmask

namespace {

using spotmask::level;

// Draws of 32 bits from a generator whose sequence the language fixes.
struct draws {
  std::mt19937 g;
  explicit draws(unsigned seed) : g(seed) {}
  std::uint32_t operator()() { return static_cast<std::uint32_t>(g()); }
};

// The histogram counts every value at its own level, whether counted in a table (a narrow span
// of values) or by sorting (a wide one).
TEST(spotmask, histogram) {
  const std::vector<std::int32_t> narrow = {3, -2, 300, 3, 0, 3, -2};
  EXPECT_EQ(spotmask::histogram(narrow.data(), narrow.size()),
            (std::vector<level>{{-2, 2}, {0, 1}, {3, 3}, {300, 1}}));
  // The distance from INT32_MIN to INT32_MAX is 2^32 - 1, which a signed 32-bit difference cannot
  // hold.
  const std::vector<std::int32_t> wide = {INT32_MAX, 5, INT32_MIN, 5, INT32_MAX, -1};
  EXPECT_EQ(spotmask::histogram(wide.data(), wide.size()),
            (std::vector<level>{{INT32_MIN, 1}, {-1, 1}, {5, 2}, {INT32_MAX, 2}}));
  EXPECT_TRUE(spotmask::histogram(nullptr, 0).empty());

  // Both ways agree on many images, spans just below and above the table's reach included.
  draws g(11);
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t span = round % 2 ? (1u << 20) + g() % 3 : 1 + g() % 2000;
    std::vector<std::int32_t> pixels(1 + g() % 300);
    const std::int32_t base = static_cast<std::int32_t>(g() % 1000) - 500;
    for (std::int32_t& p : pixels) p = base + static_cast<std::int32_t>(g() % span);
    pixels[0] = base;
    // A std::map iterates in ascending key order and holds each value once, which is the form the
    // histogram must have.
    std::map<std::int32_t, std::uint64_t> counts;
    for (std::int32_t p : pixels) ++counts[p];
    std::vector<level> want;
    for (const auto& [v, n] : counts) want.push_back({v, n});
    EXPECT_EQ(spotmask::histogram(pixels.data(), pixels.size()), want);
  }
}

// Thresholds worked out by hand or with exact fractions.
TEST(spotmask, otsuknownhistograms) {
  // Three levels of 2^29 pixels make 1610612736 pixels, still below 2^31.
  constexpr std::uint64_t c = 1u << 29;
  struct otsucase {
    const char* name;
    std::vector<level> levels;
    std::int32_t threshold;
  };
  // The threshold is one above the last level of the lower class. For 0, 5 and 10 with one pixel
  // each, the split after 0 gives 1 * 2 * 7.5^2 / 9 = 12.5 and the split after 5 gives 2 * 1 *
  // 7.5^2 / 9, the same, so the first wins and 0 + 1 = 1. In the first row of extreme levels the
  // class means lie 2^31 + 2^30 - 0.5 apart for one split and only half a level less for the
  // other, so coarse rounding would lose the choice.
  const otsucase cases[] = {
      {"empty", {}, 0},
      {"one level: nothing is masked", {{7, 5}}, 7},
      {"two levels", {{0, 1}, {10, 1}}, 1},
      {"equal variances of 12.5: the smaller threshold", {{0, 1}, {5, 1}, {10, 1}}, 1},
      {"variances 512, 900 and 578", {{0, 2}, {1, 1}, {9, 1}, {10, 2}}, 2},
      {"negative levels", {{-5, 3}, {-4, 1}, {100, 2}}, -3},
      {"background and spots",
       {{19, 40}, {20, 50}, {21, 80}, {22, 60}, {23, 20}, {120, 1}, {180, 5}, {200, 9}, {210, 7}},
       24},
      {"2^31 - 1 pixels on two levels", {{0, 1u << 30}, {255, (1u << 30) - 1}}, 1},
      {"the extreme levels", {{INT32_MIN, c}, {0, c}, {INT32_MAX, c}}, INT32_MIN + 1},
      {"the extreme levels, the middle one lower", {{INT32_MIN, c}, {-1, c}, {INT32_MAX, c}}, 0},
      {"equal variances at the extreme levels",
       {{INT32_MIN + 1, c}, {0, c}, {INT32_MAX, c}},
       INT32_MIN + 2},
  };
  for (const otsucase& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(spotmask::otsuthreshold(t.levels), t.threshold);
  }
}

// A few pixels far above all the rest leave the histogram; levels reached by more pixels, or not
// far above the others, stay.
TEST(spotmask, withouthotlevels) {
  struct hotcase {
    const char* name;
    std::vector<level> levels, kept;
  };
  const std::vector<level> scan = {{20, 9000}, {30, 900}, {200, 99}};
  // One pixel at 65535 among 10000 leaves, two among 10000 stay, and so does one among 100.
  const hotcase cases[] = {
      {"empty", {}, {}},
      {"no pixel far above", scan, scan},
      {"one hot pixel", {{20, 9000}, {30, 900}, {200, 99}, {65535, 1}}, scan},
      {"a hot pixel just above twice the top level", {{20, 9999}, {201, 1}}, {{20, 9999}}},
      {"twice the top level stays", {{20, 9999}, {40, 1}}, {{20, 9999}, {40, 1}}},
      {"too many bright pixels to be hot",
       {{20, 9000}, {200, 998}, {65535, 2}},
       {{20, 9000}, {200, 998}, {65535, 2}}},
      {"too few pixels for any to be hot", {{20, 99}, {65535, 1}}, {{20, 99}, {65535, 1}}},
      {"the top level below 1", {{-5, 9999}, {1000, 1}}, {{-5, 9999}, {1000, 1}}},
  };
  for (const hotcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spotmask::withouthotlevels(c.levels), c.kept);
  }
}

// Against the textbook computation in long double on random histograms, where the best split
// is clear of the second best by more than rounding can blur.
TEST(spotmask, otsuagainstplainvariance) {
  draws g(5);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::map<std::int32_t, std::uint64_t> counts;
    const int levels = 2 + static_cast<int>(g() % 40);
    const std::uint32_t span = round % 3 == 0 ? 256 : 100000;
    // Repeated draws add to a level already there, so the loop runs until enough distinct levels
    // exist. At most 41 are asked for, well within the smaller span of 256.
    while (static_cast<int>(counts.size()) < levels) {
      counts[static_cast<std::int32_t>(g() % span) - (round % 2 ? 500 : 0)] += 1 + g() % 1000;
    }
    std::vector<level> h;
    for (const auto& [v, n] : counts) h.push_back({v, n});
    long double n = 0, s = 0;
    for (const level& l : h) {
      n += static_cast<long double>(l.count);
      s += static_cast<long double>(l.value) * static_cast<long double>(l.count);
    }
    long double n0 = 0, s0 = 0, best = -1, second = -1;
    std::size_t bestk = 0;
    // Stopping before the last level keeps n1 above zero for the division.
    for (std::size_t k = 0; k + 1 < h.size(); ++k) {
      n0 += static_cast<long double>(h[k].count);
      s0 += static_cast<long double>(h[k].value) * static_cast<long double>(h[k].count);
      const long double n1 = n - n0;
      const long double d = s0 / n0 - (s - s0) / n1;
      // This is the between-class variance times n squared; the factor is the same for every
      // split, so the order of the splits does not change.
      const long double v = n0 * n1 * d * d;
      if (v > best) {
        second = best;
        best = v;
        bestk = k;
      } else if (v > second) {
        second = v;
      }
    }
    // Near ties are skipped because rounding could pick either split. With only two levels, second
    // stays at -1 and the round is compared.
    if (best - second <= best * 1e-15L) continue;
    ++compared;
    EXPECT_EQ(spotmask::otsuthreshold(h), h[bestk].value + 1);
  }
  // Keeps the skip above from quietly emptying the test: more than 2900 of the 3000 rounds must be
  // compared.
  EXPECT_GT(compared, 2900);
}

// A value equal to the threshold stays and lower ones become 0. With a negative threshold, -7
// stays at -7 while -8 becomes 0, which is greater than the threshold.
TEST(spotmask, applythreshold) {
  std::vector<std::int32_t> pixels = {-8, -7, 0, 49, 50, 51, 300};
  spotmask::applythreshold(pixels.data(), pixels.size(), 50);
  EXPECT_EQ(pixels, (std::vector<std::int32_t>{0, 0, 0, 0, 50, 51, 300}));
  pixels = {-8, -7, 0, 3};
  spotmask::applythreshold(pixels.data(), pixels.size(), -7);
  EXPECT_EQ(pixels, (std::vector<std::int32_t>{0, -7, 0, 3}));
}

}  // namespace
