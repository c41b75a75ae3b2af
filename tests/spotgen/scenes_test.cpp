// What spotgen draws beside a plain lattice: ring spots, 16-bit and saturated scans, turns
// beyond 45 degrees, bent and stretched lattices with their fitted truth, and the clutter a real
// scan holds (specks, blobs, scratches, frame, fiducials, a label), listed in the truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "spotgen.h"
#include "spotgencases.h"

namespace {

using harness::golden;
using spotgencases::refused;
using spotgencases::withpaths;

const char* const plainheader =
    "rowperiod 20.000000\ncolperiod 20.000000\nrowoffset 3.000000\ncoloffset 3.000000\n"
    "rotation 0.000000\n";

golden flat(const char* name, std::vector<std::string> options, int columns, int rows,
            const std::vector<int>& pixels, const std::string& truth) {
  // Flat discs and clutter of 100 over 10, no noise, unless the case says otherwise.
  std::vector<std::string> all = {"--shape", "disc", "--spread",     "0", "--noise", "0",
                                  "--peak",  "100",  "--background", "10"};
  all.insert(all.end(), options.begin(), options.end());
  return spotgencases::generated(name, all, columns, rows, pixels, truth);
}

// The expected pixels come from the documented shapes, worked out by hand.
TEST(spotgenscenes, images) {
  const std::vector<int> blank12x16(12 * 16, 10);
  std::vector<int> dash = blank12x16;
  for (int col = 6; col <= 10; ++col) dash[6 * 12 + col] = 110;  // glyph row 3, 6 px in
  const golden cases[] = {
      flat("a ring spot: bright from half the radius out to the radius",
           {"--width", "7", "--height", "7", "--rowperiod", "20", "--colperiod", "20",
            "--rowoffset", "3", "--coloffset", "3", "--radius", "3", "--shape", "ring"},
           7, 7, {10,  10,  10,  110, 10,  10,  10,   //
                  10,  110, 110, 110, 110, 110, 10,   //
                  10,  110, 10,  10,  10,  110, 10,   //
                  110, 110, 10,  10,  10,  110, 110,  //
                  10,  110, 10,  10,  10,  110, 10,   //
                  10,  110, 110, 110, 110, 110, 10,   //
                  10,  10,  10,  110, 10,  10,  10},
           plainheader),
      flat(
          "a label of one dash, letters 7 pixels high, two pixels in from the margin",
          {"--width", "12", "--height", "16", "--missing", "1", "--label", "-", "--labelsize", "7"},
          12, 16, dash,
          "rowperiod 16.000000\ncolperiod 16.000000\nrowoffset 8.000000\ncoloffset 8.000000\n"
          "rotation 0.000000\nlabel 3.000000 6.000000 7.000000 -\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

// A 16-bit scan: the header's maximum grey, values above 255, and a spot brighter than the
// maximum saturated at it.
TEST(spotgenscenes, sixteenbits) {
  harness::scratch s;
  const harness::outcome o = harness::run(
      "spotgen", withpaths({"--width",     "3",    "--height",     "1",    "--rowperiod", "20",
                            "--colperiod", "20",   "--rowoffset",  "0",    "--coloffset", "1",
                            "--radius",    "1",    "--shape",      "disc", "--spread",    "0",
                            "--noise",     "0",    "--background", "1000", "--peak",      "70000",
                            "--maxgrey",   "65535"}),
      s.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(s.read("image.pgm").value_or(""), "P2\n3 1\n65535\n65535\n65535\n65535\n");
}

// The pixels of a plain PGM image, row after row, and its width.
std::vector<int> readpixels(const std::string& text, int& columns) {
  std::istringstream image(text);
  std::string magic;
  int rows = 0, maxgrey = 0;
  image >> magic >> columns >> rows >> maxgrey;
  std::vector<int> pixels(static_cast<std::size_t>(columns * rows));
  for (int& v : pixels) image >> v;
  return pixels;
}

std::string truthof(const std::vector<std::string>& options) {
  harness::scratch s;
  const harness::outcome o = harness::run("spotgen", withpaths(options), s.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  return s.read("truth.txt").value_or("");
}

// The truth where it is no longer the plain lattice's straight lines.
TEST(spotgenscenes, truths) {
  struct truthcase {
    const char* name;
    std::vector<std::string> options;
    const char* lines;  // the truth after its five named values
  };
  const truthcase cases[] = {
      {"turned by 90 degrees: the spot rows run down the image, their gaps are v lines",
       {"--width", "40", "--height", "30", "--rowperiod", "10", "--colperiod", "8", "--radius", "2",
        "--rotation", "90"},
       "h 0.000000 1.000000 -11.000000 11.000000\nh 0.000000 1.000000 -19.000000 19.000000\n"
       "v 1.000000 0.000000 -14.000000 14.000000\nv 1.000000 0.000000 -24.000000 24.000000\n"},
      {"rows bowed by 2 px: each h gap is the level line through the sagging midpoints, "
       "2 px times the mean of sin(pi c / 100) over the spot columns c = 25 and 75 below",
       {"--width", "101", "--height", "41", "--rowperiod", "10", "--colperiod", "50", "--radius",
        "2", "--rowbow", "2"},
       "h 0.000000 1.000000 -11.414214 11.414214\nh 0.000000 1.000000 -21.414214 21.414214\n"
       "h 0.000000 1.000000 -31.414214 31.414214\nv 1.000000 0.000000 -50.000000 50.000000\n"},
      {"a column period drifting by a half: the column at c moves by c^2 / (2 * 100) / 2",
       {"--width", "100", "--height", "10", "--rowperiod", "10", "--colperiod", "20", "--radius",
        "2", "--coldrift", "0.5", "--coloffset", "0"},
       "v 1.000000 0.000000 -10.500000 10.500000\nv 1.000000 0.000000 -32.500000 32.500000\n"
       "v 1.000000 0.000000 -56.500000 56.500000\nv 1.000000 0.000000 -82.500000 82.500000\n"},
      {"an array of 2 x 3 spots in a larger image, with a frame",
       {"--width",     "100", "--height",   "100", "--rowperiod", "10", "--colperiod", "10",
        "--radius",    "2",   "--spotrows", "2",   "--spotcols",  "3",  "--rowoffset", "40",
        "--coloffset", "40",  "--frame",    "2"},
       "h 0.000000 1.000000 -45.000000 45.000000\nv 1.000000 0.000000 -45.000000 45.000000\n"
       "v 1.000000 0.000000 -55.000000 55.000000\n"
       "frame 5.000000 5.000000 5.000000 94.000000 2.000000\n"
       "frame 94.000000 5.000000 94.000000 94.000000 2.000000\n"
       "frame 5.000000 5.000000 94.000000 5.000000 2.000000\n"
       "frame 5.000000 94.000000 94.000000 94.000000 2.000000\n"},
  };
  for (const truthcase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string truth = truthof(c.options);
    const std::size_t rotation = truth.find("rotation ");
    ASSERT_NE(rotation, std::string::npos);
    EXPECT_EQ(truth.substr(truth.find('\n', rotation) + 1), c.lines);
  }
}

// Each piece of clutter lies where its truth line puts it: the pixel at every speck's,
// blob's and fiducial's centre is brighter than the background, and none of them adds a line.
// Specks take radii from 0.5 to the largest asked for, and a speck of a spot's size is bright
// over its whole disc.
TEST(spotgenscenes, clutterwhereitstruthsays) {
  const struct {
    const char* speckradius;
    double largest;
  } cases[] = {{"1.5", 1.5}, {"6", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speckradius);
    harness::scratch s;
    const harness::outcome o = harness::run(
        "spotgen", withpaths({"--width", "120", "--height",      "90",         "--missing",   "1",
                              "--noise", "0",   "--background",  "10",         "--specks",    "6",
                              "--blobs", "2",   "--scratches",   "2",          "--fiducials", "4",
                              "--seed",  "7",   "--speckradius", c.speckradius}),
        s.dir());
    ASSERT_EQ(o.status, 0) << o.err;
    int columns = 0;
    const std::vector<int> pixels = readpixels(s.read("image.pgm").value_or(""), columns);
    const auto at = [&](double row, double col) {
      const int r = std::clamp(static_cast<int>(row + 0.5), 0, 89);
      return pixels[static_cast<std::size_t>(r * columns +
                                             std::clamp(static_cast<int>(col + 0.5), 0, 119))];
    };
    std::istringstream truth(s.read("truth.txt").value_or(""));
    std::string line;
    int counted[3] = {0, 0, 0}, scratches = 0;
    double largest = 0;
    while (std::getline(truth, line)) {
      std::istringstream words(line);
      std::string name;
      double row = 0, col = 0, radius = 0;
      words >> name >> row >> col >> radius;
      EXPECT_NE(name, "h");
      EXPECT_NE(name, "v");
      scratches += name == "scratch";
      const char* const round[] = {"speck", "blob", "fiducial"};
      for (int k = 0; k < 3; ++k) {
        if (name != round[k]) continue;
        ++counted[k];
        EXPECT_GT(at(row, col), 10) << line;
      }
      if (name != "speck") continue;
      EXPECT_GE(radius, 0.5) << line;
      EXPECT_LE(radius, c.largest) << line;
      largest = std::max(largest, radius);
      if (radius < 1.5) continue;
      for (const double d : {-0.7, 0.7}) {  // within the disc by more than half a diagonal
        EXPECT_GT(at(row + d * (radius - 0.8), col), 10) << line;
        EXPECT_GT(at(row, col + d * (radius - 0.8)), 10) << line;
      }
    }
    EXPECT_GT(largest, c.largest / 2);  // the radii spread over the range asked for
    EXPECT_EQ(counted[0], 6);
    EXPECT_EQ(counted[1], 2);
    EXPECT_EQ(counted[2], 4);
    EXPECT_EQ(scratches, 2);
  }
}

// A lattice that covers the image runs on above and left of its first spot: at 60 degrees every
// corner of the image holds spots.
TEST(spotgenscenes, coveredturns) {
  harness::scratch s;
  const harness::outcome o =
      harness::run("spotgen",
                   withpaths({"--width", "60", "--height", "60", "--rowperiod", "8", "--colperiod",
                              "8", "--radius", "2", "--rotation", "60", "--cover", "1", "--noise",
                              "0", "--spread", "0"}),
                   s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  int columns = 0;
  const std::vector<int> pixels = readpixels(s.read("image.pgm").value_or(""), columns);
  for (int qr = 0; qr < 2; ++qr) {
    for (int qc = 0; qc < 2; ++qc) {
      int brightest = 0;
      for (int r = qr * 30; r < qr * 30 + 20; ++r) {
        for (int c = qc * 30; c < qc * 30 + 20; ++c) {
          brightest = std::max(brightest, pixels[static_cast<std::size_t>(r * columns + c)]);
        }
      }
      EXPECT_GT(brightest, 150) << "corner " << qr << qc;
    }
  }
}

TEST(spotgenscenes, refusedcommandlines) {
  const golden cases[] = {
      refused("a maximum grey of 0", withpaths({"--maxgrey", "0"}),
              "--maxgrey must be a whole number from 1 to 65535: 0"),
      refused("a maximum grey beyond 16 bits", withpaths({"--maxgrey", "65536"}),
              "--maxgrey must be a whole number from 1 to 65535: 65536"),
      refused("cover neither 0 nor 1", withpaths({"--cover", "2"}),
              "--cover must be a whole number from 0 to 1: 2"),
      refused("a negative count of specks", withpaths({"--specks", "-1"}),
              "--specks must be a whole number from 0 to 1000000: -1"),
      refused("specks smaller than the smallest", withpaths({"--speckradius", "0.4"}),
              "--speckradius must lie from 0.5 to 1000000"),
      refused("a drift beyond a half", withpaths({"--rowdrift", "0.6"}),
              "--rowdrift and --coldrift must lie from -0.5 to 0.5"),
      refused("a bow beyond the image", withpaths({"--height", "20", "--rowbow", "21"}),
              "--rowbow must be at most the height, --colbow at most the width"),
      refused("a label with a letter the font lacks", withpaths({"--label", "A%B"}),
              "--label may hold letters, digits, blanks and - . : / only"),
      refused("label letters below 7 pixels", withpaths({"--labelsize", "6"}),
              "--labelsize must be at least 7"),
      refused("a negative frame", withpaths({"--frame", "-1"}),
              "--frame and --framemargin must be at least 0"),
      refused("a second lattice of period below 1", withpaths({"--secondperiod", "0.5"}),
              "--secondperiod must be 0, or at least 1 and the radius"),
      refused("a second lattice from beyond the image", withpaths({"--secondfrom", "512"}),
              "--secondfrom must be at least 0 and less than the width"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

// Every option of the table is in --help and in the manual page.
TEST(spotgenscenes, everyoptiondocumented) {
  harness::scratch s;
  const harness::outcome help = harness::run("spotgen", {"--help"}, s.dir());
  std::ifstream page(std::string(SPOTGRID_SOURCE) + "/docs/man/spotgen.1");
  std::stringstream manual;
  manual << page.rdbuf();
  ASSERT_FALSE(manual.str().empty());
  for (const spotgen::helpline& h : spotgen::optionhelp()) {
    SCOPED_TRACE(h.name);
    EXPECT_NE(help.out.find(std::string("\n  --") + h.name + " "), std::string::npos);
    EXPECT_NE(manual.str().find(std::string("\\-\\-") + h.name + " "), std::string::npos);
  }
}

}  // namespace
