// The real gridfit on scans made by spotgen and masked by spotmask: every true gap line found
// within 0.15 px over the whole image, and failures with one message and their status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gridfile.h"
#include "grouplist.h"
#include "lattice.h"
#include "linecompare.h"
#include "run.h"
#include "spottable.h"

namespace {

constexpr double tolerance = 0.15;
// Lines of spots at 3 noise deviations, from the lattice of all of them.
constexpr double faintdistance = 0.1;

std::vector<gridline> readlines(const std::string& text) {
  const gridread read = readgrid(text, gridothers::skipped);
  EXPECT_EQ(read.problem, "");
  return read.lines;
}

struct scancase {
  const char* name;
  int width, height;
  std::vector<std::string> spots;  // spotgen options
};

// Two noisy scans the fit's tables share.
const scancase turnednoisy = {"turned -3 degrees, noisy",
                              540,
                              540,
                              {"--rowperiod", "13.5", "--colperiod", "17.25", "--radius", "3.5",
                               "--rotation", "-3", "--noise", "8"}};
const scancase thirdmissing = {
    "a third missing, noisy",
    800,
    800,
    {"--rowperiod", "11.3", "--colperiod", "11.3", "--radius", "2.6", "--rotation", "-1.3",
     "--missing", "0.3", "--noise", "20", "--seed", "5"}};

// Makes the scan and its mask in `dir`; the truth goes to truth.txt.
void makescan(const harness::scratch& dir, const scancase& c) {
  std::vector<std::string> args = {"--width", std::to_string(c.width), "--height",
                                   std::to_string(c.height)};
  args.insert(args.end(), c.spots.begin(), c.spots.end());
  args.insert(args.end(), {"scan.pgm", "truth.txt"});
  ASSERT_EQ(harness::run("spotgen", args, dir.dir()).status, 0);
  ASSERT_EQ(harness::run("spotmask", {"scan.pgm", "masked.pgm"}, dir.dir()).status, 0);
}

// The last line of what a program said, with its line feed.
std::string lastline(const std::string& said) {
  return said.substr(said.rfind('\n', said.size() - 2) + 1);
}

const std::vector<std::string> outputs = {"scan.pgm", "masked.pgm", "grid.txt", "spots.tsv",
                                          "lattice.txt"};

// gridfit's run on the scan of `c`, made in `dir`.
harness::outcome fitted(const harness::scratch& dir, const scancase& c) {
  makescan(dir, c);
  return harness::run("gridfit", outputs, dir.dir());
}

// The words `front`, then `paths`.
std::vector<std::string> with(std::vector<std::string> front,
                              const std::vector<std::string>& paths) {
  front.insert(front.end(), paths.begin(), paths.end());
  return front;
}

// Every true gap line of the scan in `dir` found within `within` px by the run, no found line
// between true ones, and the other outputs readable.
void expectlines(const harness::scratch& dir, const scancase& c, const harness::outcome& run,
                 double within) {
  const std::vector<gridline> truth = readlines(*dir.read("truth.txt"));
  const std::vector<gridline> found = readlines(*dir.read("grid.txt"));
  // Each true line has a found line within `within`; a found line without a true one
  // may only lie beyond the true ones, where a turned grid's row reaches in at a corner.
  std::vector<bool> matched(found.size(), false);
  for (const gridline& t : truth) {
    const std::optional<nearestline> near = nearest(t, found, c.height, c.width);
    const double best = near ? near->gap : HUGE_VAL;
    EXPECT_LT(best, within) << "true line at " << t.position;
    if (best < within) matched[near->index] = true;
  }
  for (std::size_t n = 0; n < found.size(); ++n) {
    if (matched[n]) continue;
    double first = HUGE_VAL, last = -HUGE_VAL;
    for (const gridline& t : truth) {
      if (t.family != found[n].family) continue;
      first = std::min(first, t.position);
      last = std::max(last, t.position);
    }
    EXPECT_TRUE(found[n].position < first || found[n].position > last)
        << "a found line at " << found[n].position << " between true ones";
  }
  // The other outputs read back through their own modules.
  EXPECT_EQ(readspottable(*dir.read("spots.tsv")).problem, "");
  lattice grid;
  std::string why;
  EXPECT_TRUE(parselattice(*dir.read("lattice.txt"), grid, why)) << why;
  const std::string report = *dir.read("grid.json");
  EXPECT_NE(report.find("\"spottable\": \"spots.tsv\""), std::string::npos);
  // The report says what made it: the toolkit, the inputs as named and read, every option.
  EXPECT_NE(report.find("\"toolkit\": {\"name\": \"spotgrid\", \"version\": \"" +
                        std::string(SPOTGRID_VERSION) + "\"}"),
            std::string::npos);
  EXPECT_NE(
      report.find("\"inputs\": {\"scan\": \"scan.pgm\", \"masked\": \"masked.pgm\", \"rows\": " +
                  std::to_string(c.height) + ", \"columns\": " + std::to_string(c.width) +
                  ", \"maxgrey\": "),
      std::string::npos);
  EXPECT_NE(report.find("\"options\": {\"hint\": null, \"channel\": null, \"summary\": null}"),
            std::string::npos);
  EXPECT_NE(report.find("\"statuses\": {\"used\": "), std::string::npos);
  EXPECT_EQ(report.find("rms"), std::string::npos) << "the residual has one name";
  // One summary line; the image reader itself says nothing.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(gridfit, findseverygaplinewithinatenthofapixel) {
  const scancase cases[] = {
      {"16 x 16", 512, 512, {"--missing", "0.05"}},
      {"10 x 14, noisy",
       500,
       504,
       {"--rowperiod", "10", "--colperiod", "14", "--radius", "2.5", "--noise", "10"}},
      {"spots cut by every border",
       470,
       500,
       {"--rowperiod", "16", "--colperiod", "18", "--rowoffset", "2", "--coloffset", "1",
        "--radius", "4"}},
      {"turned 0.2 degrees",
       540,
       384,
       {"--rowperiod", "16", "--colperiod", "18", "--radius", "4", "--rotation", "0.2"}},
      {"turned -3 degrees",
       540,
       540,
       {"--rowperiod", "13.5", "--colperiod", "17.25", "--radius", "3.5", "--rotation", "-3",
        "--noise", "8"}},
      {"period 32 on 300 px",
       300,
       300,
       {"--rowperiod", "32", "--colperiod", "32", "--radius", "6"}},
      {"period 6", 240, 240, {"--rowperiod", "6", "--colperiod", "6", "--radius", "1.5"}},
      {"period 40, disc spots",
       400,
       400,
       {"--rowperiod", "40", "--colperiod", "40", "--radius", "9", "--shape", "disc"}},
  };
  for (const scancase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    makescan(dir, c);
    const harness::outcome run = harness::run("gridfit", outputs, dir.dir());
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, c, run, tolerance);
  }
}

