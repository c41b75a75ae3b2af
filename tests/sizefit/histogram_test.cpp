/*
 * Checks the code that fits a normal distribution cut off at zero to a histogram of sizes and
 * trims outlying bins from both ends. Hand-worked cases fix the statistics, the area measure, the
 * trimming limits and the sorting. Random histograms go through both the real functions and plain
 * versions written here, and the results must agree, doubles to the last bit. The measure writes
 * its statistics into the record it is given, and trimming changes counts and total as well, so
 * each side of such a comparison works on its own copy.
 */
#include "histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using sizefit::area_between_curves;
using sizefit::area_inside_points;
using sizefit::bin;
using sizefit::data;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The shares of the bins are taken of total, so it must equal the sum of the counts. The loop
// relies on a new data starting with total 0.
data histogram(const std::vector<bin>& bins) {
  data d;
  d.bins = bins;
  for (const bin& b : bins) d.total += b.count;
  return d;
}

// Comparing bits lets a NaN match the same NaN and tells -0 from +0, neither of which == does.
std::uint64_t bitsof(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

std::vector<std::int32_t> counts(const data& d) {
  std::vector<std::int32_t> c;
  for (const bin& b : d.bins) c.push_back(b.count);
  return c;
}

// The fit measure step by step as it is defined, erfms2 called afresh for every bin.
double plainarea(data& d) {
  // Must come first, because erfms2 needs the mean and stdev of the present counts. It also runs
  // for a single bin, whose statistics are then left in d although the area is 0.
  sizefit::meanstdev(d);
  const double t = static_cast<double>(d.total);
  double x = d.bins[0].value;
  double e = static_cast<double>(d.bins[0].count) / t;
  double m = sizefit::erfms2(x, d.mean, d.stdev);
  if (d.bins.size() < 2) return 0;
  double sum = 0;
  for (std::size_t i = 1; i < d.bins.size(); ++i) {
    const double nx = d.bins[i].value;
    // A running sum, the share of sizes up to this bin: counts 1, 2, 1 give 0.25, 0.75, 1. A
    // trimmed bin adds nothing to it but still bounds a trapezoid.
    const double ne = static_cast<double>(d.bins[i].count) / t + e;
    const double nm = sizefit::erfms2(nx, d.mean, d.stdev);
    sum += area_inside_points(x, e, m, nx, ne, nm);
    x = nx, e = ne, m = nm;
  }
  return sum;
}

// One trimming pass as it is defined, calling itself while a trim stands.
void plainoptimize(data& d) {
  const double a0 = plainarea(d);
  std::size_t nonempty = 0;
  for (const bin& b : d.bins) nonempty += b.count != 0;
  // Tested only at the start of a pass, so a pass begun with four non-empty bins may trim both
  // ends and leave two.
  if (nonempty <= 3) return;
  auto trial = [&](std::size_t i, double best, bool& stood) {
    const std::int32_t c = d.bins[i].count;
    d.bins[i].count = 0, d.total -= c;
    const double a = plainarea(d);
    // Only a strictly larger area undoes the trim, and then count and total go back together. A
    // tie stands, and so does a NaN, since any > with it is false.
    if (a > best) {
      d.bins[i].count = c, d.total += c;
      return best;
    }
    stood = true;
    return a;
  };
  bool stood = false;
  // Neither search can run off the end: more than three bins are non-empty here, and the first
  // trial clears at most one of them.
  std::size_t high = d.bins.size() - 1;
  while (d.bins[high].count == 0) --high;
  const double best = trial(high, a0, stood);
  std::size_t low = 0;
  while (d.bins[low].count == 0) ++low;
  // The low end is measured against the outcome of the high trial. Its own result is dropped
  // because the next pass measures afresh. Each trim that stands empties one more bin, so the
  // recursion ends.
  trial(low, best, stood);
  if (stood) plainoptimize(d);
}

// Histograms of every shape: narrow and wide, with trimmed bins, outliers, sizes at or below
// zero, and now and then an infinite or not-a-number value.
data randomhistogram(std::mt19937_64& random, std::size_t most) {
  std::vector<bin> bins;
  const std::size_t n = 1 + random() % most;
  double v = static_cast<double>(random() % 200) / 8.0 - 5.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t kind = random() % 100;
    v += kind < 5 ? static_cast<double>(random() % 5000) / 3.0
                  : static_cast<double>(1 + random() % 1000) / 97.0;
    std::int32_t count = static_cast<std::int32_t>(random() % 100 < 10 ? 0 : 1 + random() % 40);
    // Only the last bin may become infinite or NaN: v carries over from bin to bin, so an earlier
    // one would spoil the values after it.
    if (kind < 2 && i + 1 == n) v = random() % 2 == 0 ? inf : nan;
    bins.push_back({v, count});
  }
  if (random() % 4 == 0) bins[0].value = 0.0;
  data d = histogram(bins);
  // With every count 0 the shares would be divided by a total of 0.
  if (d.total == 0) d.bins[0].count = 1, d.total = 1;
  return d;
}

