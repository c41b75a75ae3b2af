#include "textout.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Writes through a textout into a file and returns the bytes.
template <typename F>
std::string written(F&& fill) {
  harness::scratch s;
  textout out = textout::create(s.path("out").c_str());
  fill(out);
  EXPECT_TRUE(out.finish());
  return s.read("out").value_or("<missing>");
}

std::string printed(const char* format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

TEST(textout, literals) {
  EXPECT_EQ(written([](textout& o) {
              o.putg(5.0 / 6.0), o.put(' '), o.putg(1e6), o.put(' '), o.putg(1.0), o.put(' ');
              o.putg(0.0), o.put(' '), o.putg(std::sqrt(41.0)), o.put(' ');
              o.putg(static_cast<double>(static_cast<float>(0.1))), o.put(' ');
              o.putf(-0.0, 6), o.put(' '), o.putf(12.5, 6), o.put(' '), o.putf(0.1, 16), o.put(' ');
              o.putint(-2147483648LL), o.put(' '), o.putint(0), o.put(' ');
              o.putint(std::numeric_limits<std::int64_t>::min());
            }),
            "0.833333 1e+06 1 0 6.40312 0.1 -0.000000 12.500000 0.1000000000000000 -2147483648 0 "
            "-9223372036854775808");
}

// The hand-made formats must be printf's, bit pattern by bit pattern.
TEST(textout, matchesprintf) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-5,
                                1e-4,
                                0.0001234565,
                                999999.5,
                                9999995.0,
                                123456789.0,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    values.push_back(static_cast<double>(random() % 2000000) / 64.0 - 10000.0);
    values.push_back(static_cast<double>(static_cast<float>(
        std::ldexp(static_cast<double>(random() % 100000), static_cast<int>(random() % 60) - 40))));
  }
  std::string expected;
  for (double v : values) {
    expected += printed("%g", v) + " " + printed("%f", v) + " " + printed("%.16f", v) + "\n";
  }
  EXPECT_EQ(written([&](textout& o) {
              for (double v : values) {
                o.putg(v), o.put(' '), o.putf(v, 6), o.put(' '), o.putf(v, 16), o.put('\n');
              }
            }),
            expected);
}

TEST(textout, reportsafullfile) {
  textout out = textout::create("/dev/full");
  ASSERT_TRUE(out.isopen());
  out.put("lost");
  EXPECT_FALSE(out.finish());
  EXPECT_EQ(out.error(), ENOSPC);
}

TEST(textout, cannotopen) {
  harness::scratch s;
  textout out = textout::create(s.path("missing/out").c_str());
  EXPECT_FALSE(out.isopen());
}

}  // namespace
