// The whole chain on generated scans of known grids, without hints: every gap line between two
// spot rows (columns) that both show a spot is found once in grid.txt, no other line is, the
// worst error over a scan is at most 0.15 pixel and the mean at most 0.05; the toolkit's own
// chain, run in the normalised frame, gives the same lines within a pixel in grid-svm.txt. And
// the runs that cannot stand behind a grid end with a message and a non-zero status.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gridfile.h"
#include "imageread.h"
#include "imagewriters.h"
#include "linecompare.h"
#include "onpath.h"
#include "run.h"

namespace {

struct score {
  int expected = 0, matched = 0, missing = 0, extra = 0;
  double worst = 0, mean = 0;
};

// Every true line matched by the found lines of its family lying within `capture` of it at both
// ends; a true line matched by none or by several, and a found line matching none, are faults.
score compare(const std::vector<gridline>& truth, const std::vector<gridline>& found, int rows,
              int columns, double capture) {
  score s;
  s.expected = static_cast<int>(truth.size());
  double total = 0;
  std::vector<int> uses(found.size(), 0);
  for (const gridline& t : truth) {
    int matches = 0;
    double error = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
      if (found[k].family != t.family || endgap(t, found[k], rows, columns) > capture) continue;
      ++matches;
      ++uses[k];
      error = endgap(t, found[k], rows, columns);
    }
    if (matches != 1) {
      ++s.missing;
      continue;
    }
    ++s.matched;
    total += error;
    s.worst = std::max(s.worst, error);
  }
  for (int u : uses) s.extra += u == 0;
  s.mean = s.matched > 0 ? total / s.matched : 0;
  return s;
}

std::vector<gridline> lines(const harness::scratch& s, const std::string& name) {
  const gridread read = readgrid(s.read(name).value_or(""), gridothers::skipped);
  EXPECT_EQ(read.problem, "") << name;
  return read.lines;
}

struct scancase {
  const char* name;
  int columns, rows;
  std::vector<std::string> spots;  // spotgen options
  int chainmisses = 4;             // the true lines the reference chain may lack
};

// What gtest and ctest show of a case: its words.
void PrintTo(const scancase& c, std::ostream* out) {
  *out << c.name;
}

const scancase gapcases[] = {
    {"period 6", 256, 256, {"--rowperiod", "6", "--colperiod", "6", "--radius", "1.5"}},
    {"period 13.3", 512, 384, {"--rowperiod", "13.3", "--colperiod", "13.3", "--radius", "3"}},
    {"period 40", 640, 640, {"--rowperiod", "40", "--colperiod", "40", "--radius", "9"}},
    {"16 x 18", 540, 384, {"--rowperiod", "16", "--colperiod", "18", "--radius", "4"}},
    {"24 x 32", 512, 512, {"--rowperiod", "24", "--colperiod", "32", "--radius", "6"}},
    {"7 x 11.5", 400, 300, {"--rowperiod", "7", "--colperiod", "11.5", "--radius", "2"}},
    {"32 on 300 pixels", 300, 300, {"--rowperiod", "32", "--colperiod", "32", "--radius", "7"}},
    {"turned 0.2 degrees", 540, 540, {"--rotation", "0.2"}},
    {"turned 1 degree", 512, 512, {"--rotation", "1"}},
    {"turned -3 degrees, 17.3 x 15",
     512,
     512,
     {"--rowperiod", "17.3", "--colperiod", "15", "--rotation", "-3"}},
    {"noise 15", 512, 512, {"--noise", "15"}},
    {"20 % missing", 512, 512, {"--missing", "0.2", "--seed", "5"}},
    {"discs", 506, 510, {"--rowperiod", "15", "--colperiod", "11", "--shape", "disc"}},
    {"height / width 0.6",
     512,
     512,
     {"--rowperiod", "16", "--colperiod", "20", "--radius", "5", "--aspect", "0.6"}},
    // The normalised frame's mask keeps the dim spots on the ramp's bright side only: the chain
    // trains no line between rows it sees no spots of.
    {"ramp three times the spot contrast, dim spots",
     512,
     512,
     {"--peak", "40", "--ramp", "120", "--rampangle", "30", "--noise", "3"},
     12},
    {"spots cut by the border",
     501,
     371,
     {"--rowperiod", "16", "--colperiod", "18", "--rowoffset", "3", "--coloffset", "-2.5"}},
    {"spread sizes, blur and salt",
     512,
     512,
     {"--sizespread", "0.2", "--blur", "1.2", "--salt", "0.005", "--radius", "3.5"}},
    {"everything",
     600,
     500,
     {"--rowperiod", "14", "--colperiod", "19", "--rotation", "2", "--noise", "8", "--missing",
      "0.15", "--aspect", "0.6", "--radius", "5", "--rowoffset", "1"}},
};

// Each case runs as a test of its own, so that ctest runs them side by side.
class everygapline : public ::testing::TestWithParam<scancase> {};

