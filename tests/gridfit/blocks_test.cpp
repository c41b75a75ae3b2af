// The real gridfit on scans printed as blocks (spotgen's blocks, masked by spotmask): every
// block's true gap lines found once each, in that block, within a tenth of a pixel over the
// block's spots, no other line, and the block of every spot in the table and the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gridded.h"
#include "gridfile.h"
#include "linecompare.h"
#include "run.h"
#include "spottable.h"

namespace {

constexpr double tolerance = 0.1;

struct blockcase {
  const char* name;
  int width, height;
  int blockrows, blockcolumns;
  std::vector<std::string> options;  // spotgen's
};

// The error of a found line against a true one of its block: at the first and last true lines
// of the other family of that block.
double apart(const gridline& truth, const gridline& found, const std::vector<gridline>& all) {
  double first = HUGE_VAL, last = -HUGE_VAL;
  for (const gridline& t : all) {
    if (t.block != truth.block || t.family == truth.family) continue;
    first = std::min(first, t.position);
    last = std::max(last, t.position);
  }
  return gapbetween(truth, found, first, last);
}

TEST(gridfitblocks, findseveryblockslines) {
  const blockcase cases[] = {
      {"2 x 3 blocks, gaps of 2.5 periods, shifted",
       320,
       240,
       2,
       3,
       {"--blockspotrows", "7", "--blockspotcols", "6", "--blockgap", "2.5", "--blockshift",
        "0.5"}},
      {"gaps of whole periods, shifted and turned",
       330,
       260,
       2,
       2,
       {"--rowperiod", "12", "--colperiod", "12", "--blockspotrows", "9", "--blockspotcols", "11",
        "--blockgap", "2", "--blockshift", "0.5", "--blockturn", "1", "--seed", "7"}},
      {"periods 10 x 15, gaps of 1.5, noisy, spots missing",
       380,
       300,
       2,
       2,
       {"--rowperiod",     "10",  "--colperiod",     "15", "--radius",   "2.5",
        "--blockspotrows", "12",  "--blockspotcols", "10", "--blockgap", "1.5",
        "--blockshift",    "0.5", "--noise",         "8",  "--missing",  "0.05",
        "--seed",          "3"}},
      {"a turned array of 3 x 2 blocks",
       300,
       330,
       3,
       2,
       {"--rowperiod",     "9",   "--colperiod",     "9",   "--radius",   "2",
        "--blockspotrows", "9",   "--blockspotcols", "12",  "--blockgap", "3",
        "--blockshift",    "0.4", "--blockturn",     "0.5", "--rotation", "-4",
        "--rowoffset",     "20",  "--coloffset",     "25"}},
      // Corners of neighbouring blocks come within a quarter step of the whole lattice's cells;
      // linked there, the blocks were one set, and the spots were gridded as 2 x 3 blobs.
      {"blocks turned up to 5 degrees against each other",
       410,
       280,
       2,
       3,
       {"--rowperiod",     "10", "--colperiod", "10", "--radius",        "3",
        "--rowoffset",     "20", "--coloffset", "20", "--shape",         "disc",
        "--coverage",      "16", "--noise",     "6",  "--blockspotrows", "12",
        "--blockspotcols", "12", "--blockgap",  "2",  "--blockshift",    "0.5",
        "--blockturn",     "5",  "--seed",      "3"}},
  };
  for (const blockcase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    std::vector<std::string> args = {
        "--width",     std::to_string(c.width),     "--height",    std::to_string(c.height),
        "--blockrows", std::to_string(c.blockrows), "--blockcols", std::to_string(c.blockcolumns)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const harness::outcome run = gridded(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<gridline> truth = readgrid(*dir.read("truth.txt"), gridothers::skipped).lines;
    const gridread found = readgrid(*dir.read("grid.txt"), gridothers::malformed);
    ASSERT_EQ(found.problem, "");
    std::vector<int> takers(truth.size(), 0);
    for (const gridline& f : found.lines) {
      SCOPED_TRACE(std::string(1, familyletter(f.family)) + " line at " +
                   std::to_string(f.position) + " of block " + std::to_string(f.block));
      double best = HUGE_VAL;
      std::size_t nearest = 0;
      for (std::size_t t = 0; t < truth.size(); ++t) {
        if (truth[t].family != f.family || truth[t].block != f.block) continue;
        const double d = apart(truth[t], f, truth);
        if (d < best) {
          best = d;
          nearest = t;
        }
      }
      EXPECT_LT(best, tolerance);
      if (best < tolerance) ++takers[nearest];
    }
    for (std::size_t t = 0; t < truth.size(); ++t) {
      EXPECT_EQ(takers[t], 1) << "true line at " << truth[t].position << " of block "
                              << truth[t].block;
    }

    const spottableread table = readspottable(*dir.read("spots.tsv"));
    ASSERT_EQ(table.problem, "");
    const int blocks = c.blockrows * c.blockcolumns;
    for (const spotrecord& r : table.table.spots) {
      EXPECT_TRUE(r.block >= 0 && r.block < blocks) << r.row << "," << r.column;
    }
    const std::string report = *dir.read("grid.json");
    EXPECT_NE(report.find("\"layout\": {\"blockrows\": " + std::to_string(c.blockrows) +
                          ", \"blockcolumns\": " + std::to_string(c.blockcolumns) + "}"),
              std::string::npos);
    EXPECT_NE(report.find("{\"block\": " + std::to_string(blocks - 1) + ", "), std::string::npos);
  }
}

// The block list is one of the outputs: a list that cannot be written ends the run with the
// status of a failed write, as any other output does.
TEST(gridfitblocks, ablocklistthatcannotbewrittenfailstherun) {
  harness::scratch dir;
  ASSERT_EQ(gridded(dir, {"--width", "320", "--height", "240", "--blockrows", "2", "--blockcols",
                          "3", "--blockspotrows", "7", "--blockspotcols", "6"})
                .status,
            0);
  const std::vector<std::string> paths = {"scan.pgm", "masked.pgm", "grid.txt", "spots.tsv",
                                          "lattice.txt"};
  std::vector<std::string> args = {"--blocks", "blocks.txt"};
  args.insert(args.end(), paths.begin(), paths.end());
  const harness::outcome written = harness::run("gridfit", args, dir.dir());
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_NE(dir.read("blocks.txt").value_or(""), "");
  args[1] = "no/blocks.txt";
  const harness::outcome failed = harness::run("gridfit", args, dir.dir());
  EXPECT_EQ(failed.status, 6);
  EXPECT_EQ(failed.err, "gridfit: cannot write no/blocks.txt: No such file or directory\n");
}

// The border cuts a block row to one whole spot row and a row of cut spots, or a block column
// to one whole spot column and a column of cut spots: each cut block takes its step across the
// line from its neighbour and fits the rest to its own spots, so that its lines are found like
// any block's and no block's rows reach across the gap to its spots.
TEST(gridfitblocks, blockscuttoonelinetaketheirneighbourslattice) {
  const struct {
    const char* name;
    std::vector<std::string> options;  // spotgen's
    std::size_t blocks;                // found
    std::vector<std::int32_t> cut;     // the numbers of the cut blocks
    double below;                      // spots beyond this row (column) are the cut blocks'
    bool rows;
  } cases[] = {
      {"a block row cut to one spot row",
       {"--width", "620", "--height", "175", "--blockrows", "3", "--blockcols", "4",
        "--blockspotrows", "12", "--blockspotcols", "12", "--blockgap", "2", "--blockshift", "0.5"},
       8,
       {4, 5, 6, 7},
       150,
       true},
      {"a block column cut to one spot column, turned blocks",
       {"--width",         "290", "--height",        "300", "--rowoffset", "12",
        "--coloffset",     "12",  "--blockrows",     "2",   "--blockcols", "3",
        "--blockspotrows", "10",  "--blockspotcols", "10",  "--blockgap",  "2",
        "--blockshift",    "0.5", "--blockturn",     "1",   "--seed",      "4"},
       6,
       {2, 5},
       265,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    std::vector<std::string> args = {"--rowperiod", "12", "--colperiod", "12"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const harness::outcome run = gridded(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<gridline> truth = readgrid(*dir.read("truth.txt"), gridothers::skipped).lines;
    const std::vector<gridline> found =
        readgrid(*dir.read("grid.txt"), gridothers::malformed).lines;
    for (const gridline& t : truth) {
      std::size_t takers = 0;
      for (const gridline& f : found) {
        takers += f.block == t.block && f.family == t.family && apart(t, f, truth) < tolerance;
      }
      EXPECT_EQ(takers, 1u) << "true line at " << t.position << " of block " << t.block;
    }
    EXPECT_EQ(found.size(), truth.size());
    // The spots of the cut blocks take cells of their own blocks; none is an outlier.
    std::size_t beyond = 0;
    for (const spotrecord& r : readspottable(*dir.read("spots.tsv")).table.spots) {
      if ((c.rows ? r.row : r.column) <= c.below) continue;
      ++beyond;
      EXPECT_NE(std::find(c.cut.begin(), c.cut.end(), r.block), c.cut.end())
          << r.row << "," << r.column;
    }
    EXPECT_GT(beyond, 0u);
    for (const spotrecord& r : readspottable(*dir.read("clutter.tsv")).table.spots) {
      EXPECT_LE(c.rows ? r.row : r.column, c.below) << r.row << "," << r.column;
    }
    const std::string report = *dir.read("grid.json");
    EXPECT_NE(report.find("{\"block\": " + std::to_string(c.blocks - 1) + ", "), std::string::npos);
  }
}

// A grid with half its spots missing falls apart into ragged linked sets; they fill too little
// of their rows and columns to be printed blocks, so the scan stays one grid.
TEST(gridfitblocks, raggedpiecesstayonegrid) {
  for (const char* seed : {"1", "2"}) {
    SCOPED_TRACE(seed);
    harness::scratch dir;
    const harness::outcome run = gridded(dir, {"--missing", "0.5", "--seed", seed});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("blocks"), std::string::npos) << run.err;
    const gridread found = readgrid(*dir.read("grid.txt"), gridothers::malformed);
    ASSERT_FALSE(found.lines.empty());
    EXPECT_EQ(found.lines.front().block, -1);
  }
}

}  // namespace
