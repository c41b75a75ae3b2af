// The core of sidelabel against plain versions of its steps: the hand-written group-list reader
// against the scan it stands for, and the block writer against a literal data line per group.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "run.h"
#include "sidelabel.h"
#include "textout.h"

// Found by argument-dependent lookup, so beside the record. The reals are compared bit for bit,
// so that a size of "nan" read both ways is the same.
bool operator==(const group& a, const group& b) {
  // Comparing the bits also tells 0 from -0, which == on floats would call equal.
  return a.label == b.label && a.minrow == b.minrow && a.mincol == b.mincol &&
         a.maxrow == b.maxrow && a.maxcol == b.maxcol && a.centrerow == b.centrerow &&
         a.centrecol == b.centrecol && std::memcmp(&a.size, &b.size, sizeof a.size) == 0 &&
         std::memcmp(&a.ratio, &b.ratio, sizeof a.ratio) == 0;
}

// Lets a failed comparison print the fields of a group, where googletest would otherwise show its
// raw bytes.
std::ostream& operator<<(std::ostream& o, const group& g) {
  return o << '{' << g.label << ' ' << g.minrow << ' ' << g.mincol << ' ' << g.maxrow << ' '
           << g.maxcol << ' ' << g.centrerow << ' ' << g.centrecol << ' ' << g.size << ' '
           << g.ratio << '}';
}

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(sidelabelcore, nearest) {
  // Halves go up, not away from zero: 12.5 gives 13, but -0.5 gives 0 and -1.5 gives -1. Values
  // outside the 32-bit range stop at its ends, and NaN gives 0. 2147483520 is the largest float
  // below 2^31, so it is the last one that converts without being limited.
  const struct {
    float v;
    std::int32_t n;
  } cases[] = {
      {12.5f, 13},
      {12.49f, 12},
      {-0.5f, 0},
      {-1.5f, -1},
      {-0.0f, 0},
      {2147483520.0f, 2147483520},
      {2147483648.0f, 2147483647},
      {-2147483648.0f, -2147483647 - 1},
      {1e10f, 2147483647},
      {-1e10f, -2147483647 - 1},
      {inf, 2147483647},
      {-inf, -2147483647 - 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(sidelabel::nearest(c.v), c.n);
  }
}

// Group-list text: mostly well-formed records, with odd tokens and separators mixed in.
std::string oddgrouplist(std::mt19937& random) {
  // Tokens are drawn without regard to the field they fall in, so a real such as 8.48528 can stand
  // where an integer is due, even in a clean text.
  static const std::vector<std::string> plain = {"0",         "7",          "-3",      "+12",
                                                 "123456789", "-987654321", "8.48528", "1",
                                                 "0.833333",  "-0.5",       "5.",      "00012"};
  // Integers at and past the 32-bit limits, where 4294967297 would wrap to 1, stand beside
  // half-finished exponents, hexadecimal, infinities and NaNs. 3.4028236e38 lies just past the
  // greatest float. The zero byte is built by count, since the literal "\0" would make an empty
  // string.
  static const std::vector<std::string> odd = {"1234567890",
                                               "2147483647",
                                               "2147483648",
                                               "-2147483648",
                                               "-2147483649",
                                               "4294967297",
                                               "99999999999999999999",
                                               "0000000000012",
                                               "-",
                                               "+",
                                               "--1",
                                               "+-1",
                                               "1-",
                                               "12.5",
                                               "1e3",
                                               "1E-3",
                                               "1e",
                                               "1e+",
                                               "1ex",
                                               "1.e5",
                                               ".5",
                                               "-.5",
                                               ".",
                                               "0x1A",
                                               "0x1p3",
                                               "0x",
                                               "0x.8p1",
                                               "inf",
                                               "-inf",
                                               "infinity",
                                               "INF",
                                               "infx",
                                               "infinit",
                                               "in",
                                               "nan",
                                               "-nan",
                                               "nan(123)",
                                               "nan(",
                                               "nan()",
                                               "NaN",
                                               "1.2.3",
                                               "3.4028236e38",
                                               "1e-50",
                                               "1e400",
                                               "x",
                                               "line",
                                               ",",
                                               "#",
                                               std::string(1, '\0'),
                                               "\xff",
                                               std::string(300, '9'),
                                               "0." + std::string(80, '0') + "1"};
  // The single space is listed three times to make it the commonest. The empty entry glues two
  // tokens together, so "7" and "-3" become "7-3".
  static const std::vector<std::string> blanks = {" ",    " ",  " ",  "\n",  " \n", "\t",
                                                  "\r\n", "\v", "\f", "   ", ""};
  std::string text;
  const int records = static_cast<int>(random() % 10);
  // About a third of the texts are clean: plain tokens only, one space between them and " \n"
  // after the ninth. In the others about one token in twelve is odd.
  const bool clean = random() % 3 == 0;
  for (int r = 0; r < records; ++r) {
    for (int t = 0; t < 9; ++t) {
      const bool isodd = !clean && random() % 12 == 0;
      const auto& pool = isodd ? odd : plain;
      text += pool[random() % pool.size()];
      text += clean ? (t == 8 ? " \n" : " ") : blanks[random() % blanks.size()];
    }
  }
  // Now and then cut the last record short, or leave no end of line.
  if (!text.empty() && random() % 3 == 0) text.resize(random() % text.size());
  return text;
}

TEST(sidelabelcore, readgroupsisthescan) {
  std::mt19937 random(11);
  harness::scratch s;
  const std::string path = s.path("g");
  // These counts guard the test against its own generator: if hardly any record could be read, two
  // empty lists would agree and prove nothing.
  int withfallback = 0, total = 0;
  for (int i = 0; i < 6000; ++i) {
    const std::string text = oddgrouplist(random);
    s.write("g", text);
    // Each reader gets its own stream on the same file, so both start at the first byte and
    // neither moves the other's position.
    std::FILE* a = std::fopen(path.c_str(), "r");
    std::FILE* b = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(a && b);
    std::vector<group> fast;
    EXPECT_TRUE(sidelabel::readgroups(a, fast));
    const std::vector<group> scanned = sidelabel::scangroups(b);
    std::fclose(a), std::fclose(b);
    // The text is reported only for the first difference, and the loop stops there, so that one
    // failure does not bury the log under thousands of others.
    if (fast != scanned) {
      ADD_FAILURE() << "text: \"" << text << "\"";
      EXPECT_EQ(fast, scanned);
      break;
    }
    total += static_cast<int>(scanned.size());
    // This judges by the text, not by the path the reader took: it counts texts with a character
    // outside digits, signs, points, spaces and newlines. A number that is merely too long is not
    // counted.
    withfallback += text.find_first_not_of("0123456789+-. \n") != std::string::npos;
  }
  // Both the hand-written path and the hand-over to the scan were taken many times.
  EXPECT_GT(total, 4000);
  EXPECT_GT(withfallback, 2000);
}

TEST(sidelabelcore, longtokens) {
  harness::scratch s;
  // A line of a megabyte: a number of a million digits ends the plain records.
  s.write("g", "1 2 3 4 5 6 7 8 9\n" + std::string(1000000, '7') + " 2 3 4 5 6 7 8 9\n");
  std::FILE* f = std::fopen(s.path("g").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<group> groups;
  EXPECT_TRUE(sidelabel::readgroups(f, groups));
  std::fclose(f);
  // Two records show that the long token neither lost the record before it nor shifted the eight
  // fields after it.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (group{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The label of a million digits is what the scan makes of it; the rest is read as before.
  group second{groups[1].label, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(groups[1], second);
}

// The stream written step by step: every group tested against every segment in single
// precision, one formatted line each.
std::string plainblocks(const std::vector<group>& groups, const segmentfamilies& f) {
  // Gives the expected stream for writeblocks: one block per segment, horizontal ones first, each
  // holding the groups in list order, then the midpoints towards its neighbours.
  std::string s;
  auto data = [&](const char* label, long column, long row) {
    // The longest possible line has a two-character label and two longs of 20 characters, 49 bytes
    // with the newline, so 64 are enough.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s 1:%ld 2:%ld\n", label, column, row);
    s += buf;
  };
  auto family = [&](const std::vector<segment>& own, const std::vector<segment>& other,
                    bool vertical) {
    // A vertical segment is placed by its column and a horizontal one by its row. The other family
    // only supplies the ends of the midpoint lines, so it is read the opposite way.
    auto position = [&](const segment& l) { return vertical ? l.x0 : l.y0; };
    auto otherposition = [&](const segment& l) { return vertical ? l.y0 : l.x0; };
    for (std::size_t i = 0; i < own.size(); ++i) {
      const float p = position(own[i]);
      for (const group& g : groups) {
        // The conversion rounds from 2^24 on: 16777217 becomes 16777216, so a centre one pixel
        // from a segment can count as level with it.
        const float c = static_cast<float>(vertical ? g.centrecol : g.centrerow);
        // For a segment at 20, a centre at 19 gives -1 and one at 21 gives +1. A centre at exactly
        // 20 gives no line at all, which is why there is no plain else.
        if (p > c) {
          data("-1", g.centrecol, g.centrerow);
        } else if (c > p) {
          data("+1", g.centrecol, g.centrerow);
        }
      }
      // Writes two points halfway to a neighbour, one level with the first segment of the other
      // family and one with the last. Neighbours at 10 and 21 give 15.5, which nearest turns into
      // 16.
      auto midpoints = [&](const char* label, float a, float b) {
        // Storing the sum and the product in floats rounds each step to single precision, even
        // where expressions are evaluated more widely. Ends of -inf and inf add up to NaN, which
        // nearest makes 0.
        const float sum = a + b;
        const float product = sum * 0.5f;
        const long m = sidelabel::nearest(product);
        const long first = sidelabel::nearest(otherposition(other.front()));
        const long last = sidelabel::nearest(otherposition(other.back()));
        if (vertical) {
          data(label, m, first), data(label, m, last);
        } else {
          data(label, first, m), data(label, last, m);
        }
      };
      // The first segment has no neighbour before it and the last none after it, so a family of
      // one segment writes no midpoints and never looks at the other family.
      if (i > 0) midpoints("-1", position(own[i - 1]), p);
      if (i + 1 < own.size()) midpoints("+1", p, position(own[i + 1]));
      // Every block is closed, the last one too, so the stream ends with a separator unless there
      // are no segments.
      s += "----\n";
    }
  };
  family(f.horizontal, f.vertical, false);
  family(f.vertical, f.horizontal, true);
  return s;
}

// Strictly increasing positions, mostly whole or half pixels so that groups fall level with them,
// now and then a neighbour one unit in the last place away, or infinite ends.
std::vector<float> positions(std::mt19937& random, std::size_t n) {
  std::vector<float> p;
  // The cast to int comes before the subtraction because random() is unsigned and 5 - 20 would
  // wrap round. Starts run from -10 to 9.5.
  float at = static_cast<float>(static_cast<int>(random() % 40) - 20) * 0.5f;
  for (std::size_t i = 0; i < n; ++i) {
    p.push_back(at);
    // Either way the next position is greater, by one unit in the last place or by 0.5 to 4.5,
    // which keeps the order that the test asserts with sorted.
    at = random() % 10 == 0 ? std::nextafter(at, inf)
                            : at + static_cast<float>(random() % 9 + 1) * 0.5f;
  }
  // Only the ends are replaced, and only when they are two different elements, so the order stays
  // strict and a single segment stays finite.
  if (n > 1 && random() % 20 == 0) p.front() = -inf;
  if (n > 1 && random() % 20 == 0) p.back() = inf;
  return p;
}

TEST(sidelabelcore, writeblocksisthestepbystepstream) {
  std::mt19937 random(5);
  harness::scratch s;
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    std::vector<group> groups(random() % 30);
    // Around 2^24 the centres round to the same single-precision value.
    const int base = random() % 4 == 0 ? 16777200 : 0;
    for (group& g : groups) {
      g = {base + static_cast<int>(random() % 40) - 10,
           base + static_cast<int>(random() % 40) - 10,
           0,
           0,
           0,
           0};
    }
    segmentfamilies f;
    // Without horizontal segments there is at most one vertical, which has no neighbours;
    // otherwise there is at least one vertical. So plainblocks never takes front() or back() of an
    // empty family.
    const std::size_t h = random() % 6, v = h == 0 ? random() % 2 : 1 + random() % 5;
    // The position goes into both ends of the segment, as rows here and as columns for the
    // vertical ones; plainblocks reads only the first end.
    for (float y : positions(random, h)) f.horizontal.push_back({y, 0, y, 50});
    for (float x : positions(random, v)) f.vertical.push_back({0, x, 50, x});
    if (!sidelabel::hasmidlineends(f)) continue;
    ASSERT_TRUE(sidelabel::sorted(f));
    {
      // The inner scope ends the writer before the file is read back for comparison.
      textout out = textout::create(s.path("out").c_str());
      sidelabel::writeblocks(out, groups, f);
      ASSERT_TRUE(out.finish());
    }
    // A missing file fails here as well, since read then gives no value. The assertion stops at
    // the first differing round, whose number the trace shows.
    ASSERT_EQ(s.read("out"), plainblocks(groups, f));
  }
}

}  // namespace