TEST_P(everygapline, withinatenthofapixel) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  const scancase& c = GetParam();
  harness::scratch s;
  std::vector<std::string> args = {"--width", std::to_string(c.columns), "--height",
                                   std::to_string(c.rows)};
  args.insert(args.end(), c.spots.begin(), c.spots.end());
  args.insert(args.end(), {"scan.pgm", "truth.txt"});
  ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
  const auto start = std::chrono::steady_clock::now();
  const harness::outcome o = harness::run("gridfind", {"scan.pgm", "out"}, s.dir());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(o.status, 0) << o.err;

  const std::vector<gridline> truth = lines(s, "truth.txt");
  ASSERT_FALSE(truth.empty());
  const score fitted = compare(truth, lines(s, "out/grid.txt"), c.rows, c.columns, 1.5);
  EXPECT_EQ(fitted.missing, 0);
  EXPECT_EQ(fitted.extra, 0);
  EXPECT_LE(fitted.worst, 0.15);
  EXPECT_LE(fitted.mean, 0.05);
  // The reference chain: every line of the toolkit's own programs, mapped back, lies within a
  // pixel of a true gap. It cannot see the gap beside spots cut by the border (their boxes are
  // not square), so it may miss the outermost lines.
  const score chain = compare(truth, lines(s, "out/grid-svm.txt"), c.rows, c.columns, 1);
  EXPECT_EQ(chain.extra, 0) << "grid-svm.txt";
  EXPECT_LE(chain.missing, c.chainmisses) << "grid-svm.txt";
  // Every spot of the normalised frame sits alike within its pixels, so the chain's lines lie
  // where the lattice puts them; in a frame whose periods were not whole they strayed by a
  // third of a pixel on average.
  EXPECT_LE(chain.mean, 0.1) << "grid-svm.txt";
  // The picture shows the chain's lines only where they disagree with gridfit's.
  const bool redrawn =
      o.err.find("gridshow: the picture, with the chain's lines") != std::string::npos;
  EXPECT_EQ(redrawn, chain.missing > 0) << o.err;
  EXPECT_TRUE(s.read("out/grid.png").has_value());
  std::printf("%-48s %4d/%-4d %8.4f %8.4f %7.2f %4d/%-4d %8.4f %8.4f\n", c.name, fitted.matched,
              fitted.expected, fitted.worst, fitted.mean, took.count(), chain.matched,
              chain.expected, chain.worst, chain.mean);
}

// A test name from a case's words: letters and digits, the rest as underscores.
std::string casename(const ::testing::TestParamInfo<scancase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(gridfind, everygapline, ::testing::ValuesIn(gapcases), casename);

// A scan printed as blocks: gridfit's grid has every block's lines, and the chain runs on each
// block's own crop, its lines carried back into the scan with their block and compared with
// gridfit's block by block.
TEST(gridfind, blocks) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(
      harness::run("spotgen",
                   {"--width",         "300", "--height",        "260",      "--rowperiod", "12",
                    "--colperiod",     "12",  "--blockrows",     "2",        "--blockcols", "2",
                    "--blockspotrows", "8",   "--blockspotcols", "10",       "--blockgap",  "2.5",
                    "--blockshift",    "0.5", "scan.pgm",        "truth.txt"},
                   s.dir())
          .status,
      0);
  const harness::outcome o = harness::run("gridfind", {"-j", "2", "scan.pgm", "out"}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<gridline> truth = lines(s, "truth.txt");
  const std::vector<gridline> found = lines(s, "out/grid.txt");
  ASSERT_EQ(found.size(), truth.size());
  for (std::size_t n = 0; n < found.size(); ++n) {
    EXPECT_EQ(found[n].block, truth[n].block);
    EXPECT_EQ(found[n].family, truth[n].family);
    EXPECT_NEAR(found[n].position, truth[n].position, 0.1);
  }
  const std::vector<gridline> chain = lines(s, "out/grid-svm.txt");
  ASSERT_EQ(chain.size(), found.size());
  for (std::size_t n = 0; n < chain.size(); ++n) {
    EXPECT_EQ(chain[n].block, found[n].block);
    EXPECT_EQ(chain[n].family, found[n].family);
  }
  EXPECT_NE(o.err.find("gridfind: the chain on each of the 4 blocks, 2 at a time\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("gridcompare: 64 of 64 lines of the chain within 1 px of a line of "
                       "gridfit, 0 warnings\n"),
            std::string::npos)
      << o.err;
}

// The border cuts the third block column to one whole spot column and a column of cut spots:
// gridfit grids those blocks on their neighbours' lattices, the chain runs on the four others,
// and the comparison says once for each cut block that the chain has no lines of it.
TEST(gridfind, blockscuttoonecolumnleftoutofthechain) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(
      harness::run("spotgen",
                   {"--width",         "290", "--height",    "300",      "--rowperiod",     "12",
                    "--colperiod",     "12",  "--rowoffset", "12",       "--coloffset",     "12",
                    "--blockrows",     "2",   "--blockcols", "3",        "--blockspotrows", "10",
                    "--blockspotcols", "10",  "--blockgap",  "2",        "--blockshift",    "0.5",
                    "--seed",          "4",   "scan.pgm",    "truth.txt"},
                   s.dir())
          .status,
      0);
  const harness::outcome o = harness::run("gridfind", {"-j", "2", "scan.pgm", "out"}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines(s, "out/grid.txt").size(), lines(s, "truth.txt").size());
  for (const gridline& line : lines(s, "out/grid-svm.txt")) {
    EXPECT_TRUE(line.block != 2 && line.block != 5) << line.position << " of " << line.block;
  }
  EXPECT_NE(o.err.find("gridfind: the chain on each of the 4 blocks, 2 at a time\n"),
            std::string::npos)
      << o.err;
  const std::string report = *s.read("out/grid.json");
  for (const char* block : {"2", "5"}) {
    EXPECT_NE(report.find(std::string("\"block ") + block +
                          ": the chain has no lines of the block: not compared\""),
              std::string::npos)
        << report;
  }
}

