/*
 * Runs the gridshow program on tiny images written out as text and compares its messages, exit
 * status and output picture with what each case expects. Expected pictures are drawn as character
 * art, which a helper turns into the exact bytes of a binary PPM, so one wrong pixel fails a case.
 * The shared image, its table of grey levels and the message about its size describe the same 5
 * rows and 6 columns and must be changed together. One builder makes the cases that draw over that
 * image, another those that must stop without a picture. The last test calls the group list's
 * reader directly, without running the program.
 */
#include "gridshow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

// A picture drawn as text, one string per row: 'h', 'v' and 'b' for the colours of h lines, v
// lines and boxes, any other character for the grey level given in `grey` at that pixel.
std::string ppm(const std::vector<std::string>& art, const std::vector<int>& grey) {
  // The first row sets the width for all, so no later row may be shorter.
  const std::size_t columns = art.empty() ? 0 : art[0].size();
  // A PPM header gives the width before the height, then the largest sample value; a single
  // newline parts it from the pixel bytes.
  std::string s = "P6\n" + std::to_string(columns) + " " + std::to_string(art.size()) + "\n255\n";
  for (std::size_t r = 0; r < art.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      gridshow::colour k;
      switch (art[r][c]) {
        case 'h':
          k = gridshow::hcolour;
          break;
        case 'v':
          k = gridshow::vcolour;
          break;
        case 'b':
          k = gridshow::boxcolour;
          break;
        default: {
          // `grey` runs row after row. In a picture 6 wide, row 2, column 1 reads entry 13.
          // Entries under a line or box are not read.
          const auto g = static_cast<std::uint8_t>(grey[r * columns + c]);
          k = {g, g, g};
        }
      }
      // Each sample is one raw byte in the order red, green, blue. The string may therefore hold
      // zero bytes and must be compared by its full length, not as a C string.
      s += static_cast<char>(k.red);
      s += static_cast<char>(k.green);
      s += static_cast<char>(k.blue);
    }
  }
  return s;
}

// 6 columns by 5 rows with the maximum grey level 10; their grey levels on 0..255.
const std::string image =
    "P2 6 5 10\n0 1 2 3 4 5\n6 7 8 9 10 11\n-3 0 5 5 5 5\n1 1 1 1 1 1\n0 0 0 0 0 10\n";
// A grey level g becomes g * 255 / 10, rounded with halves up: 1 gives 25.5 and so 26, 3 gives
// 76.5 and so 77. The 11 above the maximum is clamped to 255 and the -3 to 0.
const std::vector<int> grey = {0,   26,  51, 77, 102, 128, 153, 179, 204, 230,
                               255, 255, 0,  0,  128, 128, 128, 128, 26,  26,
                               26,  26,  26, 26, 0,   0,   0,   0,   0,   255};
// The message names rows before columns, the reverse of the "6 5" in the image's own header.
const std::string imageline = "Image is 5x6 with max graylevel 10\n";

// The art must be 5 rows of 6 characters, since it is filled in from the shared grey table.
golden shown(const char* name, const std::string& grid, const std::string& groups,
             const std::vector<std::string>& art) {
  std::vector<std::string> args = {"image.pgm", "grid.txt", "out.ppm"};
  std::map<std::string, std::string> given = {{"image.pgm", image}, {"grid.txt", grid}};
  // Empty `groups` leaves out the fourth argument altogether, so such a case runs without a group
  // list rather than with an empty one.
  if (!groups.empty()) {
    args.push_back("groups.txt");
    given["groups.txt"] = groups;
  }
  return harness::row(name).args(args).given(given).err(imageline).file("out.ppm", ppm(art, grey));
}

