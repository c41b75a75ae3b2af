/*
 * Checks the latticeplot program from outside, through tables of runs, and its argument parsing
 * and termination test from inside, through direct calls. The tables pass through expectruns to
 * the harness, which runs each row in a fresh directory. A run's six arguments settle a first
 * position, a spacing and a last position for the vertical and for the horizontal segments.
 * integerargument and realargument read such arguments, and ends tells whether a walk over the
 * positions finishes. The expected status is 1 for a wrong number of arguments, 2 for a spacing
 * that cannot advance and 3 for a failed write.
 */
#include "latticeplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "run.h"

namespace {

using latticeplot::family;

constexpr float inf = std::numeric_limits<float>::infinity();
// A NaN compares equal to nothing, itself included, so results that should be NaN are tested with
// std::isnan.
constexpr float notanumber = std::numeric_limits<float>::quiet_NaN();

// expectgolden traces the row's name and uses EXPECT checks, so one failing row is identified and
// the rows after it still run.
void expectruns(const std::vector<harness::golden>& cases) {
  for (const harness::golden& c : cases) harness::expectgolden("latticeplot", c);
}

// The error-stream report of a run that is not refused.
std::string report(const std::string& minx, const std::string& miny, const std::string& maxx,
                   const std::string& maxy, const std::string& stopx, const std::string& stopy) {
  // The values are passed as text, so the number of decimals and even the sign of -nan must match
  // what the program prints. A run refused for its spacing prints a single message in place of
  // this report.
  return "minx = " + minx + "\nminy = " + miny + "\nmaxx = " + maxx + "\nmaxy = " + maxy +
         "\nstopped at " + stopx + "\nstopped at " + stopy + "\n";
}

// With periods 10, offsets 3 and limits 50, both families start at 10 / 2 + 3 = 8 and step by 10
// to 48, the last position not above 50. The vertical segments come first, and each segment spans
// the other family's first to last position.
const std::string grid50 =
    "line 8.000000,8.000000 8.000000,48.000000\n"
    "line 18.000000,8.000000 18.000000,48.000000\n"
    "line 28.000000,8.000000 28.000000,48.000000\n"
    "line 38.000000,8.000000 38.000000,48.000000\n"
    "line 48.000000,8.000000 48.000000,48.000000\n"
    "line 8.000000,8.000000 48.000000,8.000000\n"
    "line 8.000000,18.000000 48.000000,18.000000\n"
    "line 8.000000,28.000000 48.000000,28.000000\n"
    "line 8.000000,38.000000 48.000000,38.000000\n"
    "line 8.000000,48.000000 48.000000,48.000000\n";
// The walk stops at 48 + 10 = 58, the first position without a segment.
const std::string report50 =
    report("8.000000", "8.000000", "48.000000", "48.000000", "58.000000", "58.000000");

// In the row with periods 10 and 20, x starts at 20 / 2 = 10 and steps by 10, while y starts at 10
// / 2 = 5 and steps by 20; equal periods could not show such a pairing. With limits of 3 the last
// position falls one step below the first, 5 - 10 = -5, so the walk stops at 5 with nothing
// written.
TEST(latticeplot, workedexamples) {
  const std::vector<harness::golden> cases = {
      harness::row("equal periods")
          .args({"10", "3", "10", "3", "50", "50"})
          .out(grid50)
          .err(report50),
      harness::row("a limit on a series member keeps it")
          .args({"10", "3", "10", "3", "48", "48"})
          .out(grid50)
          .err(report50),
      harness::row("unequal periods pair each spacing with the other half period")
          .args({"10", "0", "20", "0", "100", "60"})
          .out("line 10.000000,5.000000 10.000000,45.000000\n"
               "line 20.000000,5.000000 20.000000,45.000000\n"
               "line 30.000000,5.000000 30.000000,45.000000\n"
               "line 40.000000,5.000000 40.000000,45.000000\n"
               "line 50.000000,5.000000 50.000000,45.000000\n"
               "line 60.000000,5.000000 60.000000,45.000000\n"
               "line 70.000000,5.000000 70.000000,45.000000\n"
               "line 80.000000,5.000000 80.000000,45.000000\n"
               "line 90.000000,5.000000 90.000000,45.000000\n"
               "line 100.000000,5.000000 100.000000,45.000000\n"
               "line 10.000000,5.000000 100.000000,5.000000\n"
               "line 10.000000,25.000000 100.000000,25.000000\n"
               "line 10.000000,45.000000 100.000000,45.000000\n")
          .err(report("10.000000", "5.000000", "100.000000", "45.000000", "110.000000",
                      "65.000000")),
      harness::row("limits below the first positions give no segments")
          .args({"10", "0", "10", "0", "3", "3"})
          .err(report("5.000000", "5.000000", "-5.000000", "-5.000000", "5.000000", "5.000000")),
      // 2.25 has the nearest integer 2, like the last position 1.95, so it still gets a segment.
      harness::row("a spacing below a pixel ends on the nearest integer of the last position")
          .args({"0.3", "0", "0.3", "0", "2", "2"})
          .out("line 0.150000,0.150000 0.150000,1.950000\n"
               "line 0.450000,0.150000 0.450000,1.950000\n"
               "line 0.750000,0.150000 0.750000,1.950000\n"
               "line 1.050000,0.150000 1.050000,1.950000\n"
               "line 1.350000,0.150000 1.350000,1.950000\n"
               "line 1.650000,0.150000 1.650000,1.950000\n"
               "line 1.950000,0.150000 1.950000,1.950000\n"
               "line 2.250000,0.150000 2.250000,1.950000\n"
               "line 0.150000,0.150000 1.950000,0.150000\n"
               "line 0.150000,0.450000 1.950000,0.450000\n"
               "line 0.150000,0.750000 1.950000,0.750000\n"
               "line 0.150000,1.050000 1.950000,1.050000\n"
               "line 0.150000,1.350000 1.950000,1.350000\n"
               "line 0.150000,1.650000 1.950000,1.650000\n"
               "line 0.150000,1.950000 1.950000,1.950000\n"
               "line 0.150000,2.250000 1.950000,2.250000\n")
          .err(report("0.150000", "0.150000", "1.950000", "1.950000", "2.550000", "2.550000")),
  };
  expectruns(cases);
}

// The row of odd texts reads as 16, 3, 20, -2, 40 and 0, so x starts at 20 / 2 - 2 = 8 and y at 16
// / 2 + 3 = 11. The last y not above 0 is 11 - 20 = -9: no horizontal segment is written, yet the
// vertical ones still run from 11 to -9.
TEST(latticeplot, arguments) {
  const std::vector<harness::golden> cases = {
      harness::row("no arguments").status(1),
      harness::row("five arguments").args({"10", "3", "10", "3", "50"}).status(1),
      harness::row("seven arguments").args({"10", "3", "10", "3", "50", "50", "50"}).status(1),
      // strtof would give 16.0000019 for the first argument and so miny 11.000001; integers stop
      // at the first non-digit and text is 0.
      harness::row("reals go through double precision, integers stop at a non-digit")
          .args({"16.000000953674317", " 3.9", "2e1", "-2x", "40", "abc"})
          .out("line 8.000000,11.000000 8.000000,-9.000000\n"
               "line 24.000000,11.000000 24.000000,-9.000000\n"
               "line 40.000000,11.000000 40.000000,-9.000000\n")
          .err(report("8.000000", "11.000000", "40.000000", "-9.000000", "56.000000", "11.000000")),
      // Wrapping round would turn -4294967286 into 10 and give horizontal segments.
      harness::row("integers beyond 32 bits take the nearest 32-bit value")
          .args({"10", "0", "10", "0", "-99999999999", "-4294967286"})
          .err(report("5.000000", "5.000000", "-2147483648.000000", "-2147483648.000000",
                      "5.000000", "5.000000")),
      // 0 and text give a spacing of 0: the last positions are not numbers and nothing loops.
      harness::row("a spacing of 0 gives no segments")
          .args({"abc", "0", "0", "0", "100", "30"})
          .err(report("0.000000", "0.000000", "-nan", "-nan", "0.000000", "0.000000")),
  };
  expectruns(cases);
}

// A refused row names no output, so standard output must stay empty: a family that could advance
// may not be written before the other one is refused. The message gives the last position, not the
// limit argument: from 5 by -10 with limit 100, floor(95 / -10) is -10, and 5 + 10 * 10 = 105.
TEST(latticeplot, spacingsthatcannotadvance) {
  // In the row with 0.001, neighbouring floats lie about 0.00195 apart just below 32768 and 0.0039
  // apart from there on. The step is more than half the first gap but less than half the second,
  // so it rounds away at 32768.
  const std::vector<harness::golden> cases = {
      harness::row("a negative spacing moves away from its limit")
          .args({"-1", "0", "10", "0", "100", "50"})
          .status(2)
          .err("latticeplot: spacing -1 cannot advance the vertical segments to 100.000000\n"),
      harness::row("the horizontal family is checked as well")
          .args({"10", "0", "-10", "0", "100", "100"})
          .status(2)
          .err("latticeplot: spacing -10 cannot advance the horizontal segments to 105.000000\n"),
      harness::row("a spacing too small to change the first position")
          .args({"1e-9", "0", "10", "0", "100", "100"})
          .status(2)
          .err("latticeplot: spacing 1e-09 cannot advance the vertical segments to 100.000000\n"),
      // 0.001 still moves 32000 by one unit in the last place, but no longer moves 32768.
      harness::row("a spacing that stops changing the position on the way")
          .args({"0.001", "0", "0", "32000", "40000", "0"})
          .status(2)
          .err("latticeplot: spacing 0.001 cannot advance the vertical segments to 40000.000000\n"),
      harness::row("a negative spacing with no segment to write is not refused")
          .args({"-1", "0", "10", "0", "-100", "50"})
          .out("line 5.000000,-0.500000 -100.000000,-0.500000\n"
               "line 5.000000,9.500000 -100.000000,9.500000\n"
               "line 5.000000,19.500000 -100.000000,19.500000\n"
               "line 5.000000,29.500000 -100.000000,29.500000\n"
               "line 5.000000,39.500000 -100.000000,39.500000\n"
               "line 5.000000,49.500000 -100.000000,49.500000\n")
          .err(
              report("5.000000", "-0.500000", "-100.000000", "49.500000", "5.000000", "59.500000")),
  };
  expectruns(cases);
}

// Writes to /dev/full fail with ENOSPC. The full report must still stand on the error stream,
// ahead of the message about the failed write.
TEST(latticeplot, fulloutput) {
  harness::scratch s;
  // o.out is left unchecked because run returns it empty when the output has a path of its own.
  const harness::outcome o = harness::run("latticeplot", {"10", "3", "10", "3", "50", "50"},
                                          s.dir(), "", {"", "/dev/full"});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, report50 + "latticeplot: cannot write standard output: No space left on device\n");
}

