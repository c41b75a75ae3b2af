// Arrays printed as blocks: the image and truth of a tiny layout, the truth of shifted and
// turned blocks against the spots drawn, and the block options refused.

#include <gtest/gtest.h>

#include <cmath>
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

const std::vector<std::string> plain = {
    "--shape",     "disc", "--spread",     "0",  "--noise",     "0",
    "--peak",      "100",  "--background", "10", "--rowperiod", "3",
    "--colperiod", "3",    "--rowoffset",  "1",  "--coloffset", "1"};

std::vector<std::string> with(std::vector<std::string> more) {
  more.insert(more.begin(), plain.begin(), plain.end());
  return more;
}

// 2 x 2 blocks of 2 x 2 single-pixel spots, 2 periods apart: the second block row has only its
// first spot row on the image, so its blocks have no h gap.
TEST(spotgenblocks, layout) {
  std::vector<int> pixels(14 * 12, 10);
  for (int row : {1, 4, 10}) {
    for (int col : {1, 4, 10, 13}) pixels[static_cast<std::size_t>(row * 14 + col)] = 110;
  }
  const std::string header =
      "rowperiod 3.000000\ncolperiod 3.000000\nrowoffset 1.000000\ncoloffset 1.000000\n"
      "rotation 0.000000\n";
  auto block = [](int n, int a, int b) {
    return "block " + std::to_string(n) + " blockrow " + std::to_string(a) + " blockcolumn " +
           std::to_string(b) + " rowshift 0.000000 colshift 0.000000 turn 0.000000\n";
  };
  const std::string truth = header + block(0, 0, 0) + "h 0.000000 1.000000 -2.500000 2.500000 0\n" +
                            "v 1.000000 0.000000 -2.500000 2.500000 0\n" + block(1, 0, 1) +
                            "h 0.000000 1.000000 -2.500000 2.500000 1\n" +
                            "v 1.000000 0.000000 -11.500000 11.500000 1\n" + block(2, 1, 0) +
                            "v 1.000000 0.000000 -2.500000 2.500000 2\n" + block(3, 1, 1) +
                            "v 1.000000 0.000000 -11.500000 11.500000 3\n";
  harness::expectgolden(
      "spotgen",
      spotgencases::generated("2 x 2 blocks",
                              with({"--width", "14", "--height", "12", "--radius", "0.5",
                                    "--blockrows", "2", "--blockcols", "2", "--blockspotrows", "2",
                                    "--blockspotcols", "2", "--blockgap", "2"}),
                              14, 12, pixels, truth));
}

struct blockline {
  char family;
  double x, y, r;
  int block;
};

// The gap lines of a truth file with their blocks.
std::vector<blockline> readblocklines(const std::string& text) {
  std::vector<blockline> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string family;
    blockline b{};
    double position = 0;
    if (words >> family && (family == "h" || family == "v") &&
        words >> b.x >> b.y >> b.r >> position >> b.block) {
      b.family = family[0];
      lines.push_back(b);
    }
  }
  return lines;
}

// The intensity-weighted centres of the 8-connected groups of pixels above `level`.
std::vector<std::pair<double, double>> centres(const std::string& pgm, int level) {
  std::istringstream in(pgm);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  std::vector<int> v(static_cast<std::size_t>(width * height));
  for (int& x : v) in >> x;
  std::vector<bool> seen(v.size(), false);
  std::vector<std::pair<double, double>> found;
  for (int start = 0; start < width * height; ++start) {
    if (seen[static_cast<std::size_t>(start)] || v[static_cast<std::size_t>(start)] <= level)
      continue;
    double sum = 0, rows = 0, cols = 0;
    std::vector<int> stack = {start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      const double w = v[static_cast<std::size_t>(k)] - level;
      sum += w;
      rows += w * (k / width);
      cols += w * (k % width);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = k / width + dr, c = k % width + dc;
          if (r < 0 || r >= height || c < 0 || c >= width) continue;
          const auto n = static_cast<std::size_t>(r * width + c);
          if (seen[n] || v[n] <= level) continue;
          seen[n] = true;
          stack.push_back(r * width + c);
        }
      }
    }
    found.push_back({rows / sum, cols / sum});
  }
  return found;
}