// A line holds the pixels where x * column + y * row + r = 0, so "h 0 1 -2" is row 2. The tilted h
// line is row = 0.5 * column - 0.25: columns 0 to 5 give -0.25, 0.25, 0.75, 1.25, 1.75 and 2.25,
// hence rows 0, 0, 1, 1, 2, 2. In the block case the v lines cross at columns 1 and 3, a spacing
// of 2, so the h line of block 0 runs from column 0 to 4. Block 1 has no v lines, and its h line
// spans the image.
TEST(gridshow, pictures) {
  const golden cases[] = {
      shown("no line: the image in grey, scaled by its maximum and clamped", "", "",
            {"......", "......", "......", "......", "......"}),
      shown("one h line, one v line over it and a box below both",
            "rowperiod 16.000000\nh 0.000000 1.000000 -2.000000 2.000000\n"
            "v 1.000000 0.000000 -3.000000 3.000000\n",
            "7 0 0 2 2 1 1 2.82843 1 \n", {"bbbv..", "b.bv..", "hhhvhh", "...v..", "...v.."}),
      shown("the v lines are drawn after every h line", "v 1 0 -1 1\nh 0 1 -3 3\n", "",
            {".v....", ".v....", ".v....", "hvhhhh", ".v...."}),
      shown("tilted lines, rounded to the nearest pixel with halves up",
            "h -0.5 1 0.25 0\nv 1 -1 0 0\n", "",
            {"vh....", ".vhh..", "..v.hh", "...v..", "....v."}),
      shown("lines and boxes clipped at the border, and a line across no pixel",
            "h 0 1 -10 10\nh 0 1 0.6 -0.6\nh 0 1 -4.4 4.4\n", "3 -2 4 1 9 0 0 0 0\n",
            {"....b.", "....bb", "......", "......", "hhhhhh"}),
      shown("lines that are not grid lines are ignored; x, y and r are enough",
            "x 1 0 -3 3\nh 1 0\nh a 1 2 3\n\nh 1e999 1 0 0\n  v   1 0 -5 5 extra words\n"
            "H 0 1 -3 3\nh 0 1 -1\n",
            "label\n1 2 3 4\n", {".....v", "hhhhhv", ".....v", ".....v", ".....v"}),
      shown("an h line with y = 0 has no row", "h 1 0 -2 2\n", "",
            {"......", "......", "......", "......", "......"}),
      shown("a block's line only over its spots: half a spacing beyond its crossings with the "
            "block's lines of the other family, all across when there are fewer than two",
            "h 0 1 -2 2 0\nv 1 0 -1 1 0\nv 1 0 -3 3 0\nh 0 1 -4 4 1\n", "",
            {".v.v..", ".v.v..", "hvhvh.", ".v.v..", "hvhvhh"}),
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

// With a maximum of 0 there is nothing to scale by, so -5, 100 and 300 become 0, 100 and 255. The
// empty image still gets its size message before the refusal, and no output file may appear.
TEST(gridshow, greylevels) {
  const golden cases[] = {
      harness::row("a maximum of 0 or less: the values clamped to 0..255 as they are")
          .args({"in.pgm", "grid.txt", "out.ppm"})
          .given("in.pgm", "P2 3 1 0 -5 100 300")
          .given("grid.txt", "")
          .err("Image is 1x3 with max graylevel 0\n")
          .file("out.ppm", ppm({"..."}, {0, 100, 255})),
      harness::row("an empty image: no picture")
          .args({"in.pgm", "grid.txt", "out.ppm"})
          .given("in.pgm", "P2 0 0 255")
          .given("grid.txt", "h 0 1 0 0\n")
          .status(2)
          .err("Image is 0x0 with max graylevel 255\ngridshow: in.pgm has no pixels to draw\n")
          .nofile("out.ppm"),
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

// The image and the grid file are written in every case, and the grid is well formed, so a case
// fails only through its arguments or the picture it passes.
golden failing(const char* name, const std::vector<std::string>& args, int status,
               const std::string& err, const std::string& picture = image) {
  return harness::row(name)
      .args(args)
      .given("image.pgm", picture)
      .given("grid.txt", "h 0 1 -1 1\n")
      .status(status)
      .err(err)
      .nofile("out.ppm");
}

// The status tells the stage that failed: 1 for the arguments, 2 for an input that cannot be used,
// 3 for an image size that cannot be held, 4 for the output. Cases that fail after the image is
// read expect its size message first. 46341 * 46341 is 2147488281, just over 2^31 - 1, while 46340
// squared would still be under it; the header alone brings the refusal, as no pixels follow it.
// /dev/full is a Linux device on which writes fail for lack of space.
TEST(gridshow, failures) {
  const std::string usage = "gridshow: usage: gridshow IMAGE GRID OUTPUT [GROUPLIST]\n";
  const golden cases[] = {
      failing("two arguments", {"image.pgm", "grid.txt"}, 1, usage),
      failing("five arguments", {"image.pgm", "grid.txt", "out.ppm", "groups.txt", "more"}, 1,
              usage),
      failing("a missing image", {"none.pgm", "grid.txt", "out.ppm"}, 2,
              "gridshow: cannot read none.pgm: No such file or directory\n"),
      failing("a colour image with no channel named", {"image.pgm", "grid.txt", "out.ppm"}, 2,
              "Image is 1x1 with max graylevel 255\ngridshow: image.pgm: a colour image: name the "
              "channel to read with --channel red, green, blue or luma\n",
              "P3 1 1 255 9 0 0"),
      failing("a missing grid", {"image.pgm", "none.txt", "out.ppm"}, 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a folder as the grid", {"image.pgm", ".", "out.ppm"}, 2,
              imageline + "gridshow: cannot read .: Is a directory\n"),
      failing("a missing group list", {"image.pgm", "grid.txt", "out.ppm", "none.txt"}, 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a negative width", {"image.pgm", "grid.txt", "out.ppm"}, 3,
              "Image is 2x-3 with max graylevel 255\n"
              "gridshow: cannot hold an image of 2x-3 pixels\n",
              "P2 -3 2 255"),
      failing("2^31 - 1 pixels or more", {"image.pgm", "grid.txt", "out.ppm"}, 3,
              "Image is 46341x46341 with max graylevel 255\n"
              "gridshow: cannot hold an image of 46341x46341 pixels\n",
              "P2 46341 46341 255"),
      failing("an output in a missing folder", {"image.pgm", "grid.txt", "none/out.ppm"}, 4,
              imageline + "gridshow: cannot write none/out.ppm: No such file or directory\n"),
      failing("a full disk", {"image.pgm", "grid.txt", "/dev/full"}, 4,
              imageline + "gridshow: cannot write /dev/full: No space left on device\n"),
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

// The reader of the group list, on its own (the grid file's reader is tested with its module).
TEST(gridshow, parsing) {
  // Two of the four lines are dropped: "1 2 3 4" is one number short of a label and four corners,
  // and 2147483648 is one more than a 32-bit int holds. Signs are accepted, so "-1 +2" reads as -1
  // and 2.
  const std::vector<group> boxes = readgroupboxes(
      "10 1 1 5 6 3 3 6.40312 0.833333 \n1 2 3 4\n2 0 0 2147483648 1\n3 -1 +2 3 4\n");
  // This must stop the test on failure, as the checks below index both boxes.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, 10);
  // The numbers after the four corners are not taken up: size stays 0 although the line goes on.
  EXPECT_EQ(boxes[0].size, 0.0);
  EXPECT_EQ(boxes[0].minrow, 1);
  EXPECT_EQ(boxes[0].mincol, 1);
  EXPECT_EQ(boxes[0].maxrow, 5);
  EXPECT_EQ(boxes[0].maxcol, 6);
  // The second box comes from the fourth line, which shows that a dropped line does not end the
  // reading.
  EXPECT_EQ(boxes[1].minrow, -1);
  EXPECT_EQ(boxes[1].mincol, 2);
}

}  // namespace