// Only decimal digits count, so 0x10 stops at the x and gives 0, and 1e3 gives 1. 4294967306 is
// 2^32 + 10: wrapping round would give 10, where the nearest 32-bit value is expected.
TEST(latticeplot, integerargument) {
  // The least value is spelled -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12.7", 12},
      {" \t-5", -5},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"0x10", 0},
      {"1e3", 1},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"4294967306", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-99999999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(latticeplot::integerargument(c.text), c.value);
  }
}

TEST(latticeplot, realargument) {
  // Double rounding: the text lies a hair above the midpoint of 16 and the next float, the
  // nearest double is that midpoint, and narrowing it rounds to even.
  EXPECT_EQ(latticeplot::realargument("16.000000953674317"), 16.0f);
  // strtof rounds the same text only once and gives the next float up, which proves that this text
  // tells the two routes apart.
  EXPECT_EQ(std::strtof("16.000000953674317", nullptr), 16.0000019f);
  EXPECT_EQ(latticeplot::realargument(" 2.5x"), 2.5f);
  EXPECT_EQ(latticeplot::realargument("0x1p-2"), 0.25f);
  EXPECT_EQ(latticeplot::realargument("abc"), 0.0f);
  // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so narrowing it gives
  // infinity.
  EXPECT_EQ(latticeplot::realargument("1e39"), inf);
  EXPECT_EQ(latticeplot::realargument("-1e-50"), 0.0f);
  // -0.0f == 0.0f holds, so the equality above cannot see the sign that has to survive the
  // underflow.
  EXPECT_TRUE(std::signbit(latticeplot::realargument("-1e-50")));
  EXPECT_TRUE(std::isnan(latticeplot::realargument("nan")));
}