// A grid whose rows and columns stray from its lattice no further than their spots' noise takes
// the lattice's lines, fitted to all spots, and is far nearer the truth than each row's own;
// one whose columns drift, too little for a warp, keeps each row's and column's own. The report
// says which and why.
TEST(gridfit, takesthelatticeslineswherethelinesstraybynoisealone) {
  const struct {
    scancase scan;
    const char* source;
    double within;
  } cases[] = {
      {turnednoisy, "lattice", 0.01},
      {thirdmissing, "lattice", 0.015},
      {{"columns drifting by 0.4 %", 512, 512, {"--coldrift", "0.004", "--noise", "3"}},
       "rows",
       0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.name);
    harness::scratch dir;
    const harness::outcome run = fitted(dir, c.scan);
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, c.scan, run, c.within);
    const std::string report = *dir.read("grid.json");
    EXPECT_NE(report.find(std::string("\"linesfrom\": {\"source\": \"") + c.source + "\""),
              std::string::npos)
        << report.substr(0, report.find("\"lines\""));
  }
}

// Discs drawn by the share of each pixel they cover, all at one sub-pixel phase, at the phases
// where the window's centre lay furthest off (its lines 0.015 to 0.018 px off on these scans):
// every line within 0.005 px, each at the phase's own offset.
TEST(gridfit, discsliewhereeverthepixelgridcutsthem) {
  const struct {
    const char *radius, *period, *offset;
  } cases[] = {{"1.5", "10", "5.4"}, {"2.76", "15", "7.8"}, {"2.76", "15", "8.2"}};
  for (const auto& c : cases) {
    const scancase scan = {
        "disc",
        300,
        300,
        {"--rowperiod", c.period, "--colperiod", c.period, "--rowoffset", c.offset, "--coloffset",
         c.offset, "--radius", c.radius, "--shape", "disc", "--coverage", "16", "--noise", "0"}};
    SCOPED_TRACE(std::string("radius ") + c.radius + ", offset " + c.offset);
    harness::scratch dir;
    const harness::outcome run = fitted(dir, scan);
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, scan, run, 0.005);
  }
}

