/*
 * Runs the real spotmask program on small images and compares its exit status, messages and output
 * file with golden rows. Successful runs are mostly built by maskcases::masked, which appends the
 * two paths to the options, and refused ones by the local failing helper. The rows cover the
 * choice of threshold, the plain and binary output forms, and the failures by exit status. The
 * expected messages are spelled out in full, so a change of wording in the program needs the same
 * change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maskcases.h"
#include "run.h"

namespace {

using namespace std::string_literals;

using harness::golden;

using maskcases::imageline;
using maskcases::masked;

TEST(spotmask, masks) {
  // Four columns by three rows. The background ends at 23 and the spots start at 120, so Otsu's
  // threshold is 23 + 1 = 24.
  const std::string spots = "P2\n4 3\n255\n20 21 22 19\n20 200 180 23\n120 210 21 20\n";
  // PGM headers and writtenpgm give columns first, while imageline takes rows first: a header of 4
  // 3 is reported as 3x4. The maximum written comes from the output values, not from the input
  // header, so an input claiming 15 but holding 301 is written with 301; an image without pixels
  // is written with 255. In the unreadable header the width 3 is read before the x stops the
  // parse, hence 0 rows, 3 columns and a maximum of 0.
  const golden cases[] = {
      masked("Otsu's threshold between the background and the spots", {}, spots,
             imageline(3, 4) + "spotmask: threshold 24\n",
             harness::writtenpgm(4, 3, {0, 0, 0, 0, 0, 200, 180, 0, 120, 210, 0, 0})),
      masked("a given threshold keeps the values at it", {"--threshold", "120"}, spots,
             imageline(3, 4) + "spotmask: threshold 120\n",
             harness::writtenpgm(4, 3, {0, 0, 0, 0, 0, 200, 180, 0, 120, 210, 0, 0})),
      masked("a negative threshold keeps negative values at or above it", {"--threshold", "-10"},
             "P2 4 1 255 -20 -10 -9 5", imageline(1, 4) + "spotmask: threshold -10\n",
             harness::writtenpgm(4, 1, {0, -10, -9, 5})),
      masked("values beyond the maximum grey level count at their own levels", {},
             "P2 4 1 15 1 2 300 301", imageline(1, 4, 15) + "spotmask: threshold 3\n",
             "P2\n4 1\n301\n0\n0\n300\n301\n"),
      masked("equal between-class variances: the smaller threshold", {}, "P2 3 1 255 0 5 10",
             imageline(1, 3) + "spotmask: threshold 1\n", harness::writtenpgm(3, 1, {0, 5, 10})),
      masked("a single grey level is kept as it is", {}, "P2 2 2 255 9 9 9 9",
             imageline(2, 2) + "spotmask: threshold 9\n", harness::writtenpgm(2, 2, {9, 9, 9, 9})),
      {"pixels missing from a short file are refused",
       {"--threshold", "2", "in.pgm", "out.pgm"},
       {{"in.pgm", "P2 3 2 255 5 1 7"}},
       "",
       2,
       "",
       imageline(2, 3) + "spotmask: in.pgm: the image data ends after 3 of 6 pixels\n",
       {{"out.pgm", std::nullopt}}},
      masked("an empty image", {}, "P2 0 0 255", imageline(0, 0) + "spotmask: threshold 0\n",
             "P2\n0 0\n255\n"),
      masked("rows of no columns", {}, "P2 0 3 255", imageline(3, 0) + "spotmask: threshold 0\n",
             "P2\n0 3\n255\n"),
      masked("no rows", {}, "P2 5 0 255", imageline(0, 5) + "spotmask: threshold 0\n",
             "P2\n5 0\n255\n"),
      masked("comments in the header are skipped", {}, "P2\n# comment\n3#c\n2 255 1 2 3 4 5 6",
             imageline(2, 3) + "spotmask: threshold 4\n",
             harness::writtenpgm(3, 2, {0, 0, 0, 4, 5, 6})),
      masked("a header that cannot be read gives an empty image", {}, "P2\n3 x 2 255",
             imageline(0, 3, 0) + "spotmask: threshold 0\n", "P2\n3 0\n255\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotmask", c);
  // Spelled out without masked, which would put both paths last and name the output out.pgm. The
  // threshold of 180 also shows the boundary: 180 stays and 120 becomes 0.
  harness::expectgolden(
      "spotmask",
      {"the option between the paths, and -- before a path that starts with hyphens",
       {"in.pgm", "--threshold", "180", "--", "--out.pgm"},
       {{"in.pgm", spots}},
       "",
       0,
       "",
       imageline(3, 4) + "spotmask: threshold 180\n",
       {{"--out.pgm", harness::writtenpgm(4, 3, {0, 0, 0, 0, 0, 200, 180, 0, 0, 210, 0, 0})}}});
}

// --binary writes what the plain form holds as bytes, and keeps the plain form for values that
// no binary PGM holds.
TEST(spotmask, binary) {
  const std::string spots = "P2\n4 3\n255\n20 21 22 19\n20 200 180 23\n120 210 21 20\n";
  // Expected bytes that contain zeros need the s suffix, since a string built from a plain literal
  // would end at the first zero byte. Values above 255 take two bytes each: 300 is 1 * 256 + 44,
  // written 01 2c, and the two masked pixels before it are four zero bytes. The rows at 65535 and
  // 65536 hold both sides of the limit of the binary form.
  const golden cases[] = {
      masked("one byte a value", {"--binary"}, spots, imageline(3, 4) + "spotmask: threshold 24\n",
             "P5\n4 3\n255\n\0\0\0\0\0\xc8\xb4\0\x78\xd2\0\0"s),
      masked("above 255: two bytes, the most significant first", {"--binary"},
             "P2 4 1 15 1 2 300 301", imageline(1, 4, 15) + "spotmask: threshold 3\n",
             "P5\n4 1\n301\n\0\0\0\0\x01\x2c\x01\x2d"s),
      masked("65535 still binary", {"--binary", "--threshold", "0"}, "P2 2 1 255 65535 3",
             imageline(1, 2) + "spotmask: threshold 0\n", "P5\n2 1\n65535\n\xff\xff\0\x03"s),
      masked("65536: plain", {"--binary", "--threshold", "0"}, "P2 2 1 255 65536 3",
             imageline(1, 2) + "spotmask: threshold 0\n", "P2\n2 1\n65536\n65536\n3\n"),
      masked("a negative value: plain", {"--threshold", "-10", "--binary"},
             "P2 4 1 255 -20 -10 -9 5", imageline(1, 4) + "spotmask: threshold -10\n",
             harness::writtenpgm(4, 1, {0, -10, -9, 5})),
      masked("an empty image: plain", {"--binary"}, "P2 0 0 255",
             imageline(0, 0) + "spotmask: threshold 0\n", "P2\n0 0\n255\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotmask", c);
}

golden failing(const char* name, const std::vector<std::string>& args, const std::string& input,
               int status, const std::string& err) {
  return harness::row(name)
      .args(args)
      .given("in.pgm", input)
      .status(status)
      .err(err)
      .file("in.pgm", input)
      .nofile("out.pgm");
}

TEST(spotmask, failures) {
  // The same text is expected by the refused test in tests/spotmask/background_test.cpp, so a new
  // option has to be added in both places.
  const std::string usage =
      "spotmask: usage: spotmask [--threshold T] [--invert] [--background RADIUS] [--channel C] "
      "[--binary] [--name NAME] INPUT OUTPUT\n";
  // The two levels 1 and 2 give a threshold of 2, the value expected below in the rows that get as
  // far as writing.
  const std::string image = "P2 2 1 255 1 2";
  // Status 1 is a bad command line, 2 an input that cannot be read, 3 an image too large or
  // negative in size, 4 an output that cannot be written. The messages also fix how far each run
  // got: command line errors come before any image line, a cut image has its header reported
  // first, and write errors follow the threshold. 2147483648 is one above the largest signed
  // 32-bit value, and 65536 * 32768 is 2^31, one more than such a count can hold. On Linux, writes
  // to /dev/full fail as if the disk were full.
  const golden cases[] = {
      failing("no arguments", {}, image, 1, usage),
      failing("one path", {"in.pgm"}, image, 1, usage),
      failing("three paths", {"in.pgm", "out.pgm", "more"}, image, 1, usage),
      failing("a threshold without its value", {"in.pgm", "out.pgm", "--threshold"}, image, 1,
              "spotmask: --threshold needs a value\n"),
      failing("a threshold that is not a number", {"--threshold", "abc", "in.pgm", "out.pgm"},
              image, 1, "spotmask: --threshold must be a whole number of 32 bits: abc\n"),
      failing("a real threshold", {"--threshold", "1.5", "in.pgm", "out.pgm"}, image, 1,
              "spotmask: --threshold must be a whole number of 32 bits: 1.5\n"),
      failing("a threshold beyond 32 bits", {"--threshold", "2147483648", "in.pgm", "out.pgm"},
              image, 1, "spotmask: --threshold must be a whole number of 32 bits: 2147483648\n"),
      failing("an unknown option", {"--otsu", "in.pgm", "out.pgm"}, image, 1,
              "spotmask: unknown option --otsu\n"),
      failing("a missing input", {"none.pgm", "out.pgm"}, image, 2,
              "spotmask: cannot read none.pgm: No such file or directory\n"),
      failing("a binary PGM cut short", {"in.pgm", "out.pgm"}, "P5 2 1 255 \x01", 2,
              imageline(1, 2) + "spotmask: in.pgm: the image data ends after 1 of 2 pixels\n"),
      // gridfind reads a copy of the user's scan: its messages name the user's file.
      failing(
          "the input named by --name", {"--name", "data/a b.pgm", "in.pgm", "out.pgm"},
          "P5 2 1 255 \x01", 2,
          imageline(1, 2) + "spotmask: data/a b.pgm: the image data ends after 1 of 2 pixels\n"),
      failing("--name without its value", {"in.pgm", "out.pgm", "--name"}, image, 1,
              "spotmask: --name needs a value\n"),
      failing("an empty input", {"in.pgm", "out.pgm"}, "", 2,
              "spotmask: in.pgm: not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)\n"),
      failing("a folder as input", {".", "out.pgm"}, image, 2,
              "spotmask: cannot read .: Is a directory\n"),
      failing("a negative width", {"in.pgm", "out.pgm"}, "P2 -3 2 255", 3,
              imageline(2, -3) + "spotmask: cannot hold an image of 2x-3 pixels\n"),
      failing("2^31 - 1 pixels or more", {"in.pgm", "out.pgm"}, "P2 65536 32768 255", 3,
              imageline(32768, 65536) + "spotmask: cannot hold an image of 32768x65536 pixels\n"),
      failing("an output in a missing folder", {"in.pgm", "none/out.pgm"}, image, 4,
              imageline(1, 2) + "spotmask: threshold 2\n" +
                  "spotmask: cannot write none/out.pgm: No such file or directory\n"),
      failing("a full disk", {"in.pgm", "/dev/full"}, image, 4,
              imageline(1, 2) + "spotmask: threshold 2\n" +
                  "spotmask: cannot write /dev/full: No space left on device\n"),
  };
  for (const golden& c : cases) harness::expectgolden("spotmask", c);
}

}  // namespace
