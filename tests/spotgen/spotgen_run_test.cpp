/*
 * Runs spotgen with known options and checks the image it draws, the truth it writes, and its exit
 * status and error text. Tables of golden cases go through harness::expectgolden, while the tests
 * for wide rows, seeds and accepted command lines call harness::run and read the files back from a
 * scratch folder themselves. Paths are relative to that folder, and withpaths supplies image.pgm
 * and truth.txt where a case does not need paths of its own. Expected pixels and truth lines
 * depend on the program's defaults wherever a case leaves an option out, so changing a default
 * changes results here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"
#include "spotgencases.h"

namespace {

using harness::golden;

using spotgencases::generated;
using spotgencases::refused;
using spotgencases::withpaths;

// The expected images were worked out apart from the program, by a model of the documented
// arithmetic that draws every spot over every pixel.
TEST(spotgen, images) {
  // A truth line "h a b c m" or "v a b c m" holds a * col + b * row + c = 0, and m is where it
  // crosses the image's middle column (h) or middle row (v). In the case turned by -8 degrees a is
  // tan 8 = 0.140541 and the middle column is (15 - 1) / 2 = 7, so the first h line has m =
  // 5.473958 - 7 * 0.140541 = 4.490172. A gap needs spots centred inside the image on both sides:
  // in the first case column 12 still brightens pixel 11 with its disc, but only the gap between
  // columns 2 and 7, at 4.5, is listed.
  const golden cases[] = {
      generated("discs without noise or spread: plus shapes on whole-pixel centres",
                {"--width",     "12", "--height", "8",   "--rowperiod",  "4",    "--colperiod", "5",
                 "--coloffset", "2",  "--radius", "1",   "--shape",      "disc", "--spread",    "0",
                 "--noise",     "0",  "--peak",   "100", "--background", "10"},
                12, 8, {10, 10,  10,  10,  10, 10, 10,  10,  10,  10, 10, 10,   //
                        10, 10,  110, 10,  10, 10, 10,  110, 10,  10, 10, 10,   //
                        10, 110, 110, 110, 10, 10, 110, 110, 110, 10, 10, 110,  //
                        10, 10,  110, 10,  10, 10, 10,  110, 10,  10, 10, 10,   //
                        10, 10,  10,  10,  10, 10, 10,  10,  10,  10, 10, 10,   //
                        10, 10,  110, 10,  10, 10, 10,  110, 10,  10, 10, 10,   //
                        10, 110, 110, 110, 10, 10, 110, 110, 110, 10, 10, 110,  //
                        10, 10,  110, 10,  10, 10, 10,  110, 10,  10, 10, 10},
                "rowperiod 4.000000\ncolperiod 5.000000\nrowoffset 2.000000\n"
                "coloffset 2.000000\nrotation 0.000000\n"
                "h 0.000000 1.000000 -4.000000 4.000000\n"
                "v 1.000000 0.000000 -4.500000 4.500000\n"),
      generated("one gauss spot between two pixel columns, its peak drawn with spread 0.5",
                {"--width",     "9", "--height",    "7",   "--rowperiod", "7",   "--colperiod", "9",
                 "--rowoffset", "3", "--coloffset", "4.5", "--spread",    "0.5", "--noise",     "0",
                 "--radius",    "2", "--peak",      "150", "--seed",      "3"},
                9, 7, {20, 20, 20, 20, 21,  21,  20, 20, 20,  //
                       20, 20, 21, 26, 36,  36,  26, 21, 20,  //
                       20, 20, 23, 46, 89,  89,  46, 23, 20,  //
                       20, 20, 26, 62, 135, 135, 62, 26, 20,  //
                       20, 20, 23, 46, 89,  89,  46, 23, 20,  //
                       20, 20, 21, 26, 36,  36,  26, 21, 20,  //
                       20, 20, 20, 20, 21,  21,  20, 20, 20},
                "rowperiod 7.000000\ncolperiod 9.000000\nrowoffset 3.000000\n"
                "coloffset 4.500000\nrotation 0.000000\n"),
      generated("the default noise, spread and seed; offsets default to half the periods",
                {"--width", "10", "--height", "6", "--rowperiod", "6", "--colperiod", "5",
                 "--radius", "2"},
                10, 6, {14, 24, 29,  25,  22, 31, 13, 23,  21,  24,  //
                        26, 27, 47,  49,  29, 37, 27, 43,  35,  21,  //
                        20, 68, 127, 136, 52, 35, 46, 108, 108, 51,  //
                        32, 79, 201, 199, 85, 43, 69, 167, 170, 87,  //
                        20, 56, 125, 129, 55, 32, 56, 108, 116, 49,  //
                        21, 26, 40,  48,  30, 21, 22, 44,  36,  23},
                "rowperiod 6.000000\ncolperiod 5.000000\nrowoffset 3.000000\n"
                "coloffset 2.500000\nrotation 0.000000\n"
                "v 1.000000 0.000000 -5.000000 5.000000\n"),
      generated(
          "a grid turned by -8 degrees with a quarter of its spots missing; spot row 2 "
          "crosses the middle column below the last row, but its spot at the right edge is "
          "inside, so it has its gap below row 1",
          {"--width",   "15",   "--height",   "12", "--rowperiod", "4.5", "--colperiod", "5.5",
           "--radius",  "1.5",  "--rotation", "-8", "--noise",     "0",   "--spread",    "0",
           "--missing", "0.25", "--seed",     "9"},
          15, 12, {20, 20, 20,  20,  20,  20, 20, 20, 20,  20,  20,  20, 20, 20,  20,   //
                   20, 22, 28,  26,  21,  20, 20, 20, 20,  20,  20,  20, 20, 20,  20,   //
                   21, 41, 112, 89,  29,  20, 20, 20, 20,  20,  20,  20, 20, 20,  20,   //
                   22, 60, 198, 154, 37,  20, 20, 20, 20,  20,  20,  20, 20, 20,  20,   //
                   20, 33, 78,  64,  26,  20, 20, 20, 20,  20,  20,  20, 21, 26,  31,   //
                   20, 21, 24,  24,  21,  20, 20, 24, 40,  37,  22,  20, 25, 79,  131,  //
                   20, 21, 38,  62,  36,  21, 21, 46, 150, 131, 36,  21, 29, 120, 209,  //
                   20, 26, 99,  201, 90,  25, 21, 49, 165, 144, 38,  20, 23, 49,  74,   //
                   20, 24, 79,  154, 72,  23, 20, 25, 48,  44,  23,  20, 20, 22,  24,   //
                   20, 21, 27,  37,  27,  20, 20, 20, 23,  26,  22,  20, 20, 27,  60,   //
                   20, 20, 21,  29,  30,  22, 20, 22, 50,  99,  55,  23, 21, 47,  173,  //
                   20, 20, 32,  105, 120, 40, 21, 25, 97,  220, 108, 27, 21, 37,  119},
          "rowperiod 4.500000\ncolperiod 5.500000\nrowoffset 2.250000\n"
          "coloffset 2.750000\nrotation -8.000000\n"
          "h 0.140541 1.000000 -5.473958 4.490172\n"
          "h 0.140541 1.000000 -10.018182 9.034397\n"
          "v 1.000000 -0.140541 -4.712284 5.485259\n"
          "v 1.000000 -0.140541 -10.266336 11.039310\n"),
      generated("every spot missing leaves the background and the noise, and no gap line",
                {"--width", "4", "--height", "2", "--rowperiod", "2", "--colperiod", "2",
                 "--radius", "1", "--missing", "1", "--noise", "0", "--background", "7.5"},
                4, 2, {8, 8, 8, 8, 8, 8, 8, 8},
                "rowperiod 2.000000\ncolperiod 2.000000\nrowoffset 1.000000\n"
                "coloffset 1.000000\nrotation 0.000000\n"),
      generated(
          "values are clamped to 0 and 255; -0 is written as 0",
          {"--width",     "3",  "--height",    "1", "--rowperiod", "1",   "--colperiod",  "4",
           "--rowoffset", "-0", "--coloffset", "0", "--radius",    "1",   "--shape",      "disc",
           "--spread",    "0",  "--noise",     "0", "--peak",      "900", "--background", "-40"},
          3, 1, {255, 255, 0},
          "rowperiod 1.000000\ncolperiod 4.000000\nrowoffset 0.000000\n"
          "coloffset 0.000000\nrotation 0.000000\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

// A row longer than the output buffer holds at once. The files are compared without printing
// them, which would take long for files this size.
TEST(spotgen, widerows) {
  // At 255 plus a separator each pixel takes four bytes, so the single image row comes to about
  // 1.2 million bytes.
  constexpr int width = 300000;
  harness::scratch s;
  const harness::outcome o =
      harness::run("spotgen",
                   withpaths({"--width", std::to_string(width), "--height", "1", "--rowperiod", "1",
                              "--colperiod", "1", "--radius", "1", "--shape", "disc", "--spread",
                              "0", "--noise", "0"}),
                   s.dir());
  // Stops at nothing on failure: the files are still compared below, so a bad status and bad
  // contents show up in the same run.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // Pixel c is reached by the discs of spot columns c - 1 and c, except the first. The last spot
  // column is centred on the right border, half seen, so it has its gap.
  std::vector<int> pixels(width, 255);
  // Spot column c is centred at c + 0.5 and reaches pixels c and c + 1 with radius 1. Pixel 0 lies
  // under one disc only, since the lattice starts at spot column 0: background 20 plus peak 200
  // gives 220. Each later pixel lies under two, and 20 + 200 + 200 = 420 is clamped to 255.
  pixels[0] = 220;
  std::string truth =
      "rowperiod 1.000000\ncolperiod 1.000000\nrowoffset 0.500000\ncoloffset 0.500000\n"
      "rotation 0.000000\n";
  // Gap j lies midway between spot columns j - 1 and j, at ((j - 0.5) + (j + 0.5)) / 2 = j. The
  // last column is centred at 299999.5, exactly on the border, so j runs up to width - 1 and gives
  // 299999 lines. There is no h line, because the second spot row, at 1.5, lies below the one
  // pixel row.
  for (int j = 1; j < width; ++j) {
    truth +=
        "v 1.000000 0.000000 -" + std::to_string(j) + ".000000 " + std::to_string(j) + ".000000\n";
  }
  // The result of read is compared directly, without value_or, so a file that was not written
  // makes the comparison false and fails the test.
  EXPECT_TRUE(s.read("image.pgm") == harness::writtenpgm(width, 1, pixels));
  EXPECT_TRUE(s.read("truth.txt") == truth);
}

// The same options give the same bytes; the seed, and only the seed, changes the draws.
TEST(spotgen, seeds) {
  // One folder serves all the runs, so each run writes over the image of the run before it.
  harness::scratch s;
  // Returns the image text by value, so that an earlier result survives the next run. The status
  // check matters here: after a failed run the file could still be the previous run's image, and
  // two equal texts would then prove nothing.
  auto image = [&](const std::vector<std::string>& options) {
    harness::outcome o = harness::run("spotgen", withpaths(options), s.dir());
    EXPECT_EQ(o.status, 0);
    return s.read("image.pgm").value_or("");
  };
  // Gives no --seed, so these runs use the default one. Noise and spread keep their defaults too,
  // and --missing 0.3 adds random draws that decide which spots are left out.
  const std::vector<std::string> base = {"--width",   "64",  "--height",   "48",
                                         "--missing", "0.3", "--rotation", "3"};
  std::vector<std::string> seed2 = base;
  seed2.insert(seed2.end(), {"--seed", "2"});
  std::vector<std::string> seed1 = base;
  seed1.insert(seed1.end(), {"--seed", "1"});
  const std::string first = image(base);
  // A repeat with identical arguments must not depend on the time or on any state left by the run
  // before.
  EXPECT_EQ(image(base), first);
  // Naming seed 1 must give the same image as naming none, which pins the default seed to 1.
  // Changing that default would silently change the images of everyone who leaves the option out.
  EXPECT_EQ(image(seed1), first);
  EXPECT_NE(image(seed2), first);
}

// Each case breaks one rule and pins the exact message for it. Messages about the form of a number
// or a whole number's range end with the value as typed, which is why the one for an empty value
// ends in a blank. Range messages for real numbers state only the limits.
TEST(spotgen, refusedcommandlines) {
  // Shared by the cases with a wrong number of paths: none, one and three all get this same text.
  const std::string usage =
      "expected IMAGE and TRUTH (usage: spotgen [--name value]... IMAGE TRUTH)";
  // Many values sit right at a limit. 1000000 x 2148 is 2148000000 pixels, too many although each
  // side is allowed alone. Offsets have open bounds, so -16, minus the default row period, and 20
  // for a width of 20 are both refused. A row period of 1200 moves the default offset to 600, past
  // the default height, so an option nobody gave is the one named. The last seed is 2^64, one more
  // than fits.
  const golden cases[] = {
      refused("no arguments", {}, usage),
      refused("one path", {"image.pgm"}, usage),
      refused("three paths", {"image.pgm", "truth.txt", "more"}, usage),
      refused("an option without its value", {"image.pgm", "truth.txt", "--width"},
              "--width needs a value"),
      refused("an unknown option", {"--colour", "red", "image.pgm", "truth.txt"},
              "unknown option --colour"),
      refused("an option in capitals", withpaths({"--WIDTH", "10"}), "unknown option --WIDTH"),
      refused("a width of 0", withpaths({"--width", "0"}),
              "--width must be a whole number from 1 to 1000000: 0"),
      refused("a real width", withpaths({"--width", "1.5"}),
              "--width must be a whole number from 1 to 1000000: 1.5"),
      refused("a width in exponent notation", withpaths({"--width", "1e3"}),
              "--width must be a whole number from 1 to 1000000: 1e3"),
      refused("a negative height", withpaths({"--height", "-3"}),
              "--height must be a whole number from 1 to 1000000: -3"),
      refused("a height beyond the limit", withpaths({"--height", "1000001"}),
              "--height must be a whole number from 1 to 1000000: 1000001"),
      refused("too many pixels", withpaths({"--width", "1000000", "--height", "2148"}),
              "the image must have fewer than 2147483647 pixels"),
      refused("a text for a number", withpaths({"--peak", "abc"}),
              "--peak must be a finite number: abc"),
      refused("trailing text after a number", withpaths({"--peak", "12abc"}),
              "--peak must be a finite number: 12abc"),
      refused("an empty number", withpaths({"--background", ""}),
              "--background must be a finite number: "),
      refused("a number after blanks", withpaths({"--background", " 5"}),
              "--background must be a finite number:  5"),
      refused("an overflowing number", withpaths({"--noise", "1e999"}),
              "--noise must be a finite number: 1e999"),
      refused("not a number", withpaths({"--rowperiod", "nan"}),
              "--rowperiod must be a finite number: nan"),
      refused("a row period below 1", withpaths({"--rowperiod", "0.5"}),
              "--rowperiod must be at least 1"),
      refused("a column period below 1", withpaths({"--colperiod", "-16"}),
              "--colperiod must be at least 1"),
      refused("a row offset of minus the row period", withpaths({"--rowoffset", "-16"}),
              "--rowoffset (half the row period unless given) must be above minus the row period "
              "and less than the height"),
      refused("a column offset at the width", withpaths({"--width", "20", "--coloffset", "20"}),
              "--coloffset (half the column period unless given) must be above minus the column "
              "period and less than the width"),
      refused("a default offset beyond the image", withpaths({"--rowperiod", "1200"}),
              "--rowoffset (half the row period unless given) must be above minus the row period "
              "and less than the height"),
      refused("a radius of 0", withpaths({"--radius", "0"}),
              "--radius must be above 0 and at most the smaller period"),
      refused("a radius beyond a period", withpaths({"--colperiod", "8", "--radius", "8.5"}),
              "--radius must be above 0 and at most the smaller period"),
      refused("a coverage beyond 64 points a side", withpaths({"--coverage", "65"}),
              "--coverage must be at most 64"),
      refused("an unknown shape", withpaths({"--shape", "square"}),
              "--shape must be gauss, disc or ring: square"),
      refused("a shape in capitals", withpaths({"--shape", "Gauss"}),
              "--shape must be gauss, disc or ring: Gauss"),
      refused("a spread above 1", withpaths({"--spread", "1.5"}), "--spread must lie from 0 to 1"),
      refused("a negative spread", withpaths({"--spread", "-0.1"}),
              "--spread must lie from 0 to 1"),
      refused("a missing fraction above 1", withpaths({"--missing", "2"}),
              "--missing must lie from 0 to 1"),
      refused("negative noise", withpaths({"--noise", "-1"}), "--noise must be at least 0"),
      refused("a rotation beyond 90 degrees", withpaths({"--rotation", "91"}),
              "--rotation must lie from -90 to 90"),
      refused("a rotation below -90 degrees", withpaths({"--rotation", "-90.5"}),
              "--rotation must lie from -90 to 90"),
      refused("a negative seed", withpaths({"--seed", "-1"}),
              "--seed must be a whole number from 0 to 18446744073709551615: -1"),
      refused("a seed beyond 64 bits", withpaths({"--seed", "18446744073709551616"}),
              "--seed must be a whole number from 0 to 18446744073709551615: "
              "18446744073709551616"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

// Options in any place, the last of a repeated option, the limits themselves, and "--" before a
// path that starts with two hyphens.
TEST(spotgen, acceptedcommandlines) {
  // A case lists its full command line and the path where the image must appear. The truth is
  // expected at truth.txt in each of them.
  struct accepted {
    const char* name;
    std::vector<std::string> args;
    const char* image;
  };
  // Six pixels keep the runs short. The radius of 1 equals both periods, which is the largest
  // radius allowed, and a period of 1 is the smallest allowed.
  const std::vector<std::string> small = {"--width",     "3", "--height", "2", "--rowperiod", "1",
                                          "--colperiod", "1", "--radius", "1"};
  // Appends to a copy, so small stays the same for the next case. Options added here come after
  // those in small and win when they repeat one, as --radius does in the case of the limits.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = small;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The repeated rotation starts with 99, which would be refused alone, and is accepted because 45
  // replaces it: the range applies to the value that remains after the whole command line is read.
  // The seed in the case of the limits is 2^64 - 1, the largest accepted.
  const accepted cases[] = {
      {"options after the paths",
       {"image.pgm", "--width", "20", "truth.txt", "--height", "20"},
       "image.pgm"},
      {"the limits of every value",
       with({"--rotation", "-90", "--spread", "1", "--missing", "1", "--seed",
             "18446744073709551615", "--radius", "1", "image.pgm", "truth.txt"}),
       "image.pgm"},
      {"a repeated option",
       with({"--rotation", "99", "--rotation", "45", "image.pgm", "truth.txt"}), "image.pgm"},
      {"a path after --", with({"--", "--image.pgm", "truth.txt"}), "--image.pgm"},
  };
  for (const accepted& c : cases) {
    // The checks below are shared by all cases, so the trace is what tells which command line
    // failed.
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps an image or truth from an earlier case from satisfying the
    // checks that the files exist.
    harness::scratch s;
    harness::outcome o = harness::run("spotgen", c.args, s.dir());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // Only the presence of the files is checked, as these cases are about reading the command line
    // and not about what is drawn.
    EXPECT_TRUE(s.read(c.image).has_value());
    EXPECT_TRUE(s.read("truth.txt").has_value());
  }
}

// Failing to write either output ends with status 2 and a message naming the path and the system's
// reason. The image is written first, so when it fails truth.txt must not exist; a program that
// opened both files at the start would break that.
TEST(spotgen, outputfailures) {
  const std::vector<std::string> small = {"--width", "20", "--height", "20"};
  // Places the two paths after the options, image first. These cases choose their own paths, so
  // they do not go through withpaths.
  auto args = [&](const std::string& image, const std::string& truth) {
    std::vector<std::string> a = small;
    a.push_back(image);
    a.push_back(truth);
    return a;
  };
  // Two kinds of failure are tried on each output. A missing folder fails when the file is opened,
  // whereas /dev/full, a Linux device, opens normally and refuses the data with "No space left on
  // device". With an image of 20 x 20 pixels that refusal may come only when buffered output is
  // flushed or the file is closed, so those steps need their results checked as well.
  const golden cases[] = {
      harness::row("a full disk under the image stops the run before the truth")
          .args(args("/dev/full", "truth.txt"))
          .status(2)
          .err("spotgen: cannot write /dev/full: No space left on device\n")
          .nofile("truth.txt"),
      harness::row("an image in a missing folder")
          .args(args("none/image.pgm", "truth.txt"))
          .status(2)
          .err("spotgen: cannot write none/image.pgm: No such file or directory\n")
          .nofile("truth.txt"),
      harness::row("a full disk under the truth")
          .args(args("image.pgm", "/dev/full"))
          .status(2)
          .err("spotgen: cannot write /dev/full: No space left on device\n"),
      harness::row("a truth in a missing folder")
          .args(args("image.pgm", "none/truth.txt"))
          .status(2)
          .err("spotgen: cannot write none/truth.txt: No such file or directory\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

}  // namespace
