// The binary PGM the chain's programs pass to one another, held to the plain PGM: on many
// grids, each written both ways and read back through the scan reader, the same header and the
// same values; and the plain form kept wherever the binary one cannot hold the values.

#include "binarypgm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imageread.h"
#include "run.h"

namespace {

using namespace std::string_literals;

struct written {
  pgmheader header;
  std::vector<std::int32_t> values;
  std::string magic;  // the file's first two bytes
};

template <typename W>
written writeread(const harness::scratch& s, const std::string& name, W write) {
  textout out = textout::create(s.path(name).c_str());
  write(out);
  EXPECT_TRUE(out.finish());
  imagefile im;
  const scanread r = readscan(s.path(name).c_str(), im, colourpick::none);
  EXPECT_EQ(r.status, imageload::ok) << r.problem;
  return {im.header, std::vector<std::int32_t>(im.pixels.get(), im.pixels.get() + im.size()),
          s.read(name).value_or("").substr(0, 2)};
}

// Writes `values` both ways; tells whether the binary form was written.
bool expectsame(const std::vector<std::int32_t>& values, std::int32_t rows, std::int32_t columns) {
  harness::scratch s;
  const gridview<const std::int32_t> grid{values.data(), columns};
  const written plain =
      writeread(s, "plain.pgm", [&](textout& out) { writeinttopgm(out, grid, rows, columns); });
  const written binary =
      writeread(s, "binary.pgm", [&](textout& out) { writeinttobinary(out, grid, rows, columns); });
  EXPECT_EQ(plain.magic, "P2");
  EXPECT_EQ(binary.header.rows, plain.header.rows);
  EXPECT_EQ(binary.header.columns, plain.header.columns);
  EXPECT_EQ(binary.header.maxgrey, plain.header.maxgrey);
  EXPECT_EQ(binary.values, values);
  EXPECT_EQ(plain.values, values);
  EXPECT_EQ(binary.magic == "P5", binaryholds(grid, rows, columns));
  return binary.magic == "P5";
}

TEST(binarypgm, readsbackasplain) {
  std::mt19937 random(21);
  // Ranges of values: one byte, two bytes, and beyond what the binary form holds.
  const std::int32_t ranges[][2] = {{0, 255},       {0, 256}, {200, 300}, {0, 65535},
                                    {65000, 65535}, {-1, 10}, {0, 65536}, {-70000, 70000}};
  int binaries = 0, plains = 0;
  for (const auto& range : ranges) {
    for (int trial = 0; trial < 25; ++trial) {
      const std::int32_t rows = 1 + static_cast<std::int32_t>(random() % 9);
      const std::int32_t columns = 1 + static_cast<std::int32_t>(random() % 300);
      std::uniform_int_distribution<std::int32_t> value(range[0], range[1]);
      std::vector<std::int32_t> values(static_cast<std::size_t>(rows * columns));
      for (std::int32_t& v : values) v = value(random);
      SCOPED_TRACE(std::to_string(range[0]) + " to " + std::to_string(range[1]) + ", trial " +
                   std::to_string(trial));
      (expectsame(values, rows, columns) ? binaries : plains)++;
    }
  }
  EXPECT_GT(binaries, 100);
  EXPECT_GT(plains, 25);
}

TEST(binarypgm, edges) {
  struct edge {
    const char* name;
    std::vector<std::int32_t> values;
    std::int32_t rows, columns;
    bool binary;
  };
  const edge cases[] = {
      {"all zero: the maximum grey level stays 255", {0, 0, 0, 0}, 2, 2, true},
      {"255 in one byte", {255, 0}, 1, 2, true},
      {"256: two bytes, most significant first", {256, 1}, 2, 1, true},
      {"65535, the largest sample", {65535, 0, 7}, 1, 3, true},
      {"65536 stays plain", {65536, 0}, 1, 2, false},
      {"a negative value stays plain", {3, -1}, 1, 2, false},
      {"the most negative value stays plain", {INT32_MIN, 0}, 1, 2, false},
  };
  for (const edge& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expectsame(c.values, c.rows, c.columns), c.binary);
  }
  const std::int32_t none = 0;
  EXPECT_FALSE(binaryholds({&none, 0}, 0, 0));
  EXPECT_FALSE(binaryholds({&none, 0}, 3, 0));
}

TEST(binarypgm, bytes) {
  harness::scratch s;
  const std::vector<std::int32_t> wide = {1, 300, 65535, 0};
  textout out = textout::create(s.path("wide.pgm").c_str());
  writeinttobinary(out, {wide.data(), 2}, 2, 2);
  ASSERT_TRUE(out.finish());
  EXPECT_EQ(s.read("wide.pgm"), "P5\n2 2\n65535\n\0\x01\x01\x2c\xff\xff\0\0"s);
}

}  // namespace
