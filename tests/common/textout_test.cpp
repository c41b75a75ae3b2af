/*
 * Checks the number and text output of a textout against fixed strings and against what snprintf
 * gives for the same values. The formatting tests fill a textout over a scratch file, finish it
 * and compare the bytes read back, so they cover the writing as well as the digits. Two random
 * sweeps run from fixed seeds, which makes a failing value come back on the next run. The last
 * tests cover a device that takes no bytes and a path that cannot be opened.
 */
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
  // A file that cannot be read becomes a text no test expects, so it shows as a plain difference.
  return s.read("out").value_or("<missing>");
}

std::string printed(const char* format, double v) {
  // The longest text is the lowest double under %.16f: a sign, 309 digits, the point and 16
  // decimals, 327 characters in all.
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

TEST(textout, literals) {
  EXPECT_EQ(written([](textout& o) {
              o.putg(5.0 / 6.0), o.put(' '), o.putg(1e6), o.put(' '), o.putg(1.0), o.put(' ');
              o.putg(0.0), o.put(' '), o.putg(std::sqrt(41.0)), o.put(' ');
              // The float widens to about 0.10000000149, which six significant digits bring back
              // to 0.1.
              o.putg(static_cast<double>(static_cast<float>(0.1))), o.put(' ');
              o.putf(-0.0, 6), o.put(' '), o.putf(12.5, 6), o.put(' '), o.putf(0.1, 16), o.put(' ');
              o.putint(-2147483648LL), o.put(' '), o.putint(0), o.put(' ');
              // The magnitude of this value does not fit in a signed 64-bit integer, so negating
              // it before taking the digits would overflow.
              o.putint(std::numeric_limits<std::int64_t>::min());
            }),
            "0.833333 1e+06 1 0 6.40312 0.1 -0.000000 12.500000 0.1000000000000000 -2147483648 0 "
            "-9223372036854775808");
}

// The hand-made formats must be printf's, bit pattern by bit pattern.
TEST(textout, matchesprintf) {
  // Several values sit where %g changes shape: 1e-5 takes an exponent and 1e-4 does not, while
  // 999999.5 rounds up to a seventh digit and becomes 1e+06.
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
    // Any 64 bits are taken as a double, which brings in subnormals, huge exponents and NaNs that
    // arithmetic would seldom give.
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    // Multiples of 1/64 from -10000 to just under 21250; they have at most six decimals, so %f
    // shows them exactly.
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

// putf's own rounding of the usual values must be printf's at every count of decimals: values
// of every size it takes, the ties of binary fractions and their neighbours on both sides,
// whole numbers, tiny negatives that round to "-0", and those it leaves to the exact way.
TEST(textout, fixedmatchesprintf) {
  std::vector<double> values = {0.0,   -0.0,       0.5,         1.5,   2.5,    -2.5,
                                0.125, 0.375,      1e-7,        -1e-7, 0x1p40, 0x1p40 - 1,
                                1e12,  123456.789, -0.00049999, 0.0005};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 10000; ++i) {
    // The exponent is drawn evenly from -8 to 13, so small magnitudes come as often as large ones.
    const double v = std::pow(10.0, -8 + 21 * unit(random)) * (random() % 2 == 0 ? 1 : -1);
    values.push_back(v);
    // A tie in binary: a whole number and a half over a power of two, and its neighbours.
    const double tie = (static_cast<double>(random() % 100000) + 0.5) /
                       std::ldexp(1.0, static_cast<int>(random() % 12));
    // With 2 as the whole number and 2 as the divisor this is 1.25, a tie at one decimal that goes
    // to the even 1.2.
    values.push_back(tie);
    // One step below or above, the value is no longer a tie and must round to its own side,
    // however close it is.
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e300));
    values.push_back(static_cast<double>(random() % 100000000) / 1000.0);
  }
  const std::string lines = written([&](textout& o) {
    for (double v : values) {
      for (int decimals = 0; decimals <= 10; ++decimals) o.putf(v, decimals), o.put(' ');
      o.put('\n');
    }
  });
  std::size_t at = 0;
  for (double v : values) {
    std::string expected;
    for (int decimals = 0; decimals <= 10; ++decimals) {
      char text[512];
      std::snprintf(text, sizeof text, "%.*f ", decimals, v);
      expected += text;
    }
    const std::size_t end = lines.find('\n', at);
    // Stops here when a line is missing: npos + 1 wraps to 0 and the search would start over from
    // the first line.
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(lines.substr(at, end - at), expected);
    at = end + 1;
  }
  // Nothing may follow the last value's line.
  EXPECT_EQ(at, lines.size());
}

TEST(textout, reportsafullfile) {
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so the loss has to show by
  // the time finish returns.
  textout out = textout::create("/dev/full");
  ASSERT_TRUE(out.isopen());
  out.put("lost");
  EXPECT_FALSE(out.finish());
  EXPECT_EQ(out.error(), ENOSPC);
}

TEST(textout, cannotopen) {
  harness::scratch s;
  // The folder "missing" was not made in the scratch folder, so the file cannot be created.
  textout out = textout::create(s.path("missing/out").c_str());
  EXPECT_FALSE(out.isopen());
}

}  // namespace
