// The local background of spotmask: the windowed opening against a plain one on many images,
// and the options --invert, --background and --threshold through the real program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "maskcases.h"
#include "run.h"
#include "spotmask.h"

namespace {

// The opening by its definition: the smallest value of every square cut off at the border, then
// the largest of those over every square.
std::vector<std::int32_t> plainopening(const std::vector<std::int32_t>& image, int rows,
                                       int columns, int radius) {
  auto filter = [&](const std::vector<std::int32_t>& in, bool smallest) {
    std::vector<std::int32_t> out(in.size());
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        std::int32_t best = in[static_cast<std::size_t>(r * columns + c)];
        for (int rr = std::max(0, r - radius); rr <= std::min(rows - 1, r + radius); ++rr) {
          for (int cc = std::max(0, c - radius); cc <= std::min(columns - 1, c + radius); ++cc) {
            const std::int32_t v = in[static_cast<std::size_t>(rr * columns + cc)];
            best = smallest ? std::min(best, v) : std::max(best, v);
          }
        }
        out[static_cast<std::size_t>(r * columns + c)] = best;
      }
    }
    return out;
  };
  return filter(filter(image, true), false);
}

TEST(spotmaskbackground, openingmatchesplain) {
  std::mt19937 random(7);
  const std::int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, -1};
  for (int trial = 0; trial < 400; ++trial) {
    const int rows = 1 + static_cast<int>(random() % 13),
              columns = 1 + static_cast<int>(random() % 13);
    const int radius = 1 + static_cast<int>(random() % 8);
    std::vector<std::int32_t> image(static_cast<std::size_t>(rows * columns));
    for (std::int32_t& v : image) {
      v = random() % 10 == 0 ? extremes[random() % 4] : static_cast<std::int32_t>(random() % 256);
    }
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) + " radius " +
                 std::to_string(radius));
    EXPECT_EQ(spotmask::opening(image.data(), rows, columns, radius),
              plainopening(image, rows, columns, radius));
  }
  const std::vector<std::int32_t> line = {5, 1, 9};
  EXPECT_EQ(spotmask::opening(line.data(), 1, 3, INT32_MAX), (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_TRUE(spotmask::opening(nullptr, 0, 0, 3).empty());
}

TEST(spotmaskbackground, extremes) {
  std::vector<std::int32_t> values = {INT32_MIN, -5, 0, 300, INT32_MAX};
  spotmask::invert(values.data(), values.size(), 255);
  EXPECT_EQ(values, (std::vector<std::int32_t>{INT32_MAX, 260, 255, -45, INT32_MIN + 256}));
  // A peak far above a floor far below: the difference is clamped.
  std::vector<std::int32_t> peak = {INT32_MIN, INT32_MAX, INT32_MIN};
  spotmask::subtractbackground(peak.data(), 1, 3, 1);
  EXPECT_EQ(peak, (std::vector<std::int32_t>{0, INT32_MAX, 0}));
}

using harness::golden;

using maskcases::imageline;
using maskcases::masked;

TEST(spotmaskbackground, options) {
  // A spot of 2 x 2 pixels on a ramp rising to the right; a window of 3 x 3 never fits inside
  // the spot, so the opening stays below it. The expected values come from the plain opening.
  const std::string ramp = "P2 6 3 255 10 20 30 40 50 60 10 20 90 95 50 60 10 20 90 95 50 60";
  const golden cases[] = {
      masked("the background subtracted: the spot stands alone", {"--background", "1"}, ramp,
             imageline(3, 6) + "spotmask: threshold 11\n",
             harness::writtenpgm(6, 3, {0, 0, 0, 0, 0, 0, 0, 0, 40, 45, 0, 0, 0, 0, 40, 45, 0, 0})),
      masked("the global threshold on the same image keeps the bright end of the ramp", {}, ramp,
             imageline(3, 6) + "spotmask: threshold 41\n",
             harness::writtenpgm(6, 3,
                                 {0, 0, 0, 0, 50, 60, 0, 0, 90, 95, 50, 60, 0, 0, 90, 95, 50, 60})),
      masked("a given threshold applies to the subtracted values",
             {"--threshold", "42", "--background", "1"}, ramp,
             imageline(3, 6) + "spotmask: threshold 42\n",
             harness::writtenpgm(6, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 45, 0, 0, 0, 0, 0, 45, 0, 0})),
      masked("dark spots inverted against the maximum grey level", {"--invert"},
             "P2 3 2 100 90 10 90 95 15 88", imageline(2, 3, 100) + "spotmask: threshold 13\n",
             harness::writtenpgm(3, 2, {0, 90, 0, 0, 85, 0})),
      masked("invert comes before the background", {"--background", "1", "--invert"},
             "P2 3 1 100 90 10 95", imageline(1, 3, 100) + "spotmask: threshold 1\n",
             harness::writtenpgm(3, 1, {0, 80, 0})),
      masked("a radius beyond the image", {"--background", "2147483647"}, "P2 2 1 9 3 7",
             imageline(1, 2, 9) + "spotmask: threshold 1\n", harness::writtenpgm(2, 1, {0, 4})),
      masked("an empty image", {"--background", "3", "--invert"}, "P2 0 0 255",
             imageline(0, 0) + "spotmask: threshold 0\n", "P2\n0 0\n255\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotmask", c);
}

TEST(spotmaskbackground, refused) {
  struct refusal {
    std::vector<std::string> args;
    std::string err;
  };
  const refusal cases[] = {
      {{"--background"}, "spotmask: --background needs a value\n"},
      {{"--background", "0", "in.pgm", "out.pgm"},
       "spotmask: --background must be a whole number from 1 to 2147483647: 0\n"},
      {{"--background", "2.5", "in.pgm", "out.pgm"},
       "spotmask: --background must be a whole number from 1 to 2147483647: 2.5\n"},
      {{"--invert", "yes", "in.pgm", "out.pgm"},
       "spotmask: usage: spotmask [--threshold T] [--invert] [--background RADIUS] [--channel C] "
       "[--binary] [--name NAME] INPUT OUTPUT\n"},
  };
  for (const refusal& c : cases) {
    harness::expectgolden(
        "spotmask",
        {c.err, c.args, {{"in.pgm", "P2 1 1 9 4"}}, "", 1, "", c.err, {{"out.pgm", std::nullopt}}});
  }
}

// The spots of the usual size that spotbox finds in a masked scan, counted.
int spotsfound(const harness::scratch& s, const std::vector<std::string>& maskoptions) {
  std::vector<std::string> args = maskoptions;
  args.insert(args.end(), {"scan.pgm", "masked.pgm"});
  EXPECT_EQ(harness::run("spotmask", args, s.dir()).status, 0);
  EXPECT_EQ(harness::run("spotbox", {"masked.pgm", "boxes.pgm", "groups.txt"}, s.dir()).status, 0);
  std::istringstream groups(s.read("groups.txt").value_or(""));
  int lines = 0;
  for (std::string line; std::getline(groups, line);) ++lines;
  return lines;
}

// A ramp three times the spots' contrast: the global threshold merges the dim spots on the bright
// side with the background and drops those on the dark side; the local background keeps nearly
// all 64.
TEST(spotmaskbackground, rampedscan) {
  harness::scratch s;
  ASSERT_EQ(harness::run("spotgen",
                         {"--width", "128", "--height", "128", "--peak", "40", "--ramp", "120",
                          "--noise", "2", "--spread", "0.1", "scan.pgm", "truth.txt"},
                         s.dir())
                .status,
            0);
  EXPECT_LE(spotsfound(s, {}), 16);
  const int found = spotsfound(s, {"--background", "8"});
  EXPECT_GE(found, 62);
  EXPECT_LE(found, 64);
}

}  // namespace
