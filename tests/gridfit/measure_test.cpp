// The spot table's measures: a cell's foreground disc and background ring on tiny images, and
// the net volume of generated spots held to spotgen's truth.

#include "measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channels.h"
#include "gridded.h"
#include "spottable.h"
#include "spottruth.h"

namespace {

constexpr std::int32_t side = 15;

struct picture {
  std::vector<std::int32_t> grey = std::vector<std::int32_t>(side * side, 10);
  std::vector<std::int32_t> mask = std::vector<std::int32_t>(side * side, 0);
  std::int32_t& at(std::int32_t r, std::int32_t c) {
    return grey[static_cast<std::size_t>(r * side + c)];
  }
};

// A disc of radius 2 and a ring from 3 to 4 about (7, 7), whose neighbour lies 6 columns right;
// the other neighbours far off.
gridfit::ringsizes sizes() {
  gridfit::ringsizes s;
  s.foreground = 2;
  s.ringinner = 3;
  s.ringouter = 4;
  for (gridfit::point& n : s.neighbours) n = {100, 100};
  s.neighbours[0] = {0, 6};
  return s;
}

spotrecord cell(std::uint32_t flag) {
  spotrecord r;
  r.row = 7;
  r.column = 7;
  setflag(r.flags, static_cast<spotflag>(flag));
  return r;
}

// The disc holds the 13 pixels within 2 of the centre; the ring the 24 between 3 and 4 of it
// less a masked pixel and the pixel within 3 of the neighbour: 22. A bright unmasked speck in
// the ring moves its mean and deviation, not its median: the spot stands less than 3 of the
// ring's deviations above it, yet is no weak spot; the pixel at the maximum grey level is
// saturated.
TEST(measurerecords, discandring) {
  picture p;
  for (std::int32_t r = 5; r <= 9; ++r) {
    for (std::int32_t c = 5; c <= 9; ++c) {
      if ((r - 7) * (r - 7) + (c - 7) * (c - 7) <= 4) p.at(r, c) = 100;
    }
  }
  p.at(7, 7) = 200;
  p.at(3, 7) = 250;  // the speck, 4 above the centre
  p.at(7, 3) = 999;  // masked, 4 left of the centre
  p.mask[7 * side + 3] = 1;
  p.at(7, 11) = 999;  // 4 right of the centre but 2 from the neighbour
  std::vector<spotrecord> records = {cell(static_cast<std::uint32_t>(spotflag::found))};
  gridfit::measurerecords(records, {{{p.grey.data(), side}, 200}}, {p.grey.data(), side},
                          {p.mask.data(), side}, side, side, sizes());
  const channelmeasure& m = records[0].channels.at(0);
  EXPECT_EQ(m.fgpixels, 13);
  EXPECT_DOUBLE_EQ(m.fgmean, 1400.0 / 13);
  EXPECT_EQ(m.fgmedian, 100);
  EXPECT_DOUBLE_EQ(
      m.fgsd,
      std::sqrt((std::pow(200 - 1400.0 / 13, 2) + 12 * std::pow(100 - 1400.0 / 13, 2)) / 12));
  EXPECT_EQ(m.bgpixels, 22);
  EXPECT_DOUBLE_EQ(m.bgmean, 460.0 / 22);
  EXPECT_EQ(m.bgmedian, 10);
  EXPECT_DOUBLE_EQ(m.net, 1400.0 / 13 - 10);
  EXPECT_DOUBLE_EQ(m.snr, (m.fgmean - m.bgmean) / m.bgsd);
  EXPECT_LT(m.snr, gridfit::weakdeviations);
  EXPECT_EQ(m.saturated, 1);
  EXPECT_FALSE(hasflag(records[0].flags, spotflag::weak));
  EXPECT_TRUE(hasflag(records[0].flags, spotflag::saturated));
}

// A spot is weak by the noise of its step over the background, which shrinks with the pixels of
// disc and ring, not by one pixel's: on a ring of 10 -+ 6 (deviation about 6, so the step's
// about 2.1) a disc 9 above is clear though dimmer than one pixel's noise, one 4 above is not.
TEST(measurerecords, weakbythenoiseofthestep) {
  const struct {
    std::int32_t step;
    bool weak;
  } cases[] = {{0, true}, {4, true}, {9, false}, {20, false}, {-9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    picture p;
    for (std::int32_t r = 0; r < side; ++r) {
      for (std::int32_t col = 0; col < side; ++col) {
        const std::int32_t dsq = (r - 7) * (r - 7) + (col - 7) * (col - 7);
        p.at(r, col) = dsq <= 4 ? 10 + c.step : (r + col) % 2 == 0 ? 4 : 16;
      }
    }
    std::vector<spotrecord> records = {cell(static_cast<std::uint32_t>(spotflag::found))};
    gridfit::measurerecords(records, {{{p.grey.data(), side}, 255}}, {p.grey.data(), side},
                            {p.mask.data(), side}, side, side, sizes());
    const channelmeasure& m = records[0].channels.at(0);
    EXPECT_GT(m.bgsd, 5.5);
    EXPECT_LT(std::abs(m.bgmean - 10), 1);
    EXPECT_EQ(hasflag(records[0].flags, spotflag::weak), c.weak);
  }
}

// On a faint scan the mask keeps noise as well as objects: the ring keeps the masked noise (the
// pixels at 16 of a background of 4 and 16, one masked group) and leaves out a masked object, a
// bright pixel in the ring with its dim edge (another group), whole. Leaving out every masked
// pixel would leave a ring of 4s.
TEST(measurerecords, ringkeepsthenoisethemaskkeeps) {
  picture p;
  for (std::int32_t r = 0; r < side; ++r) {
    for (std::int32_t c = 0; c < side; ++c) {
      const bool high = (r + c) % 2 == 0;
      p.at(r, c) = high ? 16 : 4;
      p.mask[static_cast<std::size_t>(r * side + c)] = high ? 2 : 0;
    }
  }
  p.at(3, 7) = 250;  // the object, 4 above the centre, and its edge below it
  p.at(4, 7) = 16;
  p.mask[3 * side + 7] = p.mask[4 * side + 7] = 3;
  std::vector<spotrecord> records = {cell(static_cast<std::uint32_t>(spotflag::found))};
  gridfit::measurerecords(records, {{{p.grey.data(), side}, 255}}, {p.grey.data(), side},
                          {p.mask.data(), side}, side, side, sizes());
  const channelmeasure& m = records[0].channels.at(0);
  EXPECT_EQ(m.bgpixels, 21);  // the 23 clear of the neighbour, less the object's two
  EXPECT_LT(std::abs(m.bgmean - 10), 1);
  EXPECT_GT(m.bgsd, 5.5);
}

// On a flat background the deviation is 0: no signal-to-noise, and a spot that stands above it
// at all is not weak; an empty cell is never weak. Two channels measured on the same pixels; a
// record with a single background pixel has no deviation.
TEST(measurerecords, flatbackgroundsandchannels) {
  picture one, two;
  one.at(7, 7) = 30;
  for (std::int32_t& v : two.grey) v = 40;
  std::vector<spotrecord> records = {cell(static_cast<std::uint32_t>(spotflag::found)),
                                     cell(static_cast<std::uint32_t>(spotflag::missing))};
  gridfit::measurerecords(records, {{{one.grey.data(), side}, 255}, {{two.grey.data(), side}, 40}},
                          {one.grey.data(), side}, {one.mask.data(), side}, side, side, sizes());
  for (const spotrecord& r : records) {
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0].bgsd, 0);
    EXPECT_TRUE(std::isnan(r.channels[0].snr));
    EXPECT_DOUBLE_EQ(r.channels[0].net, 20.0 / 13);
    EXPECT_EQ(r.channels[1].net, 0);
    EXPECT_EQ(r.channels[1].saturated, 13);
    EXPECT_FALSE(hasflag(r.flags, spotflag::weak));
  }

