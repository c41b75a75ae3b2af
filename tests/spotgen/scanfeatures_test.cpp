// What spotgen draws to look like real scans: spots that are not round, spreads of size, a
// background ramp, blur, salt noise, spots cut by the border, and the truth of such grids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "spotgencases.h"

namespace {

using harness::golden;

using spotgencases::refused;
using spotgencases::withpaths;

// Builds the five lines of items that a truth text starts with. The numbers come in as text with
// six decimals because they are compared as the program prints them; rotation is last and may be
// left out for an unturned grid.
std::string header(const char* rowperiod, const char* colperiod, const char* rowoffset,
                   const char* coloffset, const char* rotation = "0.000000") {
  return std::string("rowperiod ") + rowperiod + "\ncolperiod " + colperiod + "\nrowoffset " +
         rowoffset + "\ncoloffset " + coloffset + "\nrotation " + rotation + "\n";
}

golden generated(const char* name, const std::vector<std::string>& options, int columns, int rows,
                 const std::vector<int>& pixels, const std::string& truth) {
  // Discs of one brightness on a flat background, no noise, unless the case says otherwise.
  std::vector<std::string> all = {"--shape", "disc", "--spread",     "0", "--noise", "0",
                                  "--peak",  "100",  "--background", "10"};
  // The case's options must come after the defaults, because the later of two equal options is the
  // one that counts. The falling ramp relies on this: it gives --background 30 after the 10 set
  // here, and its image starts at 30.
  all.insert(all.end(), options.begin(), options.end());
  // The namespace has to be spelled out: the plain name would find this function again, with the
  // same argument types, and call it without end.
  return spotgencases::generated(name, all, columns, rows, pixels, truth);
}

// The expected images come from a model of the documented arithmetic that draws every spot over
// every pixel and blurs with a plain double loop.
TEST(spotgenfeatures, images) {
  // The images drawn with these periods are at most 7 pixels a side, so with spots 20 apart only
  // the first one can reach the image, and each expected picture shows a single shape.
  const std::vector<std::string> lone = {"--rowperiod", "20", "--colperiod", "20"};
  // Takes its argument by value, so the case's list is extended in place and returned. The cases
  // using it leave the periods to lone.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), lone.begin(), lone.end());
    return more;
  };
  // Values between 10 and 110 can be checked by hand. With --coverage 4 a pixel is judged by 4 x 4
  // points: 9 of 16 within the disc give 10 + 100 * 9 / 16 = 66.25, stored as 66, and 4 of 16 give
  // 35. A ramp is shared out over the steps from end to end: the one of 30 towards the top left
  // corner crosses 3 columns and 2 rows, so each step is 30 / 5 = 6, from 10 up to 40. The
  // background is the value at the ramp's starting end, hence 30 falling to 10 for -20.
  const golden cases[] = {
      generated("a spot 0.6 times as high as wide",
                with({"--width", "7", "--height", "5", "--rowoffset", "2", "--coloffset", "3",
                      "--radius", "2.5", "--aspect", "0.6"}),
                7, 5, {10, 10,  10,  10,  10,  10,  10,  //
                       10, 10,  110, 110, 110, 10,  10,  //
                       10, 110, 110, 110, 110, 110, 10,  //
                       10, 10,  110, 110, 110, 10,  10,  //
                       10, 10,  10,  10,  10,  10,  10},
                header("20.000000", "20.000000", "2.000000", "3.000000")),
      // Edge pixels by the share of their points within the disc: half a pixel off, the disc
      // lights the two columns about its centre alike.
      generated("a disc by the share of each pixel it covers",
                with({"--width", "6", "--height", "5", "--rowoffset", "2", "--coloffset", "2.5",
                      "--radius", "1.2", "--coverage", "4"}),
                6, 5, {10, 10, 10,  10,  10, 10,  //
                       10, 10, 66,  66,  10, 10,  //
                       10, 35, 110, 110, 35, 10,  //
                       10, 10, 66,  66,  10, 10,  //
                       10, 10, 10,  10,  10, 10},
                header("20.000000", "20.000000", "2.000000", "2.500000")),
      generated("a ring by the share of each pixel it covers, its hole left out",
                with({"--width", "7", "--height", "7", "--rowoffset", "3", "--coloffset", "3.25",
                      "--radius", "2", "--shape", "ring", "--coverage", "2"}),
                7, 7, {10, 10, 10,  10, 10, 10, 10,  //
                       10, 10, 10,  60, 35, 10, 10,  //
                       10, 10, 110, 60, 85, 60, 10,  //
                       10, 10, 110, 10, 60, 60, 10,  //
                       10, 10, 110, 60, 85, 60, 10,  //
                       10, 10, 10,  60, 35, 10, 10,  //
                       10, 10, 10,  10, 10, 10, 10},
                header("20.000000", "20.000000", "3.000000", "3.250000")),
      generated("a flat spot turns with the grid: its right end moves down",
                with({"--width", "7", "--height", "7", "--rowoffset", "3", "--coloffset", "3",
                      "--radius", "3", "--aspect", "0.5", "--rotation", "30"}),
                7, 7, {10, 10,  10,  10,  10,  10,  10,  //
                       10, 10,  10,  10,  10,  10,  10,  //
                       10, 110, 110, 110, 110, 10,  10,  //
                       10, 110, 110, 110, 110, 110, 10,  //
                       10, 10,  110, 110, 110, 110, 10,  //
                       10, 10,  10,  10,  10,  10,  10,  //
                       10, 10,  10,  10,  10,  10,  10},
                header("20.000000", "20.000000", "3.000000", "3.000000", "30.000000")),
      generated("one lit pixel blurred with a deviation of 1",
                with({"--width", "7", "--height", "5", "--rowoffset", "2", "--coloffset", "2",
                      "--radius", "0.5", "--blur", "1"}),
                7, 5, {10, 11, 12, 11, 10, 10, 10,  //
                       11, 16, 20, 16, 11, 10, 10,  //
                       12, 20, 26, 20, 12, 10, 10,  //
                       11, 16, 20, 16, 11, 10, 10,  //
                       10, 11, 12, 11, 10, 10, 10},
                header("20.000000", "20.000000", "2.000000", "2.000000")),
      generated("blur at a corner repeats the border pixels beyond the image",
                with({"--width", "4", "--height", "3", "--rowoffset", "0", "--coloffset", "0",
                      "--radius", "0.5", "--blur", "0.7"}),
                4, 3,
                {72, 27, 11, 10,  //
                 27, 15, 10, 10,  //
                 11, 10, 10, 10},
                header("20.000000", "20.000000", "0.000000", "0.000000")),
      generated("a ramp downwards from the top row to the bottom row",
                {"--width", "5", "--height", "3", "--radius", "1", "--missing", "1", "--rowperiod",
                 "2", "--colperiod", "2", "--ramp", "40", "--rampangle", "90"},
                5, 3, {10, 10, 10, 10, 10, 30, 30, 30, 30, 30, 50, 50, 50, 50, 50},
                header("2.000000", "2.000000", "1.000000", "1.000000")),
      generated("a ramp rising towards the top left corner",
                {"--width", "4", "--height", "3", "--radius", "1", "--missing", "1", "--rowperiod",
                 "2", "--colperiod", "2", "--ramp", "30", "--rampangle", "225"},
                4, 3, {40, 34, 28, 22, 34, 28, 22, 16, 28, 22, 16, 10},
                header("2.000000", "2.000000", "1.000000", "1.000000")),
      generated(
          "a falling ramp, its angle a whole turn off",
          {"--width", "5", "--height", "1", "--radius", "1", "--missing", "1", "--rowperiod", "1",
           "--colperiod", "2", "--ramp", "-20", "--rampangle", "-720", "--background", "30"},
          5, 1, {30, 25, 20, 15, 10}, header("1.000000", "2.000000", "0.500000", "1.000000")),
      generated("a spot centred above the image shows its lower part",
                {"--width", "5", "--height", "3", "--rowperiod", "7", "--colperiod", "7",
                 "--rowoffset", "-1", "--coloffset", "2", "--radius", "2"},
                5, 3, {10, 110, 110, 110, 10, 10, 10, 110, 10, 10, 10, 10, 10, 10, 10},
                header("7.000000", "7.000000", "-1.000000", "2.000000")),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

// An image as a flat list, row after row: the pixel at row r and column c is at r * columns + c.
// Nothing ties the list's length to columns and rows, so a test has to check the length before it
// indexes.
struct picture {
  int columns = 0, rows = 0;
  std::vector<int> pixels;
};

// Reads a PGM in its plain text form. The magic word and the largest value are read only to get
// past them, and neither is checked.
picture readpicture(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int vmax = 0;
  picture p;
  in >> magic >> p.columns >> p.rows >> vmax;
  // Stops at the end of the text or at the first word that is not a number, so a cut or empty
  // image gives fewer pixels rather than an error.
  for (int v; in >> v;) p.pixels.push_back(v);
  return p;
}

// Runs spotgen and returns the image it wrote.
picture generate(const std::vector<std::string>& options) {
  harness::scratch s;
  const harness::outcome o = harness::run("spotgen", withpaths(options), s.dir());
  // An ASSERT macro cannot be used here, since it returns without a value and this function
  // returns a picture. After a failure the code goes on, and an image that cannot be read comes
  // back without pixels.
  EXPECT_EQ(o.status, 0) << o.err;
  return readpicture(s.read("image.pgm").value_or(""));
}

// Salt sets its share of the pixels to 0 and 255, about half each, and leaves the others alone.
TEST(spotgenfeatures, salt) {
  // With --missing 1 no spot is drawn, so before the salt each pixel has the background's 77. That
  // differs from both 0 and 255, which lets the counts below tell salted pixels from the rest.
  const std::vector<std::string> flat = {"--width",   "100", "--height",     "100", "--noise", "0",
                                         "--missing", "1",   "--background", "77"};
  struct saltcase {
    const char* share;
    // Both ends are allowed. A share of 0.2 makes 2000 pixels likely; if each pixel is drawn
    // independently the standard deviation is 40, so the margin of 200 is wide. Shares 0 and 1
    // leave no room for chance and are exact.
    int least, most;  // extremes expected among the 10000 pixels
  };
  for (const saltcase& c :
       {saltcase{"0", 0, 0}, saltcase{"0.2", 1800, 2200}, saltcase{"1", 10000, 10000}}) {
    SCOPED_TRACE(c.share);
    std::vector<std::string> options = flat;
    options.insert(options.end(), {"--salt", c.share});
    const picture p = generate(options);
    ASSERT_EQ(p.pixels.size(), 10000u);
    int dark = 0, bright = 0, unchanged = 0;
    for (int v : p.pixels) {
      dark += v == 0;
      bright += v == 255;
      unchanged += v == 77;
    }
    // Fails if a pixel has a fourth value, for example when salt is mixed with the background
    // instead of replacing it.
    EXPECT_EQ(dark + bright + unchanged, 10000);
    EXPECT_GE(dark + bright, c.least);
    EXPECT_LE(dark + bright, c.most);
    // The allowed difference grows with the number of salted pixels: 401 for 2000 of them, 2001
    // for 10000. The added 1 keeps the bound above zero when there are none.
    EXPECT_LE(std::abs(dark - bright), (dark + bright) / 5 + 1);
  }
}

// With a size spread the discs differ in area, each within the bounds the spread allows; the
// brightness spread goes by its own name too.
TEST(spotgenfeatures, spreads) {
  // The background is 0 and there is no noise, so a pixel above 0 belongs to a disc. Periods and
  // offsets are not given: the 16 x 16 tiles counted below rest on the program's defaults, and new
  // defaults would need new tiles here.
  const std::vector<std::string> discs = {
      "--width",  "160", "--height", "160", "--shape",      "disc", "--noise", "0",
      "--spread", "0",   "--radius", "4",   "--background", "0",    "--peak",  "100"};
  std::vector<std::string> sized = discs;
  sized.insert(sized.end(), {"--sizespread", "0.5"});
  const picture p = generate(sized);
  // Must stop the test on failure, because the loops below index the pixels up to 160 * 160 - 1
  // without a check.
  ASSERT_EQ(p.pixels.size(), 160u * 160u);
  // Every 16 x 16 tile holds one spot; count its lit pixels.
  std::vector<int> areas;
  for (int tr = 0; tr < 10; ++tr) {
    for (int tc = 0; tc < 10; ++tc) {
      int lit = 0;
      for (int r = tr * 16; r < tr * 16 + 16; ++r) {
        // The largest disc, of radius 6, spans 12 of the tile's 16 pixels about its middle, so no
        // disc spills into the next tile and spoils two counts.
        for (int c = tc * 16; c < tc * 16 + 16; ++c) lit += p.pixels[r * 160 + c] > 0;
      }
      areas.push_back(lit);
    }
  }
  int smallest = areas[0], largest = areas[0];
  for (int a : areas) {
    smallest = std::min(smallest, a);
    largest = std::max(largest, a);
  }
  // Radii from 2 to 6: a disc of radius 2 has 13 pixels, one of radius 6 has 113.
  EXPECT_GE(smallest, 9);
  EXPECT_LE(largest, 113);
  // The bounds above would also hold if all discs were the same size. This asks for a real
  // difference, 40 of the 100 pixels between the areas of 13 and 113.
  EXPECT_GT(largest - smallest, 40);

  std::vector<std::string> spread = discs, bright = discs;
  spread.insert(spread.end(), {"--spread", "0.4"});
  bright.insert(bright.end(), {"--brightspread", "0.4"});
  // Neither run is given a seed, so both use the default one and draw the same random numbers;
  // only then can the images match pixel for pixel.
  EXPECT_EQ(generate(spread).pixels, generate(bright).pixels);
  // Guards the comparison above, which would also pass if both options were ignored.
  EXPECT_NE(generate(spread).pixels, generate(discs).pixels);
}

// The truth lists a gap when the spot rows (columns) on both its sides show a spot whose centre
// lies on the image's pixels, borders included; missing spots do not count.
TEST(spotgenfeatures, truthatborders) {
  struct truthcase {
    const char* name;
    std::vector<std::string> options;
    // Compared as exact text, so the order counts too: h lines before v lines, each family by
    // rising position.
    std::string lines;  // the gap lines after the five items
  };
  const std::vector<std::string> grid = {"--width",     "10", "--height", "10", "--rowperiod", "4",
                                         "--colperiod", "4",  "--radius", "1"};
  // Unlike the helper of the same name in the images test, this puts the shared options first and
  // the case's own after them.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = grid;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // In the first case the spot rows lie at -0.5, 3.5 and 7.5, and the gaps midway at 1.5 and 5.5.
  // Pixels reach from -0.5 to 9.5, so a row at -0.5 still counts. Moved to -0.6 it does not, and
  // only the gap between 3.4 and 7.4 is left, at 5.4. The columns at 1.5, 5.5 and 9.5 give gaps at
  // 3.5 and 7.5, the last column being right on the border.
  const truthcase cases[] = {
      {"spot rows on the top border and half a pixel beyond the bottom",
       with({"--rowoffset", "-0.5", "--coloffset", "1.5"}),
       "h 0.000000 1.000000 -1.500000 1.500000\nh 0.000000 1.000000 -5.500000 5.500000\n"
       "v 1.000000 0.000000 -3.500000 3.500000\nv 1.000000 0.000000 -7.500000 7.500000\n"},
      {"a first spot row just beyond the top border has no gap",
       with({"--rowoffset", "-0.6", "--coloffset", "1.5"}),
       "h 0.000000 1.000000 -5.400000 5.400000\n"
       "v 1.000000 0.000000 -3.500000 3.500000\nv 1.000000 0.000000 -7.500000 7.500000\n"},
      {"a spot column on the right border", with({"--rowoffset", "1", "--coloffset", "1.5"}),
       "h 0.000000 1.000000 -3.000000 3.000000\nh 0.000000 1.000000 -7.000000 7.000000\n"
       "v 1.000000 0.000000 -3.500000 3.500000\nv 1.000000 0.000000 -7.500000 7.500000\n"},
      {"every spot missing", with({"--missing", "1"}), ""},
  };
  for (const truthcase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    const harness::outcome o = harness::run("spotgen", withpaths(c.options), s.dir());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string truth = s.read("truth.txt").value_or("");
    std::string lines;
    std::istringstream in(truth);
    for (std::string line; std::getline(in, line);) {
      // The first letter is enough to pick the gap lines, as the names of the five items start
      // with r or c. An empty line is harmless: index 0 of an empty string reads as the null
      // character.
      if (line[0] == 'h' || line[0] == 'v') lines += line + "\n";
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(spotgenfeatures, refusedvalues) {
  // Values sit at or just past a limit where there is one: 1 for a size spread that must stay
  // below 1, 100.5 for a blur of at most 100. The tall spot fails on the product, 4 * 2.5 = 10
  // against a period of 8. A bad --brightspread is reported under the name --spread, as the two
  // are one setting.
  const golden cases[] = {
      refused("an aspect of 0", withpaths({"--aspect", "0"}),
              "--aspect must be above 0, and times the radius at most the smaller period"),
      refused("a spot taller than the row period",
              withpaths({"--rowperiod", "8", "--radius", "4", "--aspect", "2.5"}),
              "--aspect must be above 0, and times the radius at most the smaller period"),
      refused("a size spread of 1", withpaths({"--sizespread", "1"}),
              "--sizespread must lie from 0 to below 1"),
      refused("a negative size spread", withpaths({"--sizespread", "-0.1"}),
              "--sizespread must lie from 0 to below 1"),
      refused("a negative blur", withpaths({"--blur", "-1"}), "--blur must lie from 0 to 100"),
      refused("a blur beyond 100", withpaths({"--blur", "100.5"}), "--blur must lie from 0 to 100"),
      refused("salt above 1", withpaths({"--salt", "1.01"}), "--salt must lie from 0 to 1"),
      refused("a ramp that is not a number", withpaths({"--ramp", "steep"}),
              "--ramp must be a finite number: steep"),
      refused("a brightness spread above 1", withpaths({"--brightspread", "2"}),
              "--spread must lie from 0 to 1"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

}  // namespace
