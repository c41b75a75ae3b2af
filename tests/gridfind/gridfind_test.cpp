// The whole chain on generated spot arrays with known grids: every gap line between two rows or
// two columns of spots must be found by exactly one line of grid.txt, within one pixel over the
// whole image, and every line found must lie within one pixel of a true gap.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gridfile.h"
#include "run.h"

namespace {

// The row of an h line at column t, or the column of a v line at row t.
double at(const gridline& l, double t) {
  return l.family == linefamily::horizontal ? -(l.x * t + l.r) / l.y : -(l.y * t + l.r) / l.x;
}

// How far apart two lines of a family lie at worst across an image `extent` pixels wide (for h
// lines) or high (for v lines): both are straight, so at one of its ends.
double apart(const gridline& a, const gridline& b, double extent) {
  return std::max(std::fabs(at(a, 0) - at(b, 0)), std::fabs(at(a, extent - 1) - at(b, extent - 1)));
}

bool onpath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

struct gridcase {
  const char* name;
  int width, height;
  std::vector<std::string> spots;  // spotgen options
  std::string hint;                // gridfind -p, or nothing
};

TEST(gridfind, findseverygapline) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  // Image sizes are whole numbers of periods, so that no row or column of spots is cut by the
  // border: a cut spot is no square box, and the gap beside it has spots on one side only.
  const gridcase cases[] = {
      {"12 x 12", 504, 504, {"--rowperiod", "12", "--colperiod", "12", "--missing", "0.05"}, ""},
      {"16 x 16, noisy", 512, 512,
       {"--rowperiod", "16", "--colperiod", "16", "--noise", "10", "--missing", "0.1"}, ""},
      {"10 x 14", 504, 500,
       {"--rowperiod", "10", "--colperiod", "14", "--radius", "2.5", "--missing", "0.05"}, ""},
      {"13.5 x 17.25", 552, 540,
       {"--rowperiod", "13.5", "--colperiod", "17.25", "--radius", "3.5", "--noise", "8",
        "--missing", "0.1"},
       ""},
      {"8 x 8", 512, 512, {"--rowperiod", "8", "--colperiod", "8", "--radius", "2"}, ""},
      {"20 x 19, noisy", 494, 500,
       {"--rowperiod", "20", "--colperiod", "19", "--radius", "5", "--noise", "8", "--missing",
        "0.1"},
       ""},
      {"15 x 11 discs", 506, 510,
       {"--rowperiod", "15", "--colperiod", "11", "--shape", "disc", "--radius", "3"}, ""},
      {"30 x 30 with a hint", 510, 510,
       {"--rowperiod", "30", "--colperiod", "30", "--radius", "7", "--noise", "8", "--missing",
        "0.1"},
       "30.3"},
      {"24 x 32 with two hints", 512, 504, {"--rowperiod", "24", "--colperiod", "32", "--radius", "6"},
       "23.6,32.4"},
      {"38.5 x 38.5 with a hint", 539, 539,
       {"--rowperiod", "38.5", "--colperiod", "38.5", "--radius", "8"}, "38.2"},
      {"21.5 x 40 with two hints", 520, 516,
       {"--rowperiod", "21.5", "--colperiod", "40", "--radius", "5", "--noise", "6"}, "21.9,39.6"},
  };
  double worst = 0;
  for (const gridcase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    std::vector<std::string> args = {"--width", std::to_string(c.width), "--height",
                                     std::to_string(c.height)};
    args.insert(args.end(), c.spots.begin(), c.spots.end());
    args.insert(args.end(), {"image.pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
    std::vector<std::string> find;
    if (!c.hint.empty()) find = {"-p", c.hint};
    find.insert(find.end(), {"image.pgm", "out"});
    const harness::outcome o = harness::run("gridfind", find, s.dir());
    ASSERT_EQ(o.status, 0) << o.err;

    // The truth file starts with named values; grid.txt holds grid lines only.
    const std::vector<gridline> truth =
        readgrid(s.read("truth.txt").value_or(""), gridothers::skipped).lines;
    const gridread found = readgrid(s.read("out/grid.txt").value_or(""), gridothers::malformed);
    ASSERT_EQ(found.problem, "");
    ASSERT_FALSE(truth.empty());
    for (const gridline& t : truth) {
      const double extent = t.family == linefamily::horizontal ? c.width : c.height;
      int matches = 0;
      for (const gridline& f : found.lines) {
        if (f.family != t.family || apart(t, f, extent) > 1) continue;
        ++matches;
        worst = std::max(worst, apart(t, f, extent));
      }
      EXPECT_EQ(matches, 1) << familyletter(t.family) << " gap at " << at(t, (extent - 1) / 2);
    }
    for (const gridline& f : found.lines) {
      const double extent = f.family == linefamily::horizontal ? c.width : c.height;
      double nearest = INFINITY;
      for (const gridline& t : truth) {
        if (t.family == f.family) nearest = std::min(nearest, apart(t, f, extent));
      }
      EXPECT_LE(nearest, 1) << familyletter(f.family) << " line at " << at(f, (extent - 1) / 2);
    }
  }
  std::cout << "largest distance of a found line from its gap: " << worst << " pixels\n";
}

// A run that cannot go on says why, in one line or with the message of the program that failed.
TEST(gridfind, failures) {
  const std::string usage = "usage: gridfind [-p PERIOD[,COLUMNPERIOD]] [IMAGE [OUTDIR]]\n";
  const harness::golden cases[] = {
      harness::row("three arguments").args({"a", "b", "c"}).status(1).err(usage),
      harness::row("a hint that is no number")
          .args({"-p", "12,x", "image.pgm"})
          .given("image.pgm", "P2 1 1 255 0")
          .status(1)
          .err("gridfind: a period hint is a number of at least 1, or two separated by a comma: "
               "12,x\n"),
      harness::row("a hint below 1")
          .args({"-p", "0", "image.pgm"})
          .given("image.pgm", "P2 1 1 255 0")
          .status(1)
          .err("gridfind: a period hint is a number of at least 1, or two separated by a comma: "
               "0\n"),
      harness::row("a hint with two points")
          .args({"-p", "1.2.3", "image.pgm"})
          .given("image.pgm", "P2 1 1 255 0")
          .status(1)
          .err("gridfind: a period hint is a number of at least 1, or two separated by a comma: "
               "1.2.3\n"),
      harness::row("a missing image")
          .args({"missing.pgm", "out"})
          .status(1)
          .err("gridfind: cannot read missing.pgm\n"),
      harness::row("an image that is no plain PGM")
          .args({"image.pgm", "out"})
          .given("image.pgm", "GIF89a")
          .status(1)
          .err("gridfind: spotmask: setting the background to 0\n"
               "gridfind: spotmask failed with status 2\n"
               "  spotmask: image.pgm is not a readable plain PGM (P2) image\n")
          .nofile("out/masked.pgm"),
      harness::row("an image without spots")
          .args({"image.pgm", "out"})
          .given("image.pgm", "P2 2 2 255 0 0 0 0")
          .status(1)
          .err("gridfind: spotmask: setting the background to 0\n"
               "  Image is 2x2 with max graylevel 255\n"
               "  spotmask: threshold 0\n"
               "gridfind: spotbox: finding the spots\n"
               "gridfind: no spot found in image.pgm\n")
          .file("out/groups-all.txt", ""),
  };
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  for (const harness::golden& c : cases) harness::expectgolden("gridfind", c);
}

}  // namespace