  gridfit::ringsizes narrow = sizes();
  narrow.ringinner = narrow.ringouter = 4;  // the four pixels 4 away, one beside the neighbour
  narrow.neighbours[1] = {-6, 0};
  narrow.neighbours[2] = {0, -6};
  std::vector<spotrecord> lonely = {cell(static_cast<std::uint32_t>(spotflag::found))};
  gridfit::measurerecords(lonely, {{{one.grey.data(), side}, 255}}, {one.grey.data(), side},
                          {one.mask.data(), side}, side, side, narrow);
  EXPECT_EQ(lonely[0].channels[0].bgpixels, 1);
  EXPECT_TRUE(std::isnan(lonely[0].channels[0].bgsd));
  EXPECT_TRUE(std::isnan(lonely[0].channels[0].snr));
}

// The true spots by their grid cell, found by the nearest centre.
std::vector<truespot> truth(const harness::scratch& dir) {
  const spottruthread read = readspottruth(*dir.read("intensities.tsv"));
  EXPECT_EQ(read.problem, "");
  return read.spots;
}

const truespot* nearest(const std::vector<truespot>& spots, const spotrecord& r) {
  for (const truespot& t : spots) {
    if (std::hypot(t.row - r.row, t.column - r.column) < 1) return &t;
  }
  return nullptr;
}