// Each family lists its first position, spacing and last position, and ends must say whether
// repeated float addition gets past the last. A walk with nothing to write ends whatever its
// spacing. A NaN makes the comparison with the last position false, so it ends the walk too, while
// a spacing of 0 from 5 to 5 would stay on 5 for ever.
TEST(latticeplot, ends) {
  // An infinite last position is not reached by steps of 1: the position climbs to 16777216, where
  // adding 1 rounds back. In the row that stalls on the last position, 16777218 goes to 16777220
  // and stays there, level with the last but not past it. 1.0000001f is just over half the gap of
  // 2 between floats here, so each step rounds up and the walk ends.
  const struct {
    const char* name;
    family f;
    bool ends;
  } cases[] = {
      {"positive spacing", {8, 10, 48}, true},
      {"nothing to write", {5, 10, -5}, true},
      {"nothing to write, negative spacing", {5, -1, -100}, true},
      {"nothing to write, zero spacing", {5, 0, -100}, true},
      {"negative spacing", {5, -1, 105}, false},
      {"zero spacing", {5, 0, 5}, false},
      {"negative zero spacing", {5, -0.0f, 5}, false},
      {"last position not a number", {5, 0, notanumber}, true},
      {"first position not a number", {notanumber, 1, 5}, true},
      {"spacing not a number", {5, notanumber, 100}, true},
      {"infinite spacing", {5, inf, 100}, true},
      {"infinite last position", {5, 1, inf}, false},
      {"infinite first position", {-inf, 1, 5}, false},
      // 16777216 + 1 lies halfway to 16777218 and rounds back to the even 16777216.
      {"half a unit in the last place, even position", {16777216, 1, 16777300}, false},
      // 16777218 + 1 rounds up to the even 16777220, which then stays.
      {"half a unit in the last place, odd position", {16777218, 1, 16777218}, true},
      {"half a unit, stalls on the last position", {16777218, 1, 16777220}, false},
      {"just over half a unit", {16777216, 1.0000001f, 16777300}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(latticeplot::ends(c.f), c.ends);
  }
}

}  // namespace