// Every spot drawn lies half a period from the nearest h and v lines of one block, on both
// families: the shift and turn of the truth are those of the image, at any turn. Each line is of
// the family it runs closer to (an h line within 45 degrees of the image's rows), also where the
// grid's turn and the blocks' own together pass 45 or 90 degrees.
TEST(spotgenblocks, truthagreeswithimage) {
  // The steep cases' array lies about the image centre, so that its turned corners stay on it.
  const struct {
    bool centred;
    std::vector<std::string> options;
  } cases[] = {
      {false, {"--blockshift", "2", "--blockturn", "3", "--seed", "4"}},
      {false, {"--blockshift", "1.5", "--blockturn", "2", "--rotation", "-5", "--blockgap", "2.5"}},
      {true, {"--blockshift", "1", "--blockturn", "10", "--rotation", "44", "--seed", "3"}},
      {true, {"--blockshift", "1", "--blockturn", "4", "--rotation", "60", "--blockgap", "1.7"}},
      {true, {"--blockshift", "0.5", "--blockturn", "8", "--rotation", "-87", "--seed", "9"}},
      {true, {"--blockturn", "3", "--rotation", "90", "--seed", "2"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string>& options = c.options;
    SCOPED_TRACE(options[options.size() - 1]);
    harness::scratch s;
    std::vector<std::string> args = {
        "--width",         "200", "--height",        "160", "--rowperiod", "10",
        "--colperiod",     "10",  "--radius",        "2.5", "--noise",     "0",
        "--spread",        "0",   "--blockrows",     "2",   "--blockcols", "3",
        "--blockspotrows", "5",   "--blockspotcols", "4"};
    if (c.centred) args.insert(args.end(), {"--rowoffset", "30", "--coloffset", "35"});
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"image.pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
    const std::vector<blockline> lines = readblocklines(s.read("truth.txt").value_or(""));
    const auto spots = centres(s.read("image.pgm").value_or(""), 40);
    ASSERT_GE(spots.size(), 100u);
    for (const auto& [row, col] : spots) {
      if (row < 4 || col < 4 || row > 155 || col > 195) continue;  // maybe cut by the border
      double nearest[2][6];
      for (auto& family : nearest) {
        for (double& d : family) d = HUGE_VAL;
      }
      for (const blockline& l : lines) {
        EXPECT_LE(std::fabs(l.family == 'h' ? l.x : l.y), 1) << l.family << " " << l.r;
        const double d = std::fabs(l.x * col + l.y * row + l.r) / std::hypot(l.x, l.y);
        double& best = nearest[l.family == 'h' ? 0 : 1][l.block];
        best = std::min(best, d);
      }
      bool onone = false;
      for (int b = 0; b < 6; ++b) {
        onone |= std::fabs(nearest[0][b] - 5) < 0.05 && std::fabs(nearest[1][b] - 5) < 0.05;
      }
      EXPECT_TRUE(onone) << row << "," << col;
    }
  }
}

TEST(spotgenblocks, refusedvalues) {
  const golden cases[] = {
      refused("a layout without spot counts", withpaths({"--blockrows", "2"}),
              "the block options need --blockspotrows and --blockspotcols"),
      refused("spot rows without spot columns", withpaths({"--blockspotrows", "4"}),
              "--blockspotrows and --blockspotcols go together"),
      refused("no spots in a block", withpaths({"--blockspotrows", "0", "--blockspotcols", "4"}),
              "--blockspotrows must be a whole number from 1 to 1000000: 0"),
      refused("blocks closer than a period",
              withpaths({"--blockspotrows", "4", "--blockspotcols", "4", "--blockgap", "0.9"}),
              "--blockgap must be at least 1"),
      refused("a shift beyond half the period",
              withpaths({"--blockspotrows", "4", "--blockspotcols", "4", "--blockshift", "8.5"}),
              "--blockshift must lie from 0 to half the smaller period"),
      refused("a block turned beyond 10 degrees",
              withpaths({"--blockspotrows", "4", "--blockspotcols", "4", "--blockturn", "11"}),
              "--blockturn must lie from 0 to 10"),
      refused("too many spots",
              withpaths({"--blockrows", "1000", "--blockcols", "1000", "--blockspotrows", "100",
                         "--blockspotcols", "100"}),
              "the blocks must hold at most 16777216 spots together"),
  };
  for (const golden& c : cases) harness::expectgolden("spotgen", c);
}

}  // namespace