TEST(meanstdev, statisticsandrange) {
  struct row {
    const char* name;
    std::vector<bin> bins;
    double mean, stdev, first, last;
  };
  // The variance divides by total: counts 1, 2, 1 at 1, 2, 3 give 2 / 4 = 0.5. The range starts at
  // the first bin's value even when that bin is trimmed, except that a value of 0 gives way to the
  // next non-empty bin; it ends at the highest non-empty bin.
  const std::vector<row> rows = {
      {"three bins", {{1, 1}, {2, 2}, {3, 1}}, 2, std::sqrt(0.5), 1, 3},
      {"one bin", {{4.5, 3}}, 4.5, 0, 4.5, 4.5},
      {"first bin trimmed",
       {{1, 0}, {2, 2}, {3, 1}, {4, 0}},
       7.0 / 3.0,
       std::sqrt(2.0 / 9.0),
       1,
       3},
      {"first value 0 gives way", {{0, 2}, {2, 1}, {3, 1}}, 1.25, std::sqrt(1.6875), 2, 3},
      {"negative zero gives way too", {{-0.0, 1}, {0.5, 0}, {3, 1}}, 1.5, 1.5, 3, 3},
      {"only the first bin left", {{6, 2}, {7, 0}}, 6, 0, 6, 6},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    data d = histogram(r.bins);
    sizefit::meanstdev(d);
    EXPECT_EQ(d.mean, r.mean);
    EXPECT_EQ(d.stdev, r.stdev);
    EXPECT_EQ(d.first, r.first);
    EXPECT_EQ(d.last, r.last);
  }
}

TEST(distributions, truncatedatzero) {
  // -0.0 compares equal to 0, so both zeros get the density scaled up by the share of the
  // distribution above 0, while values below zero get 0.
  for (double x : {0.0, -0.0, -1e-300, -3.0, -inf}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(sizefit::erfms2(x, 2, 1.5), 0);
    EXPECT_EQ(sizefit::norms2(x, 2, 1.5),
              x == 0 ? sizefit::norms(0, 2, 1.5) / (1 - sizefit::erfms(0, 2, 1.5)) : 0);
  }
  EXPECT_GT(sizefit::norms2(0, 2, 1.5), 0);
  EXPECT_EQ(sizefit::erfms(7, 7, 0.5), 0.5);
  EXPECT_EQ(sizefit::norms(7, 7, 1), 1 / 2.5066282746310002);
  EXPECT_EQ(sizefit::erfms2(1e6, 7, 2), 1);
  EXPECT_TRUE(std::isnan(sizefit::erfms2(7, 7, 0)));  // 0 / 0 inside erf
}

TEST(area_inside_points, netdifferenceofthetrapezoids) {
  EXPECT_EQ(area_inside_points(0, 0, 1, 1, 1, 0), 0);  // crossing segments offset each other
  // The first curve rises from 0 to 1 over a width of 2 while the second stays at 0: a triangle of
  // 2 * 1 / 2 = 1.
  EXPECT_EQ(area_inside_points(0, 0, 0, 2, 1, 0), 1);
  EXPECT_EQ(area_inside_points(1, 0.25, 0.5, 3, 0.75, 0.5), 0);
  EXPECT_EQ(area_inside_points(1, 1, 0, 3, 1, 0), 2);
  std::mt19937_64 random(3);
  for (int i = 0; i < 1000; ++i) {
    auto r = [&] { return static_cast<double>(random() % 10000) / 1000.0; };
    const double x1 = r(), a1 = r(), b1 = r(), x2 = r(), a2 = r(), b2 = r();
    EXPECT_EQ(area_inside_points(x1, a1, b1, x2, a2, b2),
              area_inside_points(x2, a2, b2, x1, a1, b1));
  }
}