// Scans whose spots' shape is easily mistaken: gaussian spots among as many specks, sharp discs
// of their size, that fit a gaussian far worse than the spots fit a disc (with disc centres their
// lines lay 0.10 to 0.17 px off, status 0). Every line within 0.01 px.
TEST(gridfit, centresfollowtheshapeofmostspots) {
  const struct {
    const char *period, *radius, *seed;
  } cases[] = {{"12.7", "1.5", "1"}, {"15.5", "1.5", "2"}, {"15.5", "2", "4"}};
  for (const auto& c : cases) {
    const scancase scan = {"gaussians among specks",
                           300,
                           240,
                           {"--rowperiod", c.period, "--colperiod", c.period, "--radius", c.radius,
                            "--specks", "300", "--noise", "3", "--seed", c.seed}};
    SCOPED_TRACE(std::string("period ") + c.period + ", radius " + c.radius + ", seed " + c.seed);
    harness::scratch dir;
    const harness::outcome run = fitted(dir, scan);
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, scan, run, 0.01);
  }
}

// Faint spots, and a hot pixel that sets the mask's threshold above every spot: the mask's
// groups give no grid, the spots found on the scan alone do. Peaks of 3 noise deviations.
TEST(gridfit, findsfaintspotsonthescanalone) {
  const struct {
    scancase scan;
    bool hotpixel;  // one pixel of the scan set to 65535 before it is masked
  } cases[] = {
      {{"gaussian spots, peak 30 over noise 10",
        512,
        512,
        {"--radius", "3", "--peak", "30", "--noise", "10", "--background", "60", "--spread", "0"}},
       false},
      {{"disc spots, peak 30 over noise 10",
        512,
        512,
        {"--radius", "3", "--shape", "disc", "--peak", "30", "--noise", "10", "--background", "60",
         "--spread", "0"}},
       false},
      {{"16 bits, peak 120 over noise 40 at 1000",
        512,
        512,
        {"--maxgrey", "65535", "--radius", "3", "--peak", "120", "--noise", "40", "--background",
         "1000", "--spread", "0"}},
       false},
      {{"16 bits, spots below 256 and a hot pixel", 256, 256, {"--maxgrey", "65535"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.name);
    harness::scratch dir;
    makescan(dir, c.scan);
    if (c.hotpixel) {
      std::string scan = *dir.read("scan.pgm");
      // The first pixel of the 100th row: past the header's four words and 99 rows.
      std::size_t at = 0;
      for (int word = 0; word < 4 + 99 * c.scan.width; ++word) {
        at = scan.find_first_not_of(" \n", scan.find_first_of(" \n", at));
      }
      scan.replace(at, scan.find_first_of(" \n", at) - at, "65535");
      dir.write("scan.pgm", scan);
      ASSERT_EQ(harness::run("spotmask", {"scan.pgm", "masked.pgm"}, dir.dir()).status, 0);
    }
    const harness::outcome run = harness::run("gridfit", outputs, dir.dir());
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, c.scan, run, faintdistance);
  }
}

// Large gaussians on a background rising by twice their peak: the mask holds half of them, the
// detection all. Its blocks of background medians rise with the share of spot in each, which
// beats with the period (25.64 against 32 px); their slopes under the spots moved whole rows by
// up to 0.11 px, and the rows' own lines were taken. Each spot's own plane leaves the rows
// straight, as they are, and the lines are the lattice's.
TEST(gridfit, spotsonarampstayinline) {
  const scancase ramp = {
      "a ramp of 120 under peaks of 60", 512, 512, {"--rowperiod", "25.64", "--colperiod", "25.64",
                                                    "--radius",    "7.17",  "--rotation",  "-0.15",
                                                    "--noise",     "4",     "--missing",   "0.05",
                                                    "--seed",      "1",     "--peak",      "60",
                                                    "--ramp",      "120",   "--rampangle", "326"}};
  harness::scratch dir;
  const harness::outcome run = fitted(dir, ramp);
  ASSERT_EQ(run.status, 0) << run.err;
  expectlines(dir, ramp, run, 0.03);
  EXPECT_NE(dir.read("grid.json").value_or("").find("\"linesfrom\": {\"source\": \"lattice\""),
            std::string::npos);
}

// The FNV-1a digest of a file's bytes.
std::uint64_t digest(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3;
  }
  return h;
}

