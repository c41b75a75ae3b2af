// gridshow's picture to judge a grid by: the scan stretched to its robust range, an overview
// with insets at 1:1 for a large scan, the caption, the pictures as netpbm reads them, the plain
// picture kept, and the failures. The marks are in marks_test.cpp.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gridshow.h"
#include "picturetest.h"
#include "run.h"
#include "scene.h"
#include "sheet.h"
#include "stretch.h"

extern char** environ;

namespace {

using harness::golden;
using namespace picturetest;

// A dim 16-bit scan, its values 400..1000 of 65535, shows: its background dark, its spots
// white. The plain picture keeps the linear grey of the whole range: all of it black.
TEST(gridshowpicture, adim16bitscanshows) {
  std::vector<int> values;
  for (int r = 0; r < imagerows; ++r) {
    for (int c = 0; c < imagecolumns; ++c) {
      const bool spot = r >= 8 && r <= 12 && c >= 8 && c <= 12;
      values.push_back(spot ? 1000 : 400 + (r * 7 + c * 3) % 11);
    }
  }
  std::string dim = harness::writtenpgm(imagecolumns, imagerows, values);
  dim.replace(dim.find("\n255\n"), 5, "\n65535\n");
  const ppmimage judged = drawn({"--legend"}, dim);
  EXPECT_EQ(judged.at(10, 10), (gridshow::colour{255, 255, 255}));
  EXPECT_LT(judged.at(30, 30).red, 255);
  const ppmimage plain = drawn({}, dim);
  EXPECT_EQ(plain.columns, imagecolumns);
  EXPECT_EQ(plain.at(10, 10), (gridshow::colour{4, 4, 4}));
}

// The scan at 1:1 at the top left, the sheet widened for the caption below it; a scan wider
// than a screen shrunk to fit, with its insets at 1:1 below: the four corners and the middle.
TEST(gridshowpicture, layout) {
  const ppmimage small = drawn({"--legend", "--lattice", "lattice.txt"});
  EXPECT_EQ(small.columns, gridshow::narrowestsheet);
  EXPECT_GT(small.rows, imagerows + 40);
  EXPECT_EQ(small.at(0, imagecolumns + 5), small.at(imagerows + 60, small.columns - 2))
      << "the sheet's own grey beside the scan and below the caption";

  // 2000 x 100: shown at 0.8, 1600 x 80; insets of 387 x 100 in two rows.
  constexpr int wide = 2000, high = 100;
  std::vector<int> values;
  for (int r = 0; r < high; ++r) {
    for (int c = 0; c < wide; ++c) values.push_back(c == 0 || c == wide - 1 ? 255 : (r + c) % 8);
  }
  const ppmimage large = drawn({"--legend"}, harness::writtenpgm(wide, high, values));
  EXPECT_EQ(large.columns, gridshow::overviewside);
  const int insettop = 80 + 10 + 22, insetside = (1600 - 50) / 4;
  EXPECT_GT(large.rows, insettop + 2 * (high + 32));
  // Inset A, the top left corner: its first column white at 1:1, the next ones the texture.
  EXPECT_EQ(large.at(insettop + 50, 10), (gridshow::colour{255, 255, 255}));
  EXPECT_NE(large.at(insettop + 50, 11), (gridshow::colour{255, 255, 255}));
  // Inset B, the top right corner: its last column white.
  EXPECT_EQ(large.at(insettop + 50, 10 + 2 * insetside + 10 - 1),
            (gridshow::colour{255, 255, 255}));
  const std::vector<gridshow::inset> insets = gridshow::insetsof(high, wide, 0.8, {}, insetside);
  ASSERT_EQ(insets.size(), 5u);
  EXPECT_EQ(insets[4].label, "middle");
  EXPECT_EQ(insets[4].firstcolumn, (wide - insetside) / 2);
}

// The insets of warned places, centred on them and kept inside the scan; none at 1:1.
TEST(gridshowpicture, insets) {
  EXPECT_TRUE(gridshow::insetsof(3000, 3000, 1, {{5, 5}}, 400).empty());
  const std::vector<gridshow::inset> corner = gridshow::insetsof(3000, 3000, 0.5, {{5, 5}}, 400);
  ASSERT_EQ(corner.size(), 4u) << "the place is in the top left corner's window";
  EXPECT_EQ(corner[0].label, "top left, warning 1");
  const std::vector<gridshow::warningplace> places = {
      {1500, 1500}, {10, 2990}, {2999, 0}, {700, 800}, {100, 100}};
  const std::vector<gridshow::inset> insets = gridshow::insetsof(3000, 3000, 0.5, places, 400);
  // Warnings 2 and 3 lie in the windows of two corners; the fifth place is one too many.
  ASSERT_EQ(insets.size(), 6u);
  struct expected {
    const char* label;
    int firstrow, firstcolumn;
  };
  const expected cases[] = {{"top left", 0, 0},
                            {"top right, warning 2", 0, 2600},
                            {"bottom left, warning 3", 2600, 0},
                            {"bottom right", 2600, 2600},
                            {"warning 1", 1300, 1300},
                            {"warning 4", 500, 600}};
  for (std::size_t n = 0; n < insets.size(); ++n) {
    SCOPED_TRACE(cases[n].label);
    EXPECT_EQ(insets[n].label, cases[n].label);
    EXPECT_EQ(insets[n].firstrow, cases[n].firstrow);
    EXPECT_EQ(insets[n].firstcolumn, cases[n].firstcolumn);
    EXPECT_EQ(insets[n].rows, 400);
    EXPECT_EQ(insets[n].columns, 400);
  }
}

// A failed scan's line in the caption says "no grid" once, whether or not gridfit's reason
// begins by saying what there is none of.
TEST(gridshowpicture, failureline) {
  const std::pair<const char*, const char*> cases[] = {
      {"no credible grid: only 3 spots lie on a lattice",
       "no credible grid: only 3 spots lie on "
       "a lattice"},
      {"no grid: fewer than two spot rows", "no grid: fewer than two spot rows"},
      {"no spots in the masked image", "no spots in the masked image"},
      {"the spot rows lie 12.00 px apart, the hint says 10",
       "no grid: the spot rows lie 12.00 px "
       "apart, the hint says 10"},
      {"nothing fits", "no grid: nothing fits"},
      {"", "no grid: "},
  };
  for (const auto& [reason, line] : cases) EXPECT_EQ(gridshow::failureline(reason), line) << reason;
}

TEST(gridshowpicture, caption) {
  struct captioncase {
    const char* name;
    double rowsteprow, rowstepcolumn, columnsteprow, columnstepcolumn;
    std::vector<std::string> words;
  };
  const captioncase cases[] = {
      {"upright",
       16,
       0,
       0,
       20,
       {"row period 16.00 px", "column period 20.00 px", "rotation 0.00\u00b0"}},
      {"turned clockwise on the screen: the column step goes down",
       -1,
       5,
       1,
       5,
       {"row period 5.10 px", "column period 5.10 px", "rotation 11.31\u00b0"}},
      {"a turn that rounds to 0 has no sign",
       16,
       0.0001,
       -0.0001,
       16,
       {"row period 16.00 px", "column period 16.00 px", "rotation 0.00\u00b0"}},
      {"turned the other way",
       16,
       0,
       -16,
       16,
       {"row period 16.00 px", "column period 22.63 px", "rotation -45.00\u00b0"}},
  };
  for (const captioncase& c : cases) {
    SCOPED_TRACE(c.name);
    gridshow::scene s;
    s.grid = lattice{};
    s.grid->rowsteprow = c.rowsteprow;
    s.grid->rowstepcolumn = c.rowstepcolumn;
    s.grid->columnsteprow = c.columnsteprow;
    s.grid->columnstepcolumn = c.columnstepcolumn;
    EXPECT_EQ(gridshow::captionwords(s, 1), c.words);
  }
  // What else the caption tells: the spots used (border ones too) of those found (clutter is
  // none of them), the
  // residual, the warnings of a second grid, and the scale of an overview.
  gridshow::scene s;
  for (const spotstatus status : {spotstatus::used, spotstatus::border, spotstatus::odd,
                                  spotstatus::missing, spotstatus::outlier, spotstatus::clutter}) {
    spotrecord r;
    r.status = status;
    s.spots.push_back(r);
  }
  s.residual = 0.0625;
  s.reference = {gridline{}};
  EXPECT_EQ(gridshow::captionwords(s, 0.4),
            (std::vector<std::string>{"2 of 4 spots used", "residual 0.062 px", "no warnings",
                                      "shown at 1:2.50, insets at 1:1"}));
  s.failure = "no grid";
  EXPECT_EQ(gridshow::captionwords(s, 1)[0], "4 spots found");
  s.failure.clear();
  s.warnings = {{1, 1}};
  EXPECT_EQ(gridshow::captionwords(s, 1)[2], "1 warning");
  s.warnings.push_back({2, 2});
  EXPECT_EQ(gridshow::captionwords(s, 1)[2], "2 warnings");
  // Weak spots are counted among those found: weak clutter is none of them.
  s.spots[0].flags =
      static_cast<std::uint32_t>(spotflag::found) | static_cast<std::uint32_t>(spotflag::weak);
  s.spots[5].flags = static_cast<std::uint32_t>(spotflag::weak);
  EXPECT_EQ(gridshow::captionwords(s, 1)[1], "1 weak spot");
  s.spots[2].flags = s.spots[0].flags;
  EXPECT_EQ(gridshow::captionwords(s, 1)[1], "2 weak spots");
}

// Names are shown as cairo can show them: what is not UTF-8, or a control character, as '?'.
TEST(gridshowpicture, showable) {
  const std::pair<std::string, std::string> cases[] = {
      {"Scan_07 100%.tif", "Scan_07 100%.tif"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff\xfe", "bad??"},
      {"cut\xc3", "cut?"},
      {"tab\there\n", "tab?here?"},
      {"\xe2\x82\xac\xf0\x9f\x99\x82", "\xe2\x82\xac\xf0\x9f\x99\x82"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(gridshow::showable(text), shown) << text;
  const ppmimage p = drawn({"--name", "bad\xff name\x01", "--legend"});
  EXPECT_EQ(p.columns, gridshow::narrowestsheet);
}

// The grey: the robust range of the values, and the mean of each window of pixels.
TEST(gridshowpicture, stretchandshrink) {
  std::vector<std::int32_t> values(1000, 50);
  for (int i = 0; i < 4; ++i) values[static_cast<std::size_t>(i)] = 0;  // under 0.5%: not black
  for (int i = 0; i < 6; ++i) values[999 - static_cast<std::size_t>(i)] = 900;  // 0.6%: the top
  values[500] = 70000;  // clamped to the maximum
  const gridshow::stretch s = gridshow::robuststretch(values.data(), values.size(), 1000);
  EXPECT_EQ(s.low, 50);
  EXPECT_EQ(s.high, 900);
  EXPECT_EQ(s.grey(50), 0);
  EXPECT_EQ(s.grey(900), 255);
  EXPECT_EQ(s.grey(475), 128);
  EXPECT_EQ(s.grey(-3), 0);
  const std::vector<std::int32_t> flat(10, 7);
  const gridshow::stretch one = gridshow::robuststretch(flat.data(), flat.size(), 0);
  EXPECT_EQ(one.low, 7);
  EXPECT_EQ(one.high, 8);

  // 3 rows of 4 into 2 x 2: rows 0 and 1..2, columns 0..1 and 2..3.
  const std::int32_t pixels[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44};
  const gridshow::stretch identity{0, 255};
  EXPECT_EQ(gridshow::shrink({pixels, 4, 0, 0, 3, 4}, 2, 2, identity),
            (std::vector<std::uint8_t>{2, 10, 26, 34}));
  EXPECT_EQ(gridshow::shrink({pixels, 4, 1, 1, 2, 2}, 2, 2, identity),
            (std::vector<std::uint8_t>{20, 24, 36, 40}));
}

// Whether `tool` is a program on the PATH.
bool onpath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The exit status of `tool` reading the file `input` on its standard input, its output written
// to `output` or discarded.
int netpbm(const char* tool, const std::string& input, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string name = tool;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The plain pictures of an image and the pictures with options; the PNG of each, written when
// the output's name ends in .png, holds the pixels of its PPM.
TEST(gridshowpicture, netpbmreadsthepictures) {
  if (!onpath("pamfile") || !onpath("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
  harness::scratch dir;
  for (const auto& [file, content] : inputs) dir.write(file, content);
  dir.write("wide.pgm", harness::writtenpgm(300, 2, std::vector<int>(600, 255)));
  struct picturerun {
    std::vector<std::string> options;
    const char* image;
  };
  const picturerun runs[] = {
      {{}, "image.pgm"},
      {{"--legend"}, "image.pgm"},
      {{"--lattice", "lattice.txt", "--legend"}, "wide.pgm"},
      {{"--spots", "spots.txt", "--reference", "reference.txt"}, "image.pgm"},
  };
  for (const picturerun& r : runs) {
    std::string trace = r.image;
    for (const std::string& word : r.options) trace += " " + word;
    SCOPED_TRACE(trace);
    for (const char* output : {"out.ppm", "out.PNG"}) {
      std::vector<std::string> args = r.options;
      args.insert(args.end(), {r.image, "grid.txt", output});
      ASSERT_EQ(harness::run("gridshow", args, dir.dir()).status, 0) << output;
    }
    EXPECT_EQ(netpbm("pamfile", dir.path("out.ppm")), 0);
    ASSERT_EQ(netpbm("pngtopnm", dir.path("out.PNG"), dir.path("back.ppm")), 0);
    EXPECT_EQ(dir.read("back.ppm"), dir.read("out.ppm"));
  }
}

// The plain call keeps its picture, also when "--" ends the options and a file named like one
// follows.
TEST(gridshowpicture, plaincallsunchanged) {
  harness::scratch dir;
  for (const auto& [name, content] : inputs) dir.write(name, content);
  dir.write("--legend", "1 1 1 3 3\n");
  dir.write("groups.txt", "1 1 1 3 3\n");
  const harness::outcome plain =
      harness::run("gridshow", {"image.pgm", "grid.txt", "plain.ppm", "groups.txt"}, dir.dir());
  const harness::outcome ended =
      harness::run("gridshow", {"--", "image.pgm", "grid.txt", "ended.ppm", "--legend"}, dir.dir());
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(ended.status, 0) << ended.err;
  ppmimage p;
  ASSERT_TRUE(readppm(*dir.read("plain.ppm"), p));
  EXPECT_EQ(*dir.read("plain.ppm"), *dir.read("ended.ppm"));
  EXPECT_EQ(p.columns, imagecolumns);
  EXPECT_EQ(p.rows, imagerows);
  // The h line of row 16 and the box of rows 1..3 in the plain colours: magenta and yellow.
  EXPECT_EQ(p.at(16, 0), gridshow::hcolour);
  EXPECT_EQ(p.at(1, 1), gridshow::boxcolour);
}

// The options, then the files.
std::vector<std::string> withfiles(std::vector<std::string> options) {
  for (const char* file : {"image.pgm", "grid.txt", "out.ppm"}) options.push_back(file);
  return options;
}

golden failing(const char* name, const std::vector<std::string>& args, int status,
               const std::string& err, const std::map<std::string, std::string>& extra = {}) {
  std::map<std::string, std::string> given = inputs;
  for (const auto& [file, content] : extra) given[file] = content;
  return {name, args, given, "", status, "", err, {{"out.ppm", std::nullopt}}};
}

TEST(gridshowpicture, failures) {
  const std::string usage = "gridshow: usage: gridshow IMAGE GRID OUTPUT [GROUPLIST]\n";
  const golden cases[] = {
      failing("an unknown option", withfiles({"--legends"}), 1,
              "gridshow: unknown option --legends\n"),
      failing("an option without its file",
              {"--legend", "image.pgm", "grid.txt", "out.ppm", "--spots"}, 1,
              "gridshow: --spots needs a file\n"),
      failing("a name without its name", {"image.pgm", "grid.txt", "out.ppm", "--name"}, 1,
              "gridshow: --name needs a name\n"),
      failing("a failure without its reason", {"image.pgm", "grid.txt", "out.ppm", "--failed"}, 1,
              "gridshow: --failed needs a reason\n"),
      failing("an option twice",
              withfiles({"--lattice", "lattice.txt", "--lattice", "lattice.txt"}), 1,
              "gridshow: --lattice given twice\n"),
      failing("a spot table and a group list",
              {"--spots", "spots.txt", "--", "image.pgm", "grid.txt", "out.ppm", "groups.txt"}, 1,
              "gridshow: --spots and GROUPLIST both give boxes: give one of them\n"),
      failing("standard input for two inputs", withfiles({"--spots", "-", "--summary", "-"}), 1,
              "gridshow: standard input (-) given for more than one input\n"),
      failing("options without files", {"--legend", "--spots", "spots.txt"}, 1, usage),
      failing("an empty image with options: no picture", withfiles({"--legend"}), 2,
              "Image is 0x0 with max graylevel 255\ngridshow: image.pgm has no pixels to draw\n",
              {{"image.pgm", "P2 0 0 255\n"}}),
      // gridfind draws a copy of the user's scan: its messages name the user's file.
      failing("the image named by --name", withfiles({"--name", "a.pgm"}), 2,
              "Image is 0x0 with max graylevel 255\ngridshow: a.pgm has no pixels to draw\n",
              {{"image.pgm", "P2 0 0 255\n"}}),
      failing("an image cut short, named by --name", withfiles({"--name", "a.pgm"}), 2,
              "Image is 2x2 with max graylevel 255\ngridshow: a.pgm: the image data ends after 1 "
              "of 4 pixels\n",
              {{"image.pgm", "P5 2 2 255\n\x01"}}),
      failing("a missing spot table", withfiles({"--spots", "none.txt"}), 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a group list as the spot table", withfiles({"--spots", "groups.txt"}), 2,
              imageline + "gridshow: groups.txt: line 1: not the spot table header\n",
              {{"groups.txt", "1 1 1 3 3\n"}}),
      failing(
          "a spot record of a missing spot with a box", withfiles({"--spots", "bad.txt"}), 2,
          imageline + "gridshow: bad.txt: line 7: not a spot record\n",
          {{"bad.txt", spots.substr(0, spots.find("\n0\t0\t1\t") + 1) +
                           "0\t0\t1\t6.0\t7.0\t1\t1\t3\t3\tmissing\tmissing" + measures + "\n"}}),
      failing("a missing clutter table", withfiles({"--clutter", "none.txt"}), 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a group list as the clutter table", withfiles({"--clutter", "groups.txt"}), 2,
              imageline + "gridshow: groups.txt: line 1: not the spot table header\n",
              {{"groups.txt", "1 1 1 3 3\n"}}),
      failing("a missing lattice", withfiles({"--lattice", "none.txt"}), 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a lattice without its size", withfiles({"--lattice", "bad.txt"}), 2,
              imageline + "gridshow: bad.txt: rows is missing\n",
              {{"bad.txt", latticetext.substr(latticetext.find("columns"))}}),
      failing("a grid file as the lattice", withfiles({"--lattice", "grid.txt"}), 2,
              imageline + "gridshow: grid.txt: line 1 is not a name and a value: h 0 1 -16 16\n"),
      failing("a missing reference grid", withfiles({"--reference", "."}), 2,
              imageline + "gridshow: cannot read .: Is a directory\n"),
      failing("a summary row of five fields", withfiles({"--summary", "bad.tsv"}), 2,
              imageline + "gridshow: bad.tsv: not one line of 6 tab-separated fields\n",
              {{"bad.tsv", "1\t2\t3\t4\t5\n"}}),
      failing("a summary row that is not numbers", withfiles({"--summary", "bad.tsv"}), 2,
              imageline + "gridshow: bad.tsv: a field is not a number\n",
              {{"bad.tsv", "1\t2\t3\tfour\t5\t0\n"}}),
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

}  // namespace