TEST(area_between_curves, edgecases) {
  data one = histogram({{3, 5}});
  EXPECT_EQ(area_between_curves(one), 0);
  EXPECT_EQ(one.first, 3);

  // A trimmed bin above the highest non-empty one: the empirical curve stays at 1 while the
  // model's is still below it.
  data three = histogram({{1, 1}, {2, 2}, {3, 1}});
  data four = histogram({{1, 1}, {2, 2}, {3, 1}, {4, 0}});
  const double without = area_between_curves(three);
  const double with = area_between_curves(four);
  EXPECT_GT(with, without);
  // The empty bin changes neither mean 2 nor stdev sqrt(0.5), so the only difference is the
  // trapezoid from 3 to 4. It is the last one added, which is why an exact comparison works.
  EXPECT_EQ(with, without + area_inside_points(3, 1, sizefit::erfms2(3, 2, std::sqrt(0.5)), 4, 1,
                                               sizefit::erfms2(4, 2, std::sqrt(0.5))));
  EXPECT_EQ(four.last, 3);  // the statistics are left in the record
}

// The measure works out the parts of erfms2 that do not depend on the value once per call; it
// must give the bits of the plain definition.
TEST(area_between_curves, equalsplaindefinition) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 3000; ++i) {
    data d = randomhistogram(random, 60);
    data e = d;
    EXPECT_EQ(bitsof(area_between_curves(d)), bitsof(plainarea(e))) << "histogram " << i;
  }
}

TEST(optimize, fifteensizes) {
  // 5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 9, 9, 30
  data d = histogram({{5, 2}, {6, 3}, {7, 4}, {8, 3}, {9, 2}, {30, 1}});

  // The trials, as the passes make them.
  data p = d;
  // The trials are made by hand on the copy p, so that d reaches optimize untouched. Each measure
  // is held against the last one that stood, not against a0 throughout.
  const double a0 = area_between_curves(p);
  p.bins[5].count = 0, p.total -= 1;
  const double a1 = area_between_curves(p);
  EXPECT_LE(a1, a0) << "pass 1: trimming 30 stands";
  p.bins[0].count = 0, p.total -= 2;
  EXPECT_GT(area_between_curves(p), a1) << "pass 1: trimming 5 is undone";
  p.bins[0].count = 2, p.total += 2;
  p.bins[4].count = 0, p.total -= 2;
  const double a3 = area_between_curves(p);
  EXPECT_LE(a3, a1) << "pass 2: trimming 9 stands";
  p.bins[0].count = 0, p.total -= 2;
  EXPECT_LE(area_between_curves(p), a3) << "pass 2: trimming 5 stands";

  const data copy = sizefit::optimize(d);
  EXPECT_EQ(counts(d), (std::vector<std::int32_t>{0, 3, 4, 3, 0, 0}));
  EXPECT_EQ(d.total, 10);
  EXPECT_EQ(counts(copy), counts(d));
  EXPECT_EQ(copy.total, d.total);
  // What remains is 6, 7, 8 with counts 3, 4, 3: the mean is 70 / 10 = 7 and the variance (3 + 3)
  // / 10 = 0.6.
  sizefit::meanstdev(d);
  EXPECT_EQ(d.mean, 7);
  EXPECT_EQ(d.stdev, std::sqrt(0.6));
  EXPECT_EQ(d.first, 5);  // the first bin's value, although that bin is trimmed
  EXPECT_EQ(d.last, 8);
}