// The arithmetic of the fit is fixed: every output stays the same to the byte, here as digests
// of the grid, the spot table, the lattice and the report on scans of every kind.
TEST(gridfit, outputsstaythesameonatableofscans) {
  const struct {
    scancase scan;
    std::uint64_t grid, spots, lattice, report;
  } cases[] = {
      {{"period 6", 240, 240, {"--rowperiod", "6", "--colperiod", "6", "--radius", "1.5"}},
       0xfda09782c5d069af,
       0xfef308274b647aba,
       0x86c8863a24bb0e6d,
       0xaa8bbee649960309},
      {{"period 40, disc spots",
        400,
        400,
        {"--rowperiod", "40", "--colperiod", "40", "--radius", "9", "--shape", "disc"}},
       0x0522de04ac8de1d5,
       0xdb01d6b7ac3a9fbe,
       0xbd6b063001e68e16,
       0x157a4c081d58c3c4},
      {turnednoisy, 0x092f3e469c69f643, 0x7377b0d4afdc966f, 0xdb38394bf988c391, 0x1d5671680d7771d7},
      {{"aspect 0.6, turned 3 degrees, missing spots",
        600,
        360,
        {"--rowperiod", "12", "--colperiod", "20", "--radius", "3", "--rotation", "3", "--missing",
         "0.1", "--noise", "12"}},
       0x1dbd7242a7296c85,
       0x5bb096c04a3e7465,
       0x6a738c8a65dedb39,
       0x3789b55b7ad05a25},
      {{"aspect 1.7, turned -2.5 degrees, missing spots",
        360,
        600,
        {"--rowperiod", "20", "--colperiod", "12", "--radius", "3", "--rotation", "-2.5",
         "--missing", "0.2", "--seed", "7"}},
       0xe8266e2c46f930ed,
       0xeba9ed04ce48f050,
       0x828adc26c3afcb83,
       0xed1d0889ca2c65b1},
      {{"spots cut by every border",
        470,
        500,
        {"--rowperiod", "16", "--colperiod", "18", "--rowoffset", "2", "--coloffset", "1",
         "--radius", "4"}},
       0x45c32e3e4d77c89c,
       0x96d918fa21d97fd1,
       0x679aca46d1514342,
       0x26595cc1393c022d},
      {{"period 7, very noisy",
        640,
        384,
        {"--rowperiod", "7", "--colperiod", "7", "--radius", "1.8", "--rotation", "1", "--noise",
         "15", "--seed", "3"}},
       0xc150b682f71a7169,
       0x506209a688dac4c0,
       0x876dd50a550ca1fe,
       0x3cea5fef0d10dae8},
      {thirdmissing, 0xd375c58d909315c8, 0x52dab32a8e7de506, 0xa689bd6af1af4745,
       0x511916fdec29ff09},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.name);
    harness::scratch dir;
    const harness::outcome run = fitted(dir, c.scan);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(digest(*dir.read("grid.txt")), c.grid);
    EXPECT_EQ(digest(*dir.read("spots.tsv")), c.spots);
    EXPECT_EQ(digest(*dir.read("lattice.txt")), c.lattice);
    EXPECT_EQ(digest(*dir.read("grid.json")), c.report);
  }
}