// At no noise every used spot's net volume (net signal times foreground pixels) lies within 1%
// of its true volume unless it is saturated, Gaussian or flat, round or not; with noise the error
// has no bias over the scan's spots. Specks never take a cell: each cell has one row, and the
// specks are clutter.
TEST(spottable, netvolumeagainstthetruth) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    double worst, bias;  // the largest share off at a spot, the mean share off
  } cases[] = {
      {"Gaussian spots, no noise", {"--noise", "0"}, 0.01, 0.01},
      {"flat discs, turned, no noise",
       {"--noise", "0", "--shape", "disc", "--radius", "4", "--rotation", "2"},
       0.01,
       0.01},
      {"spots of several sizes and brightness, 16 bits, no noise",
       {"--noise", "0", "--sizespread", "0.3", "--spread", "0.5", "--rowperiod", "20",
        "--colperiod", "18", "--maxgrey", "65535", "--peak", "20000", "--background", "2000"},
       0.01,
       0.01},
      {"noise 5", {"--noise", "5", "--seed", "3"}, 0.15, 0.01},
      // A speck on a spot adds its volume to the spot's.
      {"noise 5 and specks", {"--noise", "5", "--specks", "60", "--seed", "4"}, 1, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    std::vector<std::string> options = {"--width", "320",           "--height",
                                        "256",     "--intensities", "intensities.tsv"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(gridded(dir, options).status, 0);
    const spottableread table = readspottable(*dir.read("spots.tsv"));
    ASSERT_EQ(table.problem, "");
    const std::vector<truespot> spots = truth(dir);
    std::set<std::pair<std::int32_t, std::int32_t>> cells;
    double offs = 0;
    int used = 0;
    for (const spotrecord& r : table.table.spots) {
      EXPECT_TRUE(cells.emplace(r.gridrow, r.gridcol).second) << r.gridrow << "," << r.gridcol;
      // A saturated spot lost what lay above the maximum grey level.
      if (r.status != spotstatus::used || hasflag(r.flags, spotflag::saturated)) continue;
      const truespot* t = nearest(spots, r);
      ASSERT_NE(t, nullptr) << r.row << "," << r.column;
      const channelmeasure& m = r.channels.at(0);
      const double off = m.net * static_cast<double>(m.fgpixels) / t->volume - 1;
      EXPECT_LT(std::fabs(off), c.worst) << r.gridrow << "," << r.gridcol;
      offs += off;
      ++used;
    }
    ASSERT_GT(used, 150);
    EXPECT_LT(std::fabs(offs / used), c.bias);
    const spottableread clutter = readspottable(*dir.read("clutter.tsv"));
    for (const spotrecord& r : clutter.table.spots) {
      EXPECT_TRUE(hasflag(r.flags, spotflag::clutter));
    }
  }
}

// The foreground disc fits the spots: a flat disc's holds its edge pixels but not 3.5 of its
// scales (a Gaussian's reach: 293 pixels for a disc of 81), and a faint scan's Gaussian spots
// (deviation 1.5) get 3.5 deviations (86 pixels), where a quantile of their noisy scales pulled
// the disc to its cap (0.4 of the period: 129 pixels). The net volume stays unbiased.
TEST(spottable, thediscfitsthespots) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::int64_t least, most;  // of the found spots' median foreground pixels
  } cases[] = {
      {"flat discs of radius 5",
       {"--rowperiod", "24", "--colperiod", "24", "--radius", "5", "--shape", "disc", "--peak",
        "50", "--spread", "0.95", "--noise", "6"},
       81,
       160},
      {"faint Gaussian spots",
       {"--rowperiod", "16", "--colperiod", "16", "--radius", "3", "--peak", "30", "--spread",
        "0.9", "--noise", "6"},
       60,
       100},
  };
  for (const auto& c : cases) {
    for (const char* seed : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + seed);
      harness::scratch dir;
      std::vector<std::string> options = {
          "--width", "320", "--height", "256", "--intensities", "intensities.tsv", "--seed", seed};
      options.insert(options.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(gridded(dir, options).status, 0);
      const spottableread table = readspottable(*dir.read("spots.tsv"));
      ASSERT_EQ(table.problem, "");
      const std::vector<truespot> spots = truth(dir);
      std::vector<std::int64_t> pixels;
      double measured = 0, truevolume = 0;
      for (const spotrecord& r : table.table.spots) {
        if (!hasflag(r.flags, spotflag::found)) continue;
        const channelmeasure& m = r.channels.at(0);
        pixels.push_back(m.fgpixels);
        const truespot* t = nearest(spots, r);
        if (r.status != spotstatus::used || t == nullptr) continue;
        measured += m.net * static_cast<double>(m.fgpixels);
        truevolume += t->volume;
      }
      ASSERT_GT(pixels.size(), 100u);
      std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end());
      EXPECT_GE(pixels[pixels.size() / 2], c.least);
      EXPECT_LE(pixels[pixels.size() / 2], c.most);
      // Some 300 spots of some 6 % noise each: 1 % of noise in the sum.
      EXPECT_LT(std::fabs(measured / truevolume - 1), 0.04);
    }
  }
}

