/*
 * Checks the spot table in both directions: records built by hand are written to a string,
 * compared with the exact text and read back. Damaged tables must be refused with a message that
 * names the line. Number fields are compared with what the C library makes of the same word. All
 * the tests build on the same two header strings, so a change of the columns shows up in each of
 * them.
 */
#include "spottable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "written.h"

namespace {

// The columns that open each line, ahead of the measures of its channels.
const std::string cellheader =
    "block\tgridrow\tgridcol\trow\tcolumn\tminrow\tmincol\tmaxrow\tmaxcol\tstatus\tflags";
// The measures of one channel as they stand when it has no name; a named channel puts its name and
// a dot before each of them.
const std::string measureheader =
    "fgpixels\tfgmean\tfgmedian\tfgsd\tbgpixels\tbgmean\tbgmedian\tbgsd\tnet\tsnr\tsaturated";

channelmeasure measure(double fgmean, double bgsd) {
  channelmeasure m;
  m.fgpixels = 13;
  m.fgmean = fgmean;
  m.fgmedian = 200.5;
  m.fgsd = 12.25;
  m.bgpixels = 40;
  m.bgmean = 20.125;
  m.bgmedian = 20;
  m.bgsd = bgsd;
  m.net = fgmean - 20;
  m.snr = bgsd > 0 ? (fgmean - 20.125) / bgsd : std::nan("");
  m.saturated = 2;
  return m;
}

// A found spot and an empty cell, one channel and two: the measures' columns alone or named
// after their channels, NA for what cannot be had, the ratio of two channels' net signals; read
// back as written.
TEST(spottable, writtenandread) {
  // Fields not set here, such as gridrow and minrow, are expected as 0 in the text below, so the
  // test also relies on the defaults of the record.
  spotrecord spot;
  spot.block = 3;
  spot.gridcol = 2;
  spot.row = 5.5;
  spot.column = 6.25;
  spot.boxed = true;
  spot.maxrow = 1;
  spot.maxcol = 2;
  spot.status = spotstatus::border;
  // Set in another order than the table lists them: the text has found, saturated, border whatever
  // the order of the calls.
  setflag(spot.flags, spotflag::border);
  setflag(spot.flags, spotflag::found);
  setflag(spot.flags, spotflag::saturated);
  spot.channels = {measure(220, 4)};
  // Its boxed is never set, so all four box columns must read NA rather than 0.
  spotrecord empty;
  empty.gridrow = 1;
  empty.status = spotstatus::missing;
  setflag(empty.flags, spotflag::missing);
  empty.channels = {measure(20, 0)};
  // The 0 passed above only served to leave the ratio undefined; now the deviations themselves
  // become NaN, so that their columns show NA too.
  empty.channels[0].bgsd = std::nan("");
  empty.channels[0].fgsd = std::nan("");

  const std::string one = written([&](textout& out) {
    writespottable(out, {{""}, {spot, empty}});
  });
  EXPECT_EQ(one, cellheader + "\t" + measureheader + "\n" +
                     "3\t0\t2\t5.5000\t6.2500\t0\t0\t1\t2\tborder\tfound,saturated,border\t13\t"
                     "220.000\t200.500\t12.250\t40\t20.125\t20.000\t4.000\t200.000\t49.969\t2\n" +
                     "0\t1\t0\t0.0000\t0.0000\tNA\tNA\tNA\tNA\tmissing\tmissing\t13\t20.000\t"
                     "200.500\tNA\t40\t20.125\t20.000\tNA\t0.000\tNA\t2\n");
  const spottableread back = readspottable(one);
  // Stops here on a failed reading, since the lines below index into the spots.
  ASSERT_EQ(back.problem, "");
  EXPECT_EQ(back.table.channels, std::vector<std::string>{""});
  ASSERT_EQ(back.table.spots.size(), 2u);
  EXPECT_EQ(back.table.spots[0].block, 3);
  EXPECT_EQ(back.table.spots[0].status, spotstatus::border);
  EXPECT_EQ(back.table.spots[0].flags, spot.flags);
  EXPECT_TRUE(back.table.spots[0].boxed);
  EXPECT_FALSE(back.table.spots[1].boxed);
  EXPECT_TRUE(std::isnan(back.table.spots[1].channels.at(0).snr));
  EXPECT_EQ(back.table.spots[0].channels.at(0).fgmean, 220);

  // The second channel's net is 120 - 20 = 100 for the spot and 10 for the empty cell; the ratio
  // divides the second channel's net by the first's.
  spot.channels.push_back(measure(120, 4));
  empty.channels.push_back(measure(30, 4));
  const std::string two = written([&](textout& out) {
    writespottable(out, {{"cy3", "cy5"}, {spot, empty}});
  });
  const std::size_t headerend = two.find('\n');
  const std::string header = two.substr(0, headerend);
  // The 24 characters are the length of the expected text, tabs included: the first channel's
  // columns follow directly after those of the cell.
  EXPECT_EQ(header.substr(cellheader.size(), 24), "\tcy3.fgpixels\tcy3.fgmean");
  EXPECT_NE(header.find("\tcy5.saturated\tratio"), std::string::npos);
  // 100 / 200 for the spot; the empty cell's first channel has a net of 0: no ratio.
  EXPECT_EQ(two.substr(two.find('\n', headerend + 1) - 7, 7), "\t0.5000");
  EXPECT_EQ(two.substr(two.size() - 4), "\tNA\n");
  const spottableread both = readspottable(two);
  ASSERT_EQ(both.problem, "");
  EXPECT_EQ(both.table.channels, (std::vector<std::string>{"cy3", "cy5"}));
  EXPECT_EQ(both.table.spots.at(1).channels.at(1).fgmean, 30);
}

// Each record case departs from a line that is accepted at the end of the test, so the refusal
// comes from the part that was changed. A box is given whole or not at all, and flags must come in
// the order in which they are written.
TEST(spottable, refusesmalformedtables) {
  const std::string header = cellheader + "\t" + measureheader + "\n";
  // Starts with a tab and carries the line end, so a case spells out only the fields of the cell
  // before it.
  const std::string measures = "\t13\t220\t200\t12\t40\t20\t20\t4\t200\t50\t0\n";
  const struct {
    const char* name;
    std::string text, problem;
  } cases[] = {
      {"a negative block", header + "-1\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound" + measures,
       "line 2: not a spot record"},
      {"a block that is no number", header + "b\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound" + measures,
       "line 2: not a spot record"},
      {"a field too few", header + "0\t0\t1\t1\t0\t0\t1\t1\tused\tfound" + measures,
       "line 2: not a spot record"},
      {"half a box", header + "0\t0\t0\t1\t1\tNA\t0\t1\t1\tused\tfound" + measures,
       "line 2: not a spot record"},
      {"an unknown status", header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tgood\tfound" + measures,
       "line 2: not a spot record"},
      {"an unknown flag", header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound,dim" + measures,
       "line 2: not a spot record"},
      {"flags out of order", header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tborder,found" + measures,
       "line 2: not a spot record"},
      {"no line end", header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound\t13", "line 2: no line end"},
      {"a ratio of one channel", cellheader + "\t" + measureheader + "\tratio\n",
       "line 1: not the spot table header"},
      {"two channels without a ratio",
       cellheader +
           "\ta.fgpixels\ta.fgmean\ta.fgmedian\ta.fgsd\ta.bgpixels\ta.bgmean\t"
           "a.bgmedian\ta.bgsd\ta.net\ta.snr\ta.saturated\t" +
           measureheader + "\n",
       "line 1: not the spot table header"},
      {"no measures", cellheader + "\n", "line 1: not the spot table header"},
      {"nothing", "", "line 1: not the spot table header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readspottable(c.text).problem, c.problem);
  }
  // The undamaged line the cases are made from must pass; otherwise they could all be refused for
  // some reason they share.
  EXPECT_EQ(readspottable(header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound" + measures).problem,
            "");
}

// The numbers of a table read as strtod and strtoll read them, bit for bit: the words every
// writer gives, many random ones of every length, and the odd forms that only the plain
// readers take (a "+", a blank before, hexadecimal, out of range) or refuse.
TEST(spottable, readsnumbersasthecreaders) {
  std::vector<std::string> words = {"0",
                                    "-0",
                                    "+1.5",
                                    " 2",
                                    "1e3",
                                    "1E-3",
                                    ".5",
                                    "5.",
                                    "0x1p3",
                                    "1e999",
                                    "-1e999",
                                    "1e-400",
                                    "inf",
                                    "-inf",
                                    "nan",
                                    "1.5x",
                                    "",
                                    "-",
                                    "007",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "-9223372036854775808",
                                    "-9223372036854775809",
                                    "1 ",
                                    "2.2250738585072011e-308",
                                    "4.9406564584124654e-324"};
  // The fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937_64 random(21);
  for (int k = 0; k < 20000; ++k) {
    // From 1 to 20 digits: a signed 64-bit number has at most 19, so the longest words also reach
    // past its range.
    const int digits = static_cast<int>(random() % 20) + 1;
    std::string word = random() % 3 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) word += static_cast<char>('0' + random() % 10);
    // At most digits - 1 places from the end, so at least one digit stays before the point: "-123"
    // with 2 becomes "-1.23", and with 0 the point comes last, "-123.".
    if (random() % 4 != 0) word.insert(word.size() - random() % digits, ".");
    // Exponents run from -20 to 19.
    if (random() % 5 == 0) word += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
    words.push_back(word);
  }
  const std::string header = cellheader + "\t" + measureheader + "\n";
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    // The word stands in the fgmean column, a real number; all the other fields are good, so only
    // the word decides whether the line is read.
    const std::string asreal = header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound\t13\t" + word +
                               "\t200\t12\t40\t20\t20\t4\t200\t50\t0\n";
    char* end = nullptr;
    const double real = std::strtod(word.c_str(), &end);
    const spottableread r = readspottable(asreal);
    // strtod stops at the start of an empty word, where *end is already 0, hence the separate test
    // for it. NaN is refused although strtod reads it, while a number out of range is taken as
    // strtod returns it, 1e999 as infinity.
    if (!word.empty() && *end == 0 && !std::isnan(real)) {
      ASSERT_EQ(r.problem, "");
      const double got = r.table.spots.at(0).channels.at(0).fgmean;
      // Compares the bytes because == would take -0 and 0 for equal.
      EXPECT_EQ(std::memcmp(&got, &real, sizeof real), 0);
    } else {
      EXPECT_EQ(r.problem, "line 2: not a spot record");
    }
    // The same word now in the fgpixels column, a whole number, so "1e3" or ".5" must be refused
    // here though it passed as a real.
    const std::string aswhole = header + "0\t0\t0\t1\t1\t0\t0\t1\t1\tused\tfound\t" + word +
                                "\t220\t200\t12\t40\t20\t20\t4\t200\t50\t0\n";
    // strtoll sets errno on overflow but never clears it, so a value left from an earlier word
    // would make a good one look out of range.
    errno = 0;
    const long long whole = std::strtoll(word.c_str(), &end, 10);
    const spottableread w = readspottable(aswhole);
    // Out of range is a refusal here, unlike for reals: 9223372036854775807 is read and
    // 9223372036854775808 is not.
    if (!word.empty() && *end == 0 && errno == 0) {
      ASSERT_EQ(w.problem, "");
      EXPECT_EQ(w.table.spots.at(0).channels.at(0).fgpixels, whole);
    } else {
      EXPECT_EQ(w.problem, "line 2: not a spot record");
    }
  }
}

}  // namespace