// Rows and columns bowed 3 px: the chain's straight lines cannot follow them, and against
// gridfit's straight lines 18 of its 49 disagreed. Compared with gridfit's curves, every one of
// them agrees; the only warning left is a line at the border that the chain lacks.
TEST(gridfind, thechainagreeswiththecurvesofawarpedlattice) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(
      harness::run("spotgen", {"--width",  "256",         "--height", "256",      "--rowperiod",
                               "10",       "--colperiod", "10",       "--radius", "2.5",
                               "--rowbow", "3",           "--colbow", "-3",       "--noise",
                               "3",        "--seed",      "1",        "scan.pgm", "truth.txt"},
                   s.dir())
          .status,
      0);
  const harness::outcome o = harness::run("gridfind", {"scan.pgm", "out"}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(s.read("out/curves.txt").value_or("").empty()) << "the lattice is not warped";
  const std::string chain = std::to_string(lines(s, "out/grid-svm.txt").size());
  const std::string report = *s.read("out/grid.json");
  EXPECT_NE(report.find("\"lines\": " + chain + ", \"agreeing\": " + chain + ","),
            std::string::npos)
      << report;
  EXPECT_EQ(o.err.find("the chain's h line"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("the chain's v line"), std::string::npos) << o.err;
}

// Two spot rows in a scan 40 pixels high: gridfit's grid has one line between spot rows, which
// the chain cannot train its lines on; the run fails with framegrid's reason, not sidelabel's.
TEST(gridfind, tworowsfailatthechainwithareason) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(harness::run("spotgen",
                         {"--width", "400", "--height", "40", "--colperiod", "20", "--rowperiod",
                          "24", "--rowoffset", "10", "scan.pgm", "truth.txt"},
                         s.dir())
                .status,
            0);
  const harness::outcome o = harness::run("gridfind", {"-q", "scan.pgm", "out"}, s.dir());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("framegrid: the frame of 41 x 401 pixels holds at most one line between "
                       "spot rows: the chain needs three spot rows and three spot columns to "
                       "train its lines\ngridfind: stopped at framegrid (framegrid: the frame of "
                       "41 x 401 pixels holds at most one line between spot rows: the chain needs "
                       "three spot rows and three spot columns to train its lines)\n"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(s.read("out/grid.txt"));
}

// The picture of the image at `path`, as the scan reader reads it, for a page of a TIFF.
imagewriters::picture pictureof(const std::string& path, std::uint32_t subfiletype = 0) {
  imagefile image;
  EXPECT_EQ(readscan(path.c_str(), image, colourpick::none).status, imageload::ok);
  imagewriters::picture p{image.rows, image.columns, 1, 8, {}, subfiletype};
  for (std::size_t i = 0; i < image.size(); ++i) {
    p.samples.push_back(static_cast<std::uint16_t>(image.pixels[i]));
  }
  return p;
}

// The table with its header's channel names replaced: `from` each by `to`.
std::string renamed(std::string table, const std::vector<std::pair<std::string, std::string>>& as) {
  const std::size_t end = table.find('\n');
  std::string header = table.substr(0, end);
  for (const auto& [from, to] : as) {
    for (std::size_t at = 0; (at = header.find("\t" + from + ".", at)) != std::string::npos;) {
      header.replace(at + 1, from.size(), to);
      at += to.size();
    }
  }
  return header + table.substr(end);
}

// Two channels of one slide: the grid found once (on their sum, or on the channel --gridon
// names), both measured on it in columns named after their files, with the ratio; the pages of
// a TIFF are such channels, and give the same table; channels of another size, of one name or a
// --gridon beyond them are refused with the reason, naming the files as the user gave them.
TEST(gridfind, channelsofoneslide) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  std::filesystem::create_directory(s.path("other"));
  const auto make = [&](std::vector<std::string> options, const char* name) {
    options.insert(options.begin(), {"--width", "300", "--height", "260"});
    options.insert(options.end(), {name, "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", options, s.dir()).status, 0);
  };
  make({"--peak", "200", "--background", "20"}, "cy3.pgm");
  make({"--peak", "90", "--background", "35"}, "cy5.pgm");
  make({"--width", "280"}, "other/small.pgm");
  make({}, "other/cy3.pgm");
  // The slide as one TIFF, a preview after its pages.
  imagewriters::picture preview = pictureof(s.path("other/small.pgm"), FILETYPE_REDUCEDIMAGE);
  ASSERT_TRUE(imagewriters::writetiff(
      s.path("slide.tif"), {pictureof(s.path("cy3.pgm")), pictureof(s.path("cy5.pgm")), preview},
      {}));
  const struct {
    const char* gridon;  // "" for none: the sum
    const char* named;   // the report's word for it
  } grids[] = {{"", "sum"}, {"1", "cy3"}, {"2", "cy5"}};
  for (const auto& g : grids) {
    SCOPED_TRACE(g.named);
    const std::string out = std::string("out-") + g.named;
    std::vector<std::string> args = {"--with", "cy5.pgm", "cy3.pgm", out};
    if (*g.gridon != 0) args.insert(args.begin(), {"--gridon", g.gridon});
    const harness::outcome o = harness::run("gridfind", args, s.dir());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string table = s.read(out + "/spots.tsv").value_or("");
    const std::string header = table.substr(0, table.find('\n'));
    EXPECT_NE(header.find("\tflags\tcy3.fgpixels\t"), std::string::npos) << header;
    EXPECT_NE(header.find("\tcy5.fgpixels\t"), std::string::npos) << header;
    EXPECT_EQ(header.substr(header.size() - 6), "\tratio");
    EXPECT_NE(s.read(out + "/grid.json")
                  ->find("\"measured\": [\"cy3.pgm\", \"cy5.pgm\"], \"channels\": [\"cy3\", "
                         "\"cy5\"], \"gridon\": \"" +
                         std::string(g.named) + "\""),
              std::string::npos);
    EXPECT_EQ(lines(s, out + "/grid.txt").size(), lines(s, "truth.txt").size());
    // The same slide as the pages of one TIFF: the same grid and table, the same channel found
    // on, drawn out of the file for a page after the first.
    const std::string pages = std::string("pages-") + g.named;
    args = {"slide.tif", pages};
    if (*g.gridon != 0) args.insert(args.begin(), {"--gridon", g.gridon});
    const harness::outcome t = harness::run("gridfind", args, s.dir());
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(s.read(pages + "/grid.txt"), s.read(out + "/grid.txt"));
    EXPECT_EQ(
        renamed(s.read(pages + "/spots.tsv").value_or(""), {{"page1", "cy3"}, {"page2", "cy5"}}),
        table);
    const std::string named = *g.gridon == 0 ? "sum" : std::string("page") + g.gridon;
    EXPECT_NE(s.read(pages + "/grid.json")
                  ->find("\"channels\": [\"page1\", \"page2\"], \"gridon\": \"" + named + "\""),
              std::string::npos);
  }
  // The calls --steps prints for a slide, run by a shell, link the channels and leave the table.
  const harness::outcome steps =
      harness::run("gridfind", {"--steps", "--with", "cy5.pgm", "cy3.pgm", "shell"}, s.dir());
  ASSERT_EQ(steps.status, 0) << steps.err;
  s.write("steps.sh", steps.out);
  const std::string shell = std::filesystem::relative(
      "/bin/sh", std::filesystem::path(harness::program("gridfind")).parent_path());
  EXPECT_EQ(harness::run(shell, {"steps.sh"}, s.dir()).status, 0) << steps.out;
  EXPECT_EQ(s.read("shell/.gridfind.work/spots.tsv"), s.read("out-sum/spots.tsv"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string said;  // a line of the error stream
  } refusals[] = {
      {"a channel of another size, for the sum",
       {"--with", "other/small.pgm", "cy3.pgm", "bad"},
       1,
       "channelsum: other/small.pgm is 260x280 pixels but cy3.pgm is 260x300: the channels of "
       "one slide have one size"},
      {"a channel of another size, for the grid on the first",
       {"--gridon", "1", "--with", "other/small.pgm", "cy3.pgm", "bad"},
       1,
       "gridfit: other/small.pgm is 260x280 pixels but cy3.pgm is 260x300: the channels of one "
       "slide have one size"},
      {"two channels of one name",
       {"--with", "other/cy3.pgm", "cy3.pgm", "bad"},
       1,
       "gridfind: two channels named cy3.pgm: give each channel a name of its own"},
      {"a grid on no channel",
       {"--with", "cy5.pgm", "--gridon", "3", "cy3.pgm", "bad"},
       1,
       "gridfind: --gridon 3: the slide has 2 channels, every page of the scan and of each --with "
       "file"},
      {"a grid on a page the TIFF lacks",
       {"--gridon", "3", "slide.tif", "bad"},
       1,
       "gridfind: --gridon 3: the slide has 2 channels, every page of the scan and of each --with "
       "file"},
      {"a grid on a second channel of a scan of one",
       {"--gridon", "2", "cy3.pgm", "bad"},
       1,
       "gridfind: --gridon 2: the slide has 1 channel, every page of the scan and of each --with "
       "file"},
      {"a grid on no number",
       {"--gridon", "0", "cy3.pgm", "bad"},
       2,
       "gridfind: --gridon takes a channel, a whole number from 1: 0"},
      {"dark spots on the pages of a TIFF",
       {"--invert", "slide.tif", "bad"},
       1,
       "gridfind: --invert and a scan of 2 pages: dark spots are taken on one channel only"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    const harness::outcome o = harness::run("gridfind", r.args, s.dir());
    EXPECT_EQ(o.status, r.status);
    const std::string err = o.err.substr(0, o.err.find_last_not_of('\n') + 1);
    EXPECT_NE(err.find(r.said), std::string::npos) << o.err;
    EXPECT_FALSE(s.read("bad/grid.txt").has_value());
  }
}

// A run that cannot stand behind a grid says why, with a non-zero status, and leaves no grid.txt.
TEST(gridfind, failures) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  const std::string tryhelp = "Try 'gridfind --help' for more information.\n";
  const std::string hint =
      "gridfind: a period hint is a number of at least 1, or two separated by a comma: ";
  const std::string tiny = "P2 2 2 255 0 0 0 0";
  const std::vector<harness::golden> cases = {
      harness::row("three arguments")
          .args({"a", "b", "c"})
          .status(2)
          .err("gridfind: extra operand 'c'\n" + tryhelp),
      harness::row("an unknown option")
          .args({"-x", "image.pgm"})
          .status(2)
          .err("gridfind: unknown option '-x'\n" + tryhelp),
      harness::row("an unknown long option, with a value")
          .args({"image.pgm", "--x=3"})
          .status(2)
          .err("gridfind: unknown option '--x'\n" + tryhelp),
      harness::row("an unknown option bundled after a known one")
          .args({"-qx", "image.pgm"})
          .status(2)
          .err("gridfind: unknown option '-x'\n" + tryhelp),
      harness::row("an option without its value")
          .args({"image.pgm", "-p"})
          .status(2)
          .err("gridfind: option '-p' needs a value\n" + tryhelp),
      harness::row("a long option without its value")
          .args({"image.pgm", "--threshold"})
          .status(2)
          .err("gridfind: option '--threshold' needs a value\n" + tryhelp),
      harness::row("an empty times file, after =")
          .args({"--times=", "image.pgm"})
          .status(2)
          .err("gridfind: --times needs the name of a file\n"),
      harness::row("quiet and verbose")
          .args({"-q", "-v", "image.pgm"})
          .status(2)
          .err("gridfind: -q and -v say opposite things\n" + tryhelp),
      harness::row("a bundled count of processes after the operands")
          .args({"image.pgm", "out", "-qj0"})
          .status(2)
          .err("gridfind: -j takes a whole number from 1 to 4096: 0\n"),
      harness::row("a long option's value after =")
          .args({"--period=0", "image.pgm"})
          .status(2)
          .err(hint + "0\n"),
      harness::row("an operand after -- that looks like an option")
          .args({"--", "-x"})
          .status(1)
          .err("gridfind: cannot read -x\n"),
      harness::row("a hint that is no number")
          .args({"-p", "12,x", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err(hint + "12,x\n"),
      harness::row("a hint below 1")
          .args({"-p", "0", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err(hint + "0\n"),
      harness::row("a hint with two points")
          .args({"-p", "1.2.3", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err(hint + "1.2.3\n"),
      harness::row("a hint whose second line is no number")
          .args({"-p", "12\n,abc", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          // The hint quoted on one line, its line feed written as \n.
          .err(hint + "12\\n,abc\n"),
      harness::row("an empty hint")
          .args({"-p", "", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err(hint + "\n"),
      harness::row("an empty count of processes")
          .args({"-j", "", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err("gridfind: -j takes a whole number from 1 to 4096: \n"),
      harness::row("no processes")
          .args({"-j", "0", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err("gridfind: -j takes a whole number from 1 to 4096: 0\n"),
      // The bound of the programs gridfind hands -j to, refused before any of them runs.
      harness::row("more processes than the programs take")
          .args({"-j", "5000", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err("gridfind: -j takes a whole number from 1 to 4096: 5000\n"),
      harness::row("a count beyond 64 bits")
          .args({"-j", "99999999999999999999", "image.pgm"})
          .given("image.pgm", tiny)
          .status(2)
          .err("gridfind: -j takes a whole number from 1 to 4096: 99999999999999999999\n"),
      harness::row("a missing image")
          .args({"missing.pgm", "out"})
          .status(1)
          .err("gridfind: cannot read missing.pgm\n"),
      harness::row("an image of no known format")
          .args({"image.pgm", "out"})
          .given("image.pgm", "GIF89a")
          .status(1)
          .err("gridfind: image.pgm: not an image of a format read here (PNM, PAM, PNG, TIFF, "
               "JPEG)\n")
          .nofile("out/grid.txt"),
      // Refused at its first bytes: the whole would be copied in until the disk is full.
      harness::row("an endless stream of no known format on standard input")
          .args({"-", "out"})
          .inpath("/dev/zero")
          .status(1)
          .err("gridfind: standard input: not an image of a format read here (PNM, PAM, PNG, "
               "TIFF, JPEG)\n")
          .nofile("out/grid.txt"),
      harness::row("an image without spots")
          .args({"image.pgm", "out"})
          .given("image.pgm", tiny)
          .status(1)
          .err("gridfind: spotmask: setting the background to 0\n"
               "gridfind: gridfit: the lattice of the spot centres and the grid lines\n"
               "  gridfit: no spots in the masked image\n"
               "gridfind: what was found is drawn in out/failed.png\n"
               "gridfind: no credible grid in image.pgm (gridfit: no spots in the masked image)\n")
          .nofile("out/grid.txt"),
  };
  for (const harness::golden& c : cases) harness::expectgolden("gridfind", c);
}

// Scans on which no grid can be stood behind: each run ends with status 1, says why in its last
// line, and leaves no grid.txt but the picture of what it found.
TEST(gridfind, nocrediblegrid) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  struct scan {
    const char* name;
    std::vector<std::string> spots;  // spotgen options, 256 x 256 pixels
    std::string hint;
    std::string last;  // the last line of the error stream
  };
  const scan cases[] = {
      {"a featureless image",
       {"--peak", "0", "--noise", "0"},
       "",
       "gridfind: no credible grid in scan.pgm (gridfit: no spots: the mask keeps every pixel)\n"},
      {"noise only",
       {"--peak", "0", "--noise", "20"},
       "",
       "gridfind: no credible grid in scan.pgm (gridfit: one group covers 38% of the image: the "
       "spots are merged with the background)\n"},
      {"one spot",
       {"--rowperiod", "200", "--colperiod", "200", "--rowoffset", "100", "--coloffset", "100",
        "--radius", "5"},
       "",
       "gridfind: no credible grid in scan.pgm (gridfit: one group covers 36% of the image: the "
       "spots are merged with the background)\n"},
      {"one row of spots",
       {"--rowperiod", "200", "--colperiod", "16", "--rowoffset", "100"},
       "",
       "gridfind: no credible grid in scan.pgm (gridfit: no grid: the spots form a single row or "
       "column)\n"},
      {"a hint the spots contradict",
       {},
       "3000",
       "gridfind: no credible grid in scan.pgm (gridfit: the spot rows lie 16.00 px apart, not "
       "3000.00 as hinted)\n"},
  };
  for (const scan& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    std::vector<std::string> args = {"--width", "256", "--height", "256"};
    args.insert(args.end(), c.spots.begin(), c.spots.end());
    args.insert(args.end(), {"scan.pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
    std::vector<std::string> find;
    if (!c.hint.empty()) find = {"-p", c.hint};
    find.insert(find.end(), {"scan.pgm", "out"});
    const harness::outcome o = harness::run("gridfind", find, s.dir());
    EXPECT_EQ(o.status, 1);
    const std::size_t last = o.err.rfind('\n', o.err.size() - 2);
    EXPECT_EQ(o.err.substr(last == std::string::npos ? 0 : last + 1), c.last) << o.err;
    EXPECT_EQ(s.read("out/grid.txt"), std::nullopt);
    // What was found, drawn for a person to see why.
    EXPECT_EQ(s.read("out/failed.png").value_or("").rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  }
  // A scan cut short: the data ends before the header's count of pixels.
  harness::scratch s;
  ASSERT_EQ(
      harness::run("spotgen", {"--width", "64", "--height", "64", "scan.pgm", "t.txt"}, s.dir())
          .status,
      0);
  const std::string whole = s.read("scan.pgm").value_or("");
  s.write("cut.pgm", whole.substr(0, whole.size() / 2));
  const harness::outcome o = harness::run("gridfind", {"cut.pgm", "out"}, s.dir());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("the image data ends after"), std::string::npos) << o.err;
  EXPECT_EQ(s.read("out/grid.txt"), std::nullopt);
}

}  // namespace

namespace {

// The picture shows what gridfit left out of the grid: the fiducial marks in the corners, in
// the clutter table, marked and framed in clutter's colour on the scan. A failed run's picture
// marks the objects far from the spots' size on the lattice it refused so: fiducials, a label
// and blobs on a sparse scan.
TEST(gridfind, thepicturemarksclutter) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  const struct {
    const char* name;
    std::vector<std::string> scan;
    int status;
    const char* picture;
  } cases[] = {
      {"a grid",
       {"--width",    "400", "--height",   "300",  "--rowperiod", "30",  "--colperiod", "30",
        "--radius",   "7",   "--shape",    "disc", "--rowoffset", "114", "--coloffset", "114",
        "--spotrows", "5",   "--spotcols", "8",    "--fiducials", "8",   "--noise",     "3"},
       0,
       "grid.png"},
      {"no credible grid",
       {"--width", "300",      "--height", "240",       "--rowperiod", "14",     "--colperiod",
        "14",      "--radius", "3",        "--missing", "0.93",        "--seed", "3",
        "--blobs", "3",        "--label",  "SLIDE-7",   "--fiducials", "6"},
       1,
       "failed.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    std::vector<std::string> args = c.scan;
    args.insert(args.end(), {"scan.pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
    const harness::outcome o = harness::run("gridfind", {"--keep", "scan.pgm", "out"}, s.dir());
    ASSERT_EQ(o.status, c.status) << o.err;
    const std::string table = c.status == 0 ? "out/clutter.tsv" : "out/work/clutter.tsv";
    ASSERT_NE(s.read(table).value_or("").find("clutter"), std::string::npos);
    // The picture's pixels of the scan at 1:1 (the sheet is wider, the caption below).
    const std::string picture = s.path("out/" + std::string(c.picture));
    std::vector<imagefile> parts(3);
    const colourpick picks[] = {colourpick::red, colourpick::green, colourpick::blue};
    for (std::size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(readscan(picture.c_str(), parts[k], picks[k]).status, imageload::ok);
    }
    const auto clutter = [&](std::int32_t r, std::int32_t col) {
      const std::size_t at = static_cast<std::size_t>(r) * parts[0].columns + col;
      return parts[0].pixels[at] == 204 && parts[1].pixels[at] == 121 && parts[2].pixels[at] == 167;
    };
    int marked = 0;
    for (std::int32_t r = 0; r < std::stoi(c.scan[3]); ++r) {
      for (std::int32_t col = 0; col < std::stoi(c.scan[1]); ++col) marked += clutter(r, col);
    }
    EXPECT_GT(marked, 20) << "the marks and frames of the fiducials";
  }
}

// A failed run's picture, OUTDIR/failed.png, stands beside the earlier results, which stay as
// they were; the next run removes it, whether it finds a grid or fails before drawing one.
TEST(gridfind, thepictureofafailedrun) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  for (const auto& [name, missing] :
       {std::pair<const char*, const char*>{"good.pgm", "0"}, {"sparse.pgm", "0.95"}}) {
    ASSERT_EQ(
        harness::run("spotgen",
                     {"--width", "200", "--height", "200", "--rowperiod", "14", "--colperiod", "14",
                      "--radius", "3", "--missing", missing, "--seed", "3", name, "truth.txt"},
                     s.dir())
            .status,
        0);
  }
  s.write("notascan.pgm", "GIF89a");
  const std::string png = "\x89PNG\r\n\x1a\n";
  ASSERT_EQ(harness::run("gridfind", {"good.pgm", "out"}, s.dir()).status, 0);
  const std::string grid = s.read("out/grid.txt").value_or("");

  const harness::outcome failed = harness::run("gridfind", {"sparse.pgm", "out"}, s.dir());
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("\ngridfind: what was found is drawn in out/failed.png\n"
                            "gridfind: no credible grid in sparse.pgm (gridfit: no credible grid: "
                            "the spots lie 5.38 px off the lattice on average)\n"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(s.read("out/failed.png").value_or("").rfind(png, 0), 0u);
  EXPECT_EQ(s.read("out/grid.txt"), grid);

  // Found again: the picture of the failure goes with it.
  ASSERT_EQ(harness::run("gridfind", {"good.pgm", "out"}, s.dir()).status, 0);
  EXPECT_FALSE(std::filesystem::exists(s.path("out/failed.png")));
  // A failure that draws nothing leaves no picture of an earlier one.
  ASSERT_EQ(harness::run("gridfind", {"sparse.pgm", "out"}, s.dir()).status, 1);
  ASSERT_TRUE(std::filesystem::exists(s.path("out/failed.png")));
  EXPECT_EQ(harness::run("gridfind", {"notascan.pgm", "out"}, s.dir()).status, 1);
  EXPECT_FALSE(std::filesystem::exists(s.path("out/failed.png")));
  EXPECT_EQ(s.read("out/grid.txt"), grid);

  // With --keep the work folder holds what the picture was drawn from.
  const harness::outcome kept = harness::run("gridfind", {"--keep", "sparse.pgm", "kept"}, s.dir());
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(s.read("kept/failed.png").value_or("").rfind(png, 0), 0u);
  for (const char* file : {"found.txt", "reason.txt", "gridshow-failed.log"}) {
    EXPECT_TRUE(std::filesystem::exists(s.path(std::string("kept/work/") + file))) << file;
  }
}

// `--steps` prints the calls of a run; run by a shell as they stand, they leave in the work
// folder the grid that gridfind publishes. And gridfind reached through a symbolic link finds
// the programs beside its real file.
TEST(gridfind, thestepsasashellrunsthemandalink) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(harness::run(
                "spotgen",
                {"--width", "300", "--height", "260", "--rotation", "1", "scan.pgm", "truth.txt"},
                s.dir())
                .status,
            0);
  std::filesystem::create_directory(s.path("elsewhere"));
  std::filesystem::create_symlink(harness::program("gridfind"), s.path("elsewhere/gridfind"));
  const std::string link =
      std::filesystem::relative(s.path("elsewhere/gridfind"),
                                std::filesystem::path(harness::program("gridfind")).parent_path());
  const harness::outcome run = harness::run(link, {"-j", "2", "scan.pgm", "out"}, s.dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // The report names the scan as the user did, not by its place in the work folder.
  EXPECT_NE(s.read("out/grid.json")->find("\"inputs\": {\"scan\": \"scan.pgm\", "),
            std::string::npos);

  const harness::outcome steps =
      harness::run("gridfind", {"-j", "2", "--steps", "scan.pgm", "it's out"}, s.dir());
  ASSERT_EQ(steps.status, 0) << steps.err;
  EXPECT_EQ(steps.err, "");
  EXPECT_EQ(steps.out.rfind("mkdir -p -- 'it'\\''s out/.gridfind.work/sets'\n", 0), 0u)
      << steps.out;
  s.write("steps.sh", steps.out);
  const std::string shell = std::filesystem::relative(
      "/bin/sh", std::filesystem::path(harness::program("gridfind")).parent_path());
  const harness::outcome pasted = harness::run(shell, {"steps.sh"}, s.dir());
  EXPECT_EQ(pasted.status, 0) << pasted.err;
  for (const char* file : {"grid.txt", "grid-svm.txt", "spots.tsv", "grid.json", "grid.png"}) {
    EXPECT_EQ(s.read(std::string("it's out/.gridfind.work/") + file),
              s.read(std::string("out/") + file))
        << file;
  }
  EXPECT_FALSE(std::filesystem::exists(s.path("it's out/grid.txt")));
}

}  // namespace

namespace {

// spotgen's default spots on 200 x 160 pixels, as scan.pgm with its truth t.txt: a scan whose
// grid is found; spotgen's status.
int smallscan(const harness::scratch& s) {
  return harness::run("spotgen", {"--width", "200", "--height", "160", "scan.pgm", "t.txt"},
                      s.dir())
      .status;
}

// The options a text names: "-x" and "--name" words, a manual page's "\-x" and "\-\-name".
std::set<std::string> optionsnamed(const std::string& text) {
  std::set<std::string> names;
  const std::regex option(R"((^|[\s,])(-[a-z]|--[a-z]+)\b)");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), option); m != std::sregex_iterator();
       ++m) {
    names.insert((*m)[2]);
  }
  return names;
}

// --help and the manual page's OPTIONS name the same options.
TEST(gridfind, helpandmanualpagenamethesameoptions) {
  const harness::outcome help = harness::run("gridfind", {"--help"}, "/");
  ASSERT_EQ(help.status, 0);
  std::string listed;  // the names column of the help's option lines
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) == 0) listed += line.substr(0, line.find("  ", 2)) + "\n";
  }
  std::ifstream page(MANPAGE);
  std::ostringstream whole;
  whole << page.rdbuf();
  std::string man = whole.str();
  man = man.substr(man.find(".SH OPTIONS"));
  man = man.substr(0, man.find(".SH FILES"));
  std::string entries;  // the line after each .TP: the option it describes
  for (std::size_t at = man.find(".TP\n"); at != std::string::npos;
       at = man.find(".TP\n", at + 1)) {
    const std::size_t start = at + 4;
    entries += man.substr(start, man.find('\n', start) - start) + "\n";
  }
  entries = std::regex_replace(entries, std::regex(R"(\\-)"), "-");
  EXPECT_EQ(optionsnamed(listed), optionsnamed(entries)) << listed << "\n" << entries;
  EXPECT_GE(optionsnamed(listed).size(), 16u) << listed;
}

// -q says nothing on a run that finds its grid, -v says every call it makes; options may follow
// the operands, and long ones take their value after "=".
TEST(gridfind, quietandverbose) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(smallscan(s), 0);
  const harness::outcome quiet = harness::run("gridfind", {"scan.pgm", "q", "-qj2"}, s.dir());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(s.read("q/gridtrain.log").value_or("").find(" lines trained"), std::string::npos);
  const harness::outcome verbose =
      harness::run("gridfind", {"--verbose", "--jobs=2", "scan.pgm", "v"}, s.dir());
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("gridfind: runs " + harness::program("spotmask") +
                             " --binary --name scan.pgm -- "),
            std::string::npos)
      << verbose.err;
  EXPECT_NE(
      verbose.err.find("gridfind: runs " + harness::program("setbands") + " v/.gridfind.work/"),
      std::string::npos)
      << verbose.err;
  const std::regex done(R"(\ngridfind: done in [0-9]+ ms: the grid is in v/grid.txt\n$)");
  EXPECT_TRUE(std::regex_search(verbose.err, done)) << verbose.err;
  EXPECT_EQ(s.read("q/grid.txt"), s.read("v/grid.txt"));
}

// An OUTDIR path of over 1000 bytes: every program, svm-train among them, gets names it takes.
TEST(gridfind, alongoutputpath) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_EQ(smallscan(s), 0);
  std::string out;
  for (const char* level : {"", "/", "/", "/"}) out += level + std::string(250, 'a');
  const harness::outcome o = harness::run("gridfind", {"-q", "scan.pgm", out}, s.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(s.read(out + "/grid-svm.txt").value_or(""), "");
}

}  // namespace