// Two channels of one slide from spotgen, of other brightness and background: the grid found
// on the first, each measured on its own, its columns named after its file; each net volume
// within 1% of its truth at no noise, and the ratio the ratio of the truths. Channels of
// another size are refused.
TEST(spottable, twochannels) {
  harness::scratch dir;
  // 16 bits, so that rounding to whole grey levels loses nothing of the dimmer channel.
  const std::vector<std::string> common = {"--width",  "256", "--height",  "192",  "--noise", "0",
                                           "--spread", "0.4", "--maxgrey", "65535"};
  const auto make = [&](const char* peak, const char* background, const char* name) {
    std::vector<std::string> options = common;
    options.insert(options.end(),
                   {"--peak", peak, "--background", background, "--intensities",
                    std::string(name) + "-truth.tsv", std::string(name) + ".pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", options, dir.dir()).status, 0);
  };
  make("20000", "2000", "cy3");
  make("9000", "3500", "cy5");
  ASSERT_EQ(
      harness::run("spotmask", {"--threshold", "6000", "cy3.pgm", "masked.pgm"}, dir.dir()).status,
      0);
  const harness::outcome run =
      harness::run("gridfit",
                   {"--measure", "cy3.pgm", "--measure", "cy5.pgm", "cy3.pgm", "masked.pgm",
                    "grid.txt", "spots.tsv", "lattice.txt"},
                   dir.dir());
  ASSERT_EQ(run.status, 0) << run.err;
  const spottableread table = readspottable(*dir.read("spots.tsv"));
  ASSERT_EQ(table.problem, "");
  EXPECT_EQ(table.table.channels, (std::vector<std::string>{"cy3", "cy5"}));
  const std::string header = dir.read("spots.tsv")->substr(0, dir.read("spots.tsv")->find('\n'));
  const std::string last = "\tcy5.saturated\tratio";
  EXPECT_EQ(header.substr(header.size() - last.size()), last);
  const std::vector<truespot> first = readspottruth(*dir.read("cy3-truth.tsv")).spots;
  const std::vector<truespot> second = readspottruth(*dir.read("cy5-truth.tsv")).spots;
  int used = 0;
  for (const spotrecord& r : table.table.spots) {
    if (r.status != spotstatus::used) continue;
    const truespot* a = nearest(first, r);
    const truespot* b = nearest(second, r);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const double pixels = static_cast<double>(r.channels[0].fgpixels);
    EXPECT_LT(std::fabs(r.channels[0].net * pixels / a->volume - 1), 0.01);
    EXPECT_LT(std::fabs(r.channels[1].net * pixels / b->volume - 1), 0.01);
    EXPECT_LT(std::fabs(r.channels[1].net / r.channels[0].net / (b->volume / a->volume) - 1), 0.01);
    ++used;
  }
  EXPECT_GT(used, 100);
  const std::string report = *dir.read("grid.json");
  EXPECT_NE(
      report.find("\"measured\": [\"cy3.pgm\", \"cy5.pgm\"], \"channels\": [\"cy3\", \"cy5\"]"),
      std::string::npos);

  ASSERT_EQ(harness::run("spotgen", {"--width", "250", "small.pgm", "truth.txt"}, dir.dir()).status,
            0);
  const harness::outcome refused =
      harness::run("gridfit",
                   {"--measure", "cy3.pgm", "--measure", "small.pgm", "cy3.pgm", "masked.pgm",
                    "grid.txt", "spots.tsv", "lattice.txt"},
                   dir.dir());
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "gridfit: small.pgm is 512x250 pixels but cy3.pgm is 192x256: the "
            "channels of one slide have one size\n");
}