TEST(gridfit, saysthereisnogrid) {
  const struct {
    const char* name;
    scancase scan;
    int status;
    std::string message;
    // What a picture of the failure needs: the spots found (the lines of the group list, 2 for
    // "more than one"; the blank scan's one group is the whole mask) and the lattice refused,
    // only where the spots gave one.
    std::size_t found;
    bool refused;
  } cases[] = {
      {"a blank scan",
       {"", 64, 64, {"--peak", "0", "--noise", "0"}},
       4,
       "gridfit: no spots: the mask keeps every pixel\n",
       1,
       false},
      {"one spot",
       {"",
        40,
        40,
        {"--rowperiod", "40", "--colperiod", "40", "--rowoffset", "20", "--coloffset", "20"}},
       4,
       "gridfit: no grid: a single whole spot\n",
       1,
       false},
      {"one row of spots",
       {"", 200, 30, {"--rowperiod", "30", "--rowoffset", "15"}},
       4,
       "gridfit: no grid: the spots form a single row or column\n",
       2,
       false},
      {"noise only",
       {"", 200, 200, {"--peak", "0", "--noise", "10"}},
       5,
       "gridfit: one group covers 46% of the image: the spots are merged with the background\n",
       2,
       false},
      {"dark spots on a light background",
       {"", 200, 200, {"--background", "220", "--peak", "-150", "--seed", "2"}},
       5,
       "gridfit: one group covers 92% of the image: the spots are merged with the background; "
       "the scan's dark spots lie on a grid: try --invert, or leave it out if given\n",
       1,
       false},
      {"two lattices side by side",
       {"",
        400,
        300,
        {"--rowperiod", "14", "--colperiod", "14", "--radius", "3", "--secondperiod", "23",
         "--secondrotation", "10", "--secondfrom", "200"}},
       4,
       "gridfit: no credible grid: two lattices, 304 spots on one of periods 14.00 x 14.00 and "
       "108 on another of periods 23.00 x 23.00 turned 10.0 degrees from it; crop the scan to "
       "one grid\n",
       2,
       true},
      {"two lattices laid over each other",
       {"",
        400,
        300,
        {"--rowperiod", "14", "--colperiod", "14", "--radius", "3", "--secondperiod", "21",
         "--secondrotation", "20"}},
       4,
       "gridfit: no credible grid: two lattices, 481 spots on one of periods 14.00 x 14.00 and "
       "117 on another of periods 21.00 x 21.00 turned 20.0 degrees from it; crop the scan to "
       "one grid\n",
       2,
       true},
      // Smoothed for faint spots, the first lattice's spots merge into blobs and the second
      // lattice alone looked like the scan's grid, over half of it.
      {"two lattices, the first merged at a coarse scale",
       {"", 400, 300, {"--rowperiod",      "17.76", "--colperiod",    "21.61",
                       "--radius",         "3.9",   "--shape",        "gauss",
                       "--rotation",       "0.22",  "--noise",        "8",
                       "--seed",           "3",     "--secondperiod", "23.12",
                       "--secondrotation", "16.59", "--secondfrom",   "200"}},
       4,
       "gridfit: no credible grid: two lattices, 153 spots on one of periods 17.76 x 21.61 and "
       "104 on another of periods 23.12 x 23.12 turned 16.4 degrees from it; crop the scan to "
       "one grid\n",
       2,
       true},
      // The second lattice's spots merge with the first's: the centres off the first lie on
      // the two lattices' beat, no lattice of their own, and were taken for clutter.
      {"two lattices laid over each other, the second merged with the first",
       {"", 320, 240, {"--rowperiod",    "16.52", "--colperiod",      "16.52",
                       "--radius",       "4.92",  "--shape",          "disc",
                       "--rotation",     "-2.1",  "--noise",          "8",
                       "--missing",      "0.02",  "--seed",           "10",
                       "--secondperiod", "23.68", "--secondrotation", "8.83"}},
       4,
       "gridfit: no credible grid: 89 of 216 spots of the usual size lie off the lattice of "
       "periods 16.52 x 16.52 in its empty cells, on no lattice of their own: a second grid laid "
       "over it, its spots merged with the first's? crop the scan to one grid\n",
       2,
       true},
      {"two lattices of faint spots, seen on the scan alone",
       {"", 400, 300, {"--rowperiod",  "14", "--colperiod",    "14", "--radius",         "3",
                       "--background", "60", "--peak",         "20", "--noise",          "8",
                       "--seed",       "3",  "--secondperiod", "23", "--secondrotation", "10",
                       "--secondfrom", "200"}},
       4,
       "gridfit: no credible grid: two lattices, 283 spots on one of periods 13.99 x 14.00 and "
       "81 on another of periods 22.98 x 23.00 turned 10.0 degrees from it; crop the scan to "
       "one grid\n",
       2,
       true},
      // Facing spots 1.2 periods apart: the two blocks of the last block column fitted as one
      // lattice lie 0.79 px off it, within a quarter of the spot's size but not of the period.
      {"two blocks close enough to link as one",
       {"", 500, 400, {"--rowperiod",     "12", "--colperiod", "12",  "--rowoffset",     "12",
                       "--coloffset",     "12", "--radius",    "3",   "--noise",         "6",
                       "--blockrows",     "2",  "--blockcols", "3",   "--blockspotrows", "12",
                       "--blockspotcols", "10", "--blockgap",  "1.2", "--blockshift",    "0.5",
                       "--blockturn",     "5",  "--seed",      "2"}},
       4,
       "gridfit: block 5 (block row 1, block column 2): no credible grid: the spots lie 0.79 px "
       "off the lattice on average\n",
       2,
       true},
      // No spots, five blobs: three of their groups gave a lattice of 230 x 136 px.
      {"a few blobs",
       {"",
        700,
        600,
        {"--rowperiod", "30", "--colperiod", "30", "--radius", "6", "--missing", "1", "--blobs",
         "5", "--noise", "6", "--seed", "2"}},
       4,
       "gridfit: no grid: the spots form a single row or column\n",
       2,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    makescan(dir, c.scan);
    const harness::outcome run = harness::run("gridfit", outputs, dir.dir());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(lastline(run.err), c.message);
    EXPECT_EQ(dir.read("grid.txt"), std::nullopt);
    EXPECT_EQ(dir.read("grid.json"), std::nullopt);
    EXPECT_EQ(dir.read("lattice.txt"), std::nullopt);

    const harness::outcome told = harness::run(
        "gridfit", with({"--found", "found.txt", "--reason", "reason.txt"}, outputs), dir.dir());
    EXPECT_EQ(told.status, c.status);
    EXPECT_EQ("gridfit: " + dir.read("reason.txt").value_or(""), c.message);
    const std::string found = dir.read("found.txt").value_or("none");
    const std::size_t lines =
        static_cast<std::size_t>(std::count(found.begin(), found.end(), '\n'));
    EXPECT_EQ(std::min<std::size_t>(lines, 2), c.found) << found;
    EXPECT_EQ(readgroupboxes(found).size(), lines) << found;
    lattice refused;
    std::string why;
    EXPECT_EQ(parselattice(dir.read("lattice.txt").value_or(""), refused, why), c.refused) << why;
    EXPECT_EQ(dir.read("grid.txt"), std::nullopt);
    EXPECT_EQ(dir.read("spots.tsv"), std::nullopt);
  }
}

// The lattice as the spots give it at any turn: its shortest steps, not an axis-parallel lattice
// of shorter period with half its cells empty; beyond 45 degrees the spot rows are read as
// columns, so the periods swap and the turn is taken from the nearer axis.
TEST(gridfit, readsthelatticeatanyturn) {
  const struct {
    const char* name;
    scancase scan;
    const char* summary;
  } cases[] = {
      {"45 degrees",
       {"",
        300,
        300,
        {"--rowperiod", "12", "--colperiod", "12", "--radius", "3", "--rotation", "45", "--cover",
         "1"}},
       "gridfit: 35 x 35 spots, periods 12.000 x 12.000 px, rotation 45.000 deg, 613 of 613 "
       "spots used, 0 missing, residual 0.021 px\n"},
      {"60 degrees, periods 12 and 15",
       {"",
        300,
        240,
        {"--rowperiod", "12", "--colperiod", "15", "--radius", "3", "--rotation", "60", "--cover",
         "1"}},
       "gridfit: 24 x 31 spots, periods 15.000 x 12.000 px, rotation -30.001 deg, 383 of 411 "
       "spots used, 0 missing, residual 0.023 px\n"},
      {"-90 degrees",
       {"",
        300,
        240,
        {"--rowperiod", "12", "--colperiod", "15", "--radius", "3", "--rotation", "-90", "--cover",
         "1"}},
       "gridfit: 16 x 25 spots, periods 15.000 x 12.000 px, rotation -0.000 deg, 384 of 416 "
       "spots used, 0 missing, residual 0.021 px\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    makescan(dir, c.scan);
    const harness::outcome run = harness::run("gridfit", outputs, dir.dir());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lastline(run.err), c.summary);
  }
}

// Objects of a spot's size that happen to lie near cells of the lattice, apart from the array
// or on its edges, are clutter: they neither widen the grid nor get lines of their own.
TEST(gridfit, clutterneitherwidensthegridnorgetslines) {
  const struct {
    scancase scan;
    double within;
    std::string statuses;
  } cases[] = {
      // A fiducial in the top left corner, three cells from the array, on one of its cells.
      {{"a fiducial on the lattice", 400, 300, {"--rowperiod", "30",  "--colperiod", "30",
                                                "--radius",    "7",   "--shape",     "disc",
                                                "--rowoffset", "114", "--coloffset", "114",
                                                "--spotrows",  "5",   "--spotcols",  "8",
                                                "--fiducials", "8",   "--noise",     "3"}},
       0.02,
       "\"used\": 40, \"border\": 0, \"odd\": 0, \"outlier\": 3, \"missing\": 0, \"clutter\": 1"},
      // Specks as large as the spots all around the array give it ragged edges.
      {{"specks around the array", 300, 240, {"--rowperiod", "10", "--colperiod", "10",
                                              "--radius",    "2",  "--rowoffset", "45",
                                              "--coloffset", "45", "--spotrows",  "15",
                                              "--spotcols",  "21", "--specks",    "200",
                                              "--noise",     "3",  "--seed",      "2"}},
       0.1,
       "\"used\": 307, \"border\": 1, \"odd\": 32, \"outlier\": 96, \"missing\": 0, "
       "\"clutter\": 42"},
      // The specks off the cells, fitted as a lattice of their own, lie 2.9 px off it: no second
      // lattice, which would refuse the scan as two grids.
      {{"specks inside the array", 300, 240, {"--rowperiod", "10", "--colperiod", "10",
                                              "--radius",    "2",  "--rowoffset", "45",
                                              "--coloffset", "45", "--spotrows",  "15",
                                              "--spotcols",  "21", "--specks",    "100",
                                              "--noise",     "3",  "--seed",      "3"}},
       0.1,
       "\"used\": 312, \"border\": 0, \"odd\": 21, \"outlier\": 53, \"missing\": 0, "
       "\"clutter\": 13"},
      // Three specks a spot: the usual group is a speck, and the spots were odd.
      {{"specks outnumbering the spots", 300, 240, {"--rowperiod", "20", "--colperiod", "20",
                                                    "--radius",    "4",  "--rowoffset", "40",
                                                    "--coloffset", "40", "--spotrows",  "8",
                                                    "--spotcols",  "12", "--specks",    "300",
                                                    "--noise",     "3",  "--seed",      "1"}},
       0.02,
       "\"used\": 96, \"border\": 0, \"odd\": 258, \"outlier\": 4, \"missing\": 0, "
       "\"clutter\": 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.name);
    harness::scratch dir;
    const harness::outcome run = fitted(dir, c.scan);
    ASSERT_EQ(run.status, 0) << run.err;
    expectlines(dir, c.scan, run, c.within);
    EXPECT_EQ(readlines(*dir.read("grid.txt")).size(), readlines(*dir.read("truth.txt")).size());
    EXPECT_NE(dir.read("grid.json").value_or("").find("\"statuses\": {" + c.statuses + "}"),
              std::string::npos);
  }
}

// A grid found with more than a third of its cells empty says so after its summary line, in
// its report and in its summary row, and still ends with status 0.
TEST(gridfit, warnsofemptycells) {
  harness::scratch dir;
  makescan(dir, {"", 200, 200, {"--missing", "0.45", "--seed", "3"}});
  std::vector<std::string> args = {"--summary", "row.tsv"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  const harness::outcome run = harness::run("gridfit", args, dir.dir());
  EXPECT_EQ(run.status, 0);
  const std::string warning =
      "68 of 144 cells are empty, more than a third: the spots may be too faint for the mask "
      "(try --threshold, or --invert for dark spots) or the lattice wrong";
  EXPECT_NE(run.err.find("\ngridfit: warning: " + warning + "\n"), std::string::npos) << run.err;
  EXPECT_NE(dir.read("grid.json").value_or("").find("  \"warnings\": [\"" + warning + "\"],\n"),
            std::string::npos);
  const std::string row = dir.read("row.tsv").value_or("");
  EXPECT_EQ(row.substr(row.rfind('\t')), "\t1\n");
}

TEST(gridfit, commandlineandinputs) {
  harness::scratch dir;
  makescan(dir, {"", 128, 128, {}});
  dir.write("small.pgm", "P2\n2 2\n255\n0 0 0 0\n");
  dir.write("cut.pgm", "P2\n2 2\n255\n0 0 0\n");
  std::vector<std::string> hintlast = outputs;
  hintlast.insert(hintlast.end(), {"--hint", "32"});
  const std::string usage =
      "gridfit [--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] [--clutter FILE] "
      "[--measure FILE [--measurename NAME]]... [--gridon WHAT] [--name NAME] [--channel C] "
      "[--found GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS LATTICE\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"four paths",
       {"scan.pgm", "masked.pgm", "grid.txt", "spots.tsv"},
       1,
       "gridfit: usage: " + usage},
      {"an unknown option", with({"--period", "16"}, outputs), 1,
       "gridfit: unknown option --period\n"},
      {"a hint that is no period", with({"--hint", "16,x"}, outputs), 1,
       "gridfit: --hint needs P or P,Q, periods of at least 1 pixel\n"},
      {"a hint below 1", with({"--hint", "0.5"}, outputs), 1,
       "gridfit: --hint needs P or P,Q, periods of at least 1 pixel\n"},
      {"a contradicting hint", with({"--hint", "32"}, outputs), 4,
       "gridfit: the spot rows lie 16.00 px apart, not 32.00 as hinted\n"},
      {"a hint after the paths", hintlast, 4,
       "gridfit: the spot rows lie 16.00 px apart, not 32.00 as hinted\n"},
      {"a hint before --", with({"--hint", "32", "--"}, outputs), 4,
       "gridfit: the spot rows lie 16.00 px apart, not 32.00 as hinted\n"},
      {"-- ends the options",
       {"--", "--hint", "masked.pgm", "g", "s", "l"},
       2,
       "gridfit: cannot read --hint: No such file or directory\n"},
      {"a scan whose data ends early",
       {"cut.pgm", "masked.pgm", "g", "s", "l"},
       2,
       "gridfit: cut.pgm: the image data ends after 3 of 4 pixels\n"},
      {"a missing scan",
       {"none.pgm", "masked.pgm", "g", "s", "l"},
       2,
       "gridfit: cannot read none.pgm: No such file or directory\n"},
      {"images of two sizes",
       {"scan.pgm", "small.pgm", "g", "s", "l"},
       2,
       "gridfit: scan.pgm is 128x128 pixels but small.pgm is 2x2\n"},
      // The files by the names their user knows them by, not the paths read.
      {"a scan named, whose data ends early",
       {"--name", "/data/slide.pgm", "cut.pgm", "masked.pgm", "g", "s", "l"},
       2,
       "gridfit: /data/slide.pgm: the image data ends after 3 of 4 pixels\n"},
      {"channels named, of two sizes",
       with({"--name", "/data/slide.pgm", "--measure", "scan.pgm", "--measurename", "cy3.pgm",
             "--measure", "small.pgm", "--measurename", "/data/cy5.pgm"},
            outputs),
       2,
       "gridfit: /data/cy5.pgm is 2x2 pixels but cy3.pgm is 128x128: the channels of one slide "
       "have one size\n"},
      {"the first channel named, not of the scan's size",
       with({"--name", "/data/slide.pgm", "--measure", "small.pgm", "--measurename", "cy3.pgm"},
            outputs),
       2,
       "gridfit: cy3.pgm is 2x2 pixels but /data/slide.pgm is 128x128: the channels of one "
       "slide have one size\n"},
      {"a channel named that cannot be read",
       with({"--measure", "none.pgm", "--measurename", "cy5.tif"}, outputs), 2,
       "gridfit: cannot read cy5.tif: No such file or directory\n"},
      {"a name for no channel", with({"--measurename", "cy5.tif"}, outputs), 1,
       "gridfit: --measurename names the --measure FILE before it\n"},
      {"a grid on no word of channels", with({"--gridon", "all"}, outputs), 1,
       "gridfit: --gridon takes sum or a channel, a whole number from 1\n"},
      {"a grid on a channel beyond the last",
       with({"--measure", "scan.pgm", "--gridon", "2"}, outputs), 1,
       "gridfit: --gridon 2: there are 1 channels\n"},
      {"an output that cannot be created",
       {"scan.pgm", "masked.pgm", "no/grid.txt", "s", "l"},
       6,
       "gridfit: cannot write no/grid.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const harness::outcome run = harness::run("gridfit", c.args, dir.dir());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
  }
  // --help wherever it stands among the options.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, with({"--hint", "16", "--help"}, outputs)}) {
    const harness::outcome help = harness::run("gridfit", args, dir.dir());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: " + usage, 0), 0u);
  }
}

// The summary row for a table of many scans, and operands after "--" that look like options.
TEST(gridfit, summaryrowandoperands) {
  harness::scratch dir;
  makescan(dir, {"", 128, 128, {}});
  ASSERT_EQ(::rename(dir.path("scan.pgm").c_str(), dir.path("-scan.pgm").c_str()), 0);
  const harness::outcome run = harness::run("gridfit",
                                            {"--summary", "row.tsv", "--", "-scan.pgm",
                                             "masked.pgm", "grid.txt", "spots.tsv", "lattice.txt"},
                                            dir.dir());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string row = dir.read("row.tsv").value_or("");
  EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
  std::istringstream fields(row);
  double rowperiod = 0, columnperiod = 0, rotation = 0, residual = 0;
  int lines = 0, warnings = -1;
  ASSERT_TRUE(fields >> rowperiod >> columnperiod >> rotation >> lines >> residual >> warnings)
      << row;
  EXPECT_EQ(warnings, 0);
  EXPECT_NEAR(rowperiod, 16, 0.05);
  EXPECT_NEAR(columnperiod, 16, 0.05);
  EXPECT_NEAR(rotation, 0, 0.05);
  EXPECT_GT(lines, 10);
  EXPECT_EQ(row.back(), '\n');
}

}  // namespace