TEST(optimize, endsandlimits) {
  struct row {
    const char* name;
    std::vector<bin> bins;
    std::vector<std::int32_t> counts;
  };
  const std::vector<row> rows = {
      {"three distinct sizes with an outlier", {{1, 5}, {2, 5}, {100, 1}}, {5, 5, 1}},
      {"three non-empty bins among trimmed ones",
       {{1, 0}, {2, 5}, {3, 5}, {100, 1}, {200, 0}},
       {0, 5, 5, 1, 0}},
      {"one bin", {{4, 9}}, {9}},
      {"both ends of four in one pass", {{10, 1}, {11, 6}, {12, 2}, {20, 1}}, {0, 6, 2, 0}},
      // An infinite size makes every measure not a number, which lets each trim stand.
      {"measures not a number", {{1, 1}, {2, 1}, {3, 1}, {inf, 1}}, {0, 1, 1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    data d = histogram(r.bins);
    sizefit::optimize(d);
    EXPECT_EQ(counts(d), r.counts);
  }
}

// The loop with the measure carried from pass to pass must trim exactly as the passes calling
// themselves do, and leave the statistics of the final histogram.
TEST(optimize, equalsplaindefinition) {
  std::mt19937_64 random(17);
  for (int i = 0; i < 1500; ++i) {
    SCOPED_TRACE("histogram " + std::to_string(i));
    data d = randomhistogram(random, i < 1400 ? 40 : 400);
    data e = d;
    const data copy = sizefit::optimize(d);
    plainoptimize(e);
    // When its last trial was undone, plainoptimize leaves the statistics of that trial in e, so
    // they are worked out again for the final counts.
    sizefit::meanstdev(e);
    EXPECT_EQ(counts(d), counts(e));
    EXPECT_EQ(d.total, e.total);
    EXPECT_EQ(counts(copy), counts(e));
    // The cast gives both pointers one type; without it the braced list mixes data* and const
    // data* and does not compile.
    for (const data* r : {static_cast<const data*>(&d), &copy}) {
      EXPECT_EQ(bitsof(r->mean), bitsof(e.mean));
      EXPECT_EQ(bitsof(r->stdev), bitsof(e.stdev));
      EXPECT_EQ(bitsof(r->first), bitsof(e.first));
      EXPECT_EQ(bitsof(r->last), bitsof(e.last));
    }
  }
}

TEST(buildhistogram, runsofequalvalues) {
  std::vector<double> sizes = {7, 5, 6, -0.0, 7, 0.0, 5, 7, -nan, inf, nan, nan, -inf};
  // Sorting puts equal sizes side by side and fixes where the odd values go: negative NaN, -inf,
  // -0, +0, the finite sizes, inf, then positive NaN. As -0 comes before +0, their common bin
  // carries the negative sign.
  sizefit::sortsizes(sizes);
  const data d = sizefit::buildhistogram(sizes);
  ASSERT_EQ(d.bins.size(), 9u);
  EXPECT_TRUE(std::isnan(d.bins[0].value) && std::signbit(d.bins[0].value));
  EXPECT_EQ(d.bins[1].value, -inf);
  EXPECT_TRUE(d.bins[2].value == 0 && std::signbit(d.bins[2].value));  // -0 and +0 share it
  EXPECT_EQ(d.bins[2].count, 2);
  EXPECT_EQ(d.bins[3].value, 5);
  EXPECT_EQ(d.bins[3].count, 2);
  EXPECT_EQ(d.bins[5].value, 7);
  EXPECT_EQ(d.bins[5].count, 3);
  EXPECT_EQ(d.bins[6].value, inf);
  EXPECT_TRUE(std::isnan(d.bins[7].value) && std::isnan(d.bins[8].value));  // NaN equals nothing
  EXPECT_EQ(d.total, 13);
}

// The radix sort of large inputs must give the order of a comparison sort on the same keys.
TEST(sortsizes, radixequalscomparisonsort) {
  std::mt19937_64 random(23);
  for (std::size_t n :
       {std::size_t{4095}, std::size_t{4096}, std::size_t{5000}, std::size_t{70000}}) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE("n " + std::to_string(n) + " kind " + std::to_string(kind));
      std::vector<double> sizes(n);
      for (double& s : sizes) {
        if (kind == 0) {
          std::uint64_t bits = random();
          std::memcpy(&s, &bits, sizeof s);
        } else if (kind == 1) {
          // Hundredths up to 1428.57, so large inputs can hold repeated values.
          s = std::round(static_cast<double>(random() % 1000000) / 7.0) / 100.0;
        } else {
          const double odd[] = {0.0, -0.0, nan, -nan, inf, -inf, 1e-310, -1e-310, 3.5, 3.5};
          s = odd[random() % 10];
        }
      }
      std::vector<std::uint64_t> expected;
      for (double s : sizes) expected.push_back(bitsof(s));
      // Turns the bits into an unsigned number that sorts like the double. Negative values have
      // all bits flipped, so a larger magnitude comes earlier; the others get the top bit set and
      // so come after them. -0 becomes 0x7fff... and +0 0x8000..., next to each other. Different
      // bits never share a key, so the unstable std::sort still has one possible result.
      auto key = [](std::uint64_t u) { return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63); };
      std::sort(expected.begin(), expected.end(),
                [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
      sizefit::sortsizes(sizes);
      std::vector<std::uint64_t> got;
      for (double s : sizes) got.push_back(bitsof(s));
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