// The background test runs over the near neighbours only: on lattices of every shape, period
// and ring, it must decide every offset within the ring's outer edge as the test over all eight
// does, on the edge too; and on a usual lattice it drops the diagonals.
TEST(measurerecords, nearneighboursdecideasall) {
  std::mt19937_64 random(21);
  std::uniform_real_distribution<double> unit(0, 1);
  std::size_t dropped = 0;
  for (int k = 0; k < 2000; ++k) {
    const double period = 3 + 40 * unit(random), turn = 6.3 * unit(random);
    const double shear = 0.5 * unit(random), stretch = 0.5 + unit(random);
    const gridfit::point a = {period * std::sin(turn), period * std::cos(turn)};
    const gridfit::point b = {stretch * period * (std::cos(turn) + shear),
                              stretch * period * (shear - std::sin(turn))};
    gridfit::ringsizes s;
    s.ringinner = period * unit(random);
    s.ringouter = s.ringinner + period * unit(random);
    gridfit::setneighbours(s, a, b);
    const std::vector<gridfit::point> all(std::begin(s.neighbours), std::end(s.neighbours));
    const std::vector<gridfit::point> near = gridfit::nearneighbours(s);
    dropped += all.size() - near.size();
    for (int t = 0; t < 200; ++t) {
      const double angle = 6.3 * unit(random);
      const double reach = s.ringouter * (t % 2 == 0 ? std::sqrt(unit(random)) : 1);
      const double dr = reach * std::sin(angle), dc = reach * std::cos(angle);
      ASSERT_EQ(gridfit::clearof(near, s, dr, dc), gridfit::clearof(all, s, dr, dc))
          << period << " " << s.ringinner << " " << s.ringouter << " " << dr << " " << dc;
    }
  }
  EXPECT_GT(dropped, 1000u);
  gridfit::ringsizes usual;
  usual.ringinner = 5;
  usual.ringouter = 7;
  gridfit::setneighbours(usual, {10, 0}, {0, 10});
  EXPECT_EQ(gridfit::nearneighbours(usual).size(), 4u);
}

// The channels' names: a file's own, its pages', unique.
TEST(channelnames, fromfilesandpages) {
  EXPECT_EQ(gridfit::channelnames({"scans/slide 1.cy5.tif"}, {1}),
            std::vector<std::string>{"slide_1.cy5"});
  EXPECT_EQ(gridfit::channelnames({"two.tif"}, {2}), (std::vector<std::string>{"page1", "page2"}));
  EXPECT_EQ(gridfit::channelnames({"a/x.tif", "b/x.png", "c.tif", ".tif"}, {1, 1, 2, 1}),
            (std::vector<std::string>{"x", "x-2", "c-p1", "c-p2", ".tif"}));
}

}  // namespace
