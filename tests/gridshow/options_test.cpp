// gridshow's options: the spots of a spot table, a second grid, the caption and the legend.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gridshow.h"
#include "run.h"
#include "strips.h"

extern char** environ;

namespace {

using harness::golden;

// 9 columns by 8 rows, all of grey level 128.
const std::string image = [] {
  std::string text = "P2 9 8 10\n";
  for (int i = 0; i < 72; ++i) text += "5 ";
  return text + "\n";
}();
const std::string imageline = "Image is 8x9 with max graylevel 10\n";
constexpr std::uint8_t grey = 128;

const std::string spots =
    "gridrow\tgridcol\trow\tcolumn\tminrow\tmincol\tmaxrow\tmaxcol\tpixels\tintensity\t"
    "background\tstatus\n"
    "0\t0\t2.4000\t2.5000\t1\t1\t3\t3\t9\t100.00\t5.00\tused\n"
    "0\t1\t6.0000\t7.0000\t-\t-\t-\t-\t-\t-\t-\tmissing\n"
    "1\t0\t6.0000\t1.0000\t5\t0\t7\t2\t9\t1.00\t0.00\toutlier\n";
const std::string gridtext = "h 0 1 -4 4\nv 1 0 -6 6\n";
const std::string reference = "h 0 1 -5 5\nv 1 0 -6 6\n";
// Turned by atan(1/5), 11.31 degrees, both periods sqrt(26).
const std::string latticetext =
    "rows 8\ncolumns 9\noriginrow 1\norigincolumn 1\nrowsteprow 5\nrowstepcolumn -1\n"
    "columnsteprow 1\ncolumnstepcolumn 5\nspotheight 2\nspotwidth 2\n";

// The picture drawn with the options as text, one string per row: h and v lines, boxes,
// centres, missing cells and the reference grid by their initials, '.' for the grey.
std::string optionsppm(const std::vector<std::string>& art) {
  std::string s = "P6\n" + std::to_string(art[0].size()) + " " + std::to_string(art.size()) +
                  "\n255\n";
  for (const std::string& row : art) {
    for (const char c : row) {
      const gridshow::colour k = c == 'h'   ? gridshow::accessible.hline
                                 : c == 'v' ? gridshow::accessible.vline
                                 : c == 'b' ? gridshow::accessible.box
                                 : c == 'c' ? gridshow::centrecolour
                                 : c == 'm' ? gridshow::missingcolour
                                 : c == 'r' ? gridshow::referencecolour
                                            : gridshow::colour{grey, grey, grey};
      s += static_cast<char>(k.red);
      s += static_cast<char>(k.green);
      s += static_cast<char>(k.blue);
    }
  }
  return s;
}

const std::map<std::string, std::string> inputs = {{"image.pgm", image},
                                                   {"grid.txt", gridtext},
                                                   {"spots.txt", spots},
                                                   {"reference.txt", reference},
                                                   {"lattice.txt", latticetext}};

// Boxes first, then the h lines, the v lines, the reference grid on every other pixel, and the
// marks of the spots on top; the cross at (2.4, 2.5) is centred on the pixel (2, 3), halves up.
const std::vector<std::string> drawn = {
    "...c..r..",  //
    ".bbc..v..",  //
    ".cccccr..",  //
    ".bbc..v..",  //
    "hchchhmmm",  //
    "rcr.rmr.r",  //
    "cccc.mr..",  //
    "bcb..mv..",  //
};

TEST(gridshowoptions, spotsandreference) {
  const golden cases[] = {
      {"spot boxes, centres, a missing cell clipped at the border, and a dotted second grid",
       {"--spots", "spots.txt", "--reference", "reference.txt", "image.pgm", "grid.txt",
        "out.ppm"},
       inputs,
       "",
       0,
       "",
       imageline,
       {{"out.ppm", optionsppm(drawn)}}},
      {"the options after the files, and the spot table on standard input",
       {"image.pgm", "grid.txt", "out.ppm", "--reference", "reference.txt", "--spots", "-"},
       inputs,
       spots,
       0,
       "",
       imageline,
       {{"out.ppm", optionsppm(drawn)}}},
      {"the found lines in the colours of the options",
       {"--reference", "none.txt", "image.pgm", "grid.txt", "out.ppm"},
       {{"image.pgm", image}, {"grid.txt", gridtext}, {"none.txt", ""}},
       "",
       0,
       "",
       imageline,
       {{"out.ppm", optionsppm({"......v..", "......v..", "......v..", "......v..", "hhhhhhvhh",
                                "......v..", "......v..", "......v.."})}}},
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

std::string rgb(gridshow::colour c) {
  return {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
}

// The plain call keeps its colours, also when "--" ends the options and a file named like one
// follows.
TEST(gridshowoptions, plaincallsunchanged) {
  harness::scratch dir;
  for (const auto& [name, content] : inputs) dir.write(name, content);
  dir.write("--legend", "1 1 1 3 3\n");
  dir.write("groups.txt", "1 1 1 3 3\n");
  const harness::outcome plain =
      harness::run("gridshow", {"image.pgm", "grid.txt", "plain.ppm", "groups.txt"}, dir.dir());
  const harness::outcome ended = harness::run(
      "gridshow", {"--", "image.pgm", "grid.txt", "ended.ppm", "--legend"}, dir.dir());
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(ended.status, 0) << ended.err;
  const std::string picture = *dir.read("plain.ppm");
  EXPECT_EQ(picture, *dir.read("ended.ppm"));
  // The h line of row 4 and the box of rows 1..3 in the old colours: magenta and yellow.
  const std::size_t header = std::string("P6\n9 8\n255\n").size();
  EXPECT_EQ(picture.substr(header + (4 * 9 + 0) * 3, 3), rgb(gridshow::hcolour));
  EXPECT_EQ(picture.substr(header + (1 * 9 + 1) * 3, 3), rgb(gridshow::boxcolour));
}

// The width and height of a PPM, and its pixels; false when the header is not "P6 W H 255".
bool readppm(const std::string& ppm, int& columns, int& rows, std::string& pixels) {
  std::istringstream in(ppm);
  std::string magic;
  int top = 0;
  if (!(in >> magic >> columns >> rows >> top) || magic != "P6" || top != 255) return false;
  in.get();
  pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return pixels.size() == static_cast<std::size_t>(columns) * rows * 3;
}

std::string pixel(const std::string& pixels, int columns, int row, int column) {
  return pixels.substr((static_cast<std::size_t>(row) * columns + column) * 3, 3);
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

struct stripcase {
  const char* name;
  std::vector<std::string> options;
  std::string picture;  // the image given
  int columns, rows;    // of the picture written
  // Pixels that must have a colour: (row, column, colour).
  std::vector<std::tuple<int, int, gridshow::colour>> pixels;
};

// Font pixels are 5 x 7 per glyph, 6 per character and 11 rows per line of text, 3 of margin
// left and right, 10 between items, a swatch 7 wide and 3 before its words; one font pixel per
// 512 image columns. The strips are black, the text white.
TEST(gridshowoptions, strips) {
  std::string wide = "P2 1024 1 255\n";
  for (int i = 0; i < 1024; ++i) wide += "0 ";
  const gridshow::colour black = gridshow::stripcolour, white = gridshow::textcolour;
  const stripcase cases[] = {
      {"the caption: its widest item, \"1 h and 1 v lines drawn\", widens the picture and the "
       "four items take a line each",
       {"--lattice", "lattice.txt"},
       image,
       3 + 23 * 6 - 1 + 3,
       8 + 4 * 11,
       // the grey image, the black widening beside it, the "r" of "row" at (8 + 2, 3)
       {{0, 8, {grey, grey, grey}}, {0, 9, black}, {8 + 4, 3, white}, {8 + 2, 3, black}}},
      {"the legend of the plain lines: the two items do not fit one line of 75",
       {"--legend"},
       image,
       3 + 10 + 10 * 6 - 1 + 3,
       8 + 2 * 11,
       {{8 + 2, 3, gridshow::orange}, {8 + 8, 9, gridshow::orange}, {8 + 11 + 2, 3,
                                                                    gridshow::skyblue}}},
      {"the legend with spots and a reference: five lines",
       {"--legend", "--spots", "spots.txt", "--reference", "reference.txt"},
       image,
       3 + 10 + 22 * 6 - 1 + 3,
       8 + 5 * 11,
       // the spot box swatch beside the v line's, then centre, missing cell and reference
       {{8 + 11 + 2, 3 + 79, gridshow::bluishgreen},
        {8 + 22 + 2, 3, gridshow::centrecolour},
        {8 + 33 + 2, 3, gridshow::missingcolour},
        {8 + 44 + 2, 3, gridshow::referencecolour}}},
      {"caption above legend",
       {"--legend", "--lattice", "lattice.txt", "--spots", "spots.txt", "--reference",
        "reference.txt"},
       image,
       3 + 10 + 22 * 6 - 1 + 3,
       8 + 4 * 11 + 5 * 11,
       {{8 + 4, 3, white}, {8 + 44 + 2, 3, gridshow::orange}}},
      {"an image of 1024 columns: two image pixels per font pixel, both items on one line",
       {"--legend"},
       wide,
       1024,
       1 + 11 * 2,
       {{1 + 2 * 2, 3 * 2, gridshow::orange},
        {1 + 2 * 2 - 1, 3 * 2, black},
        {1 + 8 * 2 + 1, 9 * 2 + 1, gridshow::orange},
        {1 + 2 * 2, (3 + 79) * 2, gridshow::skyblue}}},
  };
  const bool withnetpbm = onpath("pamfile") && onpath("pnmtopng");
  if (!withnetpbm) std::cout << "pamfile or pnmtopng not found: pictures not checked by netpbm\n";
  for (const stripcase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    for (const auto& [name, content] : inputs) dir.write(name, content);
    dir.write("image.pgm", c.picture);
    std::vector<std::string> args = c.options;
    for (const char* file : {"image.pgm", "grid.txt", "out.ppm"}) args.push_back(file);
    const harness::outcome o = harness::run("gridshow", args, dir.dir());
    ASSERT_EQ(o.status, 0) << o.err;
    int columns = 0, rows = 0;
    std::string pixels;
    ASSERT_TRUE(readppm(*dir.read("out.ppm"), columns, rows, pixels));
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
    for (const auto& [row, column, colour] : c.pixels) {
      EXPECT_EQ(pixel(pixels, columns, row, column), rgb(colour)) << row << ", " << column;
    }
    if (withnetpbm) {
      EXPECT_EQ(netpbm("pamfile", dir.path("out.ppm")), 0);
      EXPECT_EQ(netpbm("pnmtopng", dir.path("out.ppm")), 0);
    }
  }
}

// The plain pictures of an image and the pictures with a legend; an empty image with a legend
// is the legend alone. (An empty image without strips is refused: 0 x 0 is no picture.) The
// PNG of each, written when the output's name ends in .png, holds the pixels of its PPM.
TEST(gridshowoptions, netpbmreadsthepictures) {
  if (!onpath("pamfile") || !onpath("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
  harness::scratch dir;
  for (const auto& [file, content] : inputs) dir.write(file, content);
  dir.write("empty.pgm", "P2 0 0 255\n");
  dir.write("wide.pgm", harness::writtenpgm(300, 2, std::vector<int>(600, 255)));
  struct picturerun {
    std::vector<std::string> options;
    const char* image;
  };
  const picturerun runs[] = {
      {{}, "image.pgm"},
      {{"--legend"}, "image.pgm"},
      {{"--legend"}, "empty.pgm"},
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

TEST(gridshowoptions, failures) {
  const std::string usage = "gridshow: usage: gridshow IMAGE GRID OUTPUT [GROUPLIST]\n";
  const golden cases[] = {
      failing("an unknown option", withfiles({"--legends"}), 1, "gridshow: unknown option --legends\n"),
      failing("an option without its file",
              {"--legend", "image.pgm", "grid.txt", "out.ppm", "--spots"}, 1,
              "gridshow: --spots needs a file\n"),
      failing("an option twice", withfiles({"--lattice", "lattice.txt", "--lattice", "lattice.txt"}), 1,
              "gridshow: --lattice given twice\n"),
      failing("a spot table and a group list",
              {"--spots", "spots.txt", "--", "image.pgm", "grid.txt", "out.ppm", "groups.txt"}, 1, "gridshow: --spots and GROUPLIST both give boxes: give one of them\n"),
      failing("standard input for two inputs", withfiles({"--spots", "-", "--lattice", "-"}), 1,
              "gridshow: standard input (-) given for more than one input\n"),
      failing("options without files", {"--legend", "--spots", "spots.txt"}, 1, usage),
      failing("a missing spot table", withfiles({"--spots", "none.txt"}), 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a group list as the spot table", withfiles({"--spots", "groups.txt"}), 2,
              imageline + "gridshow: groups.txt: line 1: not the spot table header\n",
              {{"groups.txt", "1 1 1 3 3\n"}}),
      failing("a spot record of a missing spot with a box", withfiles({"--spots", "bad.txt"}), 2,
              imageline + "gridshow: bad.txt: line 3: not a spot record\n",
              {{"bad.txt", spots.substr(0, spots.find("\n0\t1\t") + 1) +
                               "0\t1\t6.0\t7.0\t1\t1\t3\t3\t9\t1\t1\tmissing\n"}}),
      failing("a missing lattice", withfiles({"--lattice", "none.txt"}), 2,
              imageline + "gridshow: cannot read none.txt: No such file or directory\n"),
      failing("a lattice without its size", withfiles({"--lattice", "bad.txt"}), 2,
              imageline + "gridshow: bad.txt: rows is missing\n",
              {{"bad.txt", latticetext.substr(latticetext.find("columns"))}}),
      failing("a grid file as the lattice", withfiles({"--lattice", "grid.txt"}), 2,
              imageline + "gridshow: grid.txt: line 1 is not a name and a value: h 0 1 -4 4\n"),
      failing("a missing reference grid", withfiles({"--reference", "."}), 2,
              imageline + "gridshow: cannot read .: Is a directory\n"),
  };
  for (const golden& c : cases) harness::expectgolden("gridshow", c);
}

// The text of the strips is drawn in the font, each glyph from its top row, leftmost column
// first, after the left margin and the pad above the text.
TEST(gridshowoptions, font) {
  const gridshow::picture p = gridshow::withstrips({}, {{{std::nullopt, "1."}}});
  const std::vector<std::string> expected = {
      ".................",  //
      ".................",  //
      ".....#...........",  //
      "....##...........",  //
      ".....#...........",  //
      ".....#...........",  //
      ".....#...........",  //
      ".....#....##.....",  //
      "....###...##.....",  //
      ".................",  //
      ".................",  //
  };
  ASSERT_EQ(p.rows, 11);
  ASSERT_EQ(p.columns, 17);
  for (int row = 0; row < p.rows; ++row) {
    std::string line;
    for (int column = 0; column < p.columns; ++column) {
      line += p.rgb[(static_cast<std::size_t>(row) * 17 + column) * 3] != 0 ? '#' : '.';
    }
    EXPECT_EQ(line, expected[row]) << "row " << row;
  }
}

// Every character the strips can show has a glyph, of five columns.
TEST(gridshowoptions, glyphs) {
  lattice grid;
  grid.rowsteprow = -123.456;
  grid.columnstepcolumn = 7;
  std::vector<gridshow::stripitem> items = gridshow::captionitems(grid, 1234567890, 0);
  for (const gridshow::stripitem& item : gridshow::legenditems({true, true, true})) {
    items.push_back(item);
  }
  for (const gridshow::stripitem& item : items) {
    for (const char c : item.words) {
      const std::optional<gridshow::glyph> g = gridshow::glyphof(c);
      ASSERT_TRUE(g.has_value()) << "no glyph for '" << c << "' in " << item.words;
      for (const std::uint8_t row : *g) EXPECT_LT(row, 1 << gridshow::glyphcolumns) << c;
    }
  }
  EXPECT_FALSE(gridshow::glyphof('A').has_value());
}

TEST(gridshowoptions, caption) {
  struct captioncase {
    const char* name;
    double rowsteprow, rowstepcolumn, columnsteprow, columnstepcolumn;
    std::string rowperiod, columnperiod, rotation;
  };
  const captioncase cases[] = {
      {"upright", 16, 0, 0, 20, "row period 16.00 px", "column period 20.00 px",
       "rotation 0.00\xb0"},
      {"turned clockwise on the screen: the column step goes down", -1, 5, 1, 5,
       "row period 5.10 px", "column period 5.10 px", "rotation 11.31\xb0"},
      {"a turn that rounds to 0 has no sign", 16, 0.0001, -0.0001, 16, "row period 16.00 px",
       "column period 16.00 px", "rotation 0.00\xb0"},
      {"turned the other way", 16, 0, -16, 16, "row period 16.00 px", "column period 22.63 px",
       "rotation -45.00\xb0"},
  };
  for (const captioncase& c : cases) {
    SCOPED_TRACE(c.name);
    lattice grid;
    grid.rowsteprow = c.rowsteprow;
    grid.rowstepcolumn = c.rowstepcolumn;
    grid.columnsteprow = c.columnsteprow;
    grid.columnstepcolumn = c.columnstepcolumn;
    const std::vector<gridshow::stripitem> items = gridshow::captionitems(grid, 12, 0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].words, c.rowperiod);
    EXPECT_EQ(items[1].words, c.columnperiod);
    EXPECT_EQ(items[2].words, c.rotation);
    EXPECT_EQ(items[3].words, "12 h and 0 v lines drawn");
    for (const gridshow::stripitem& item : items) EXPECT_FALSE(item.swatch.has_value());
  }
}

}  // namespace
