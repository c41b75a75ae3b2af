// The sum of a slide's channels: exact whole numbers, halved only when the sum of the maxima
// passes 65535, every page of a TIFF a channel, --only one of them, and the refusals.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "imagewriters.h"
#include "run.h"

namespace {

// A binary PGM of `values`, two bytes a sample when `maxgrey` is above 255.
std::string binarypgm(int columns, int rows, int maxgrey, const std::vector<int>& values) {
  // One newline ends the header and the samples start right behind it. The number of values is not
  // checked against columns times rows.
  std::string s = "P5\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n" +
                  std::to_string(maxgrey) + "\n";
  for (int v : values) {
    // PGM stores the high byte first: 510 is 0x01FE and goes out as 01 FE.
    if (maxgrey > 255) s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 255);
  }
  return s;
}

std::string plainpgm(int columns, int maxgrey, const std::vector<int>& values) {
  // The row count follows from the number of values, which must therefore be a multiple of
  // `columns`. `maxgrey` does not limit the values: the tests pass a 5 under a maximum of 1, and a
  // -1, on purpose.
  std::string s = "P2 " + std::to_string(columns) + " " +
                  std::to_string(values.size() / static_cast<std::size_t>(columns)) + " " +
                  std::to_string(maxgrey);
  for (int v : values) s += " " + std::to_string(v);
  return s + "\n";
}

// The bytes of a TIFF of 16-bit pages, 2 x 2 each.
std::string tiffof(const std::vector<std::vector<std::uint16_t>>& pages, bool previewlast) {
  // The TIFF is written to a folder of its own and read back, so the rows can hand its bytes over
  // like those of a PGM.
  harness::scratch s;
  std::vector<imagewriters::picture> pictures;
  for (const auto& samples : pages) pictures.push_back({2, 2, 1, 16, samples});
  // The preview is 1 x 1 and marked as a reduced image. Counted as a channel, it would change both
  // the count and the common size that the rows expect.
  if (previewlast) pictures.push_back({1, 1, 1, 16, {7}, FILETYPE_REDUCEDIMAGE});
  // The ASSERT macros return without a value and cannot be used in a function that returns a
  // string.
  EXPECT_TRUE(imagewriters::writetiff(s.path("t.tif"), pictures, {}));
  return imagewriters::filebytes(s.path("t.tif"));
}

TEST(channelsum, sums) {
  const std::string a = plainpgm(2, 255, {0, 255, 100, 7});
  const std::string b = plainpgm(2, 255, {0, 255, 1, 200});
  const std::string deep = plainpgm(2, 65535, {65535, 1, 2, 40000});
  // Summed, the pages give 65536, 65537, 3 and 13, which halved and rounded down are 32768, 32768,
  // 1 and 6.
  const std::string pages = tiffof({{1, 2, 3, 4}, {65535, 65535, 0, 9}}, true);
  const std::string said = "channelsum: 2 of 2 channels, 2x2 pixels, maximum grey level ";
  // Halving repeats until the sum of the maxima is at most 65535. Three channels have 65535 + 255
  // + 65535 = 131325, then 65662, then 32831, so samples are divided by 4 as well: 1 + 255 + 1 =
  // 257 gives 64, and 40000 + 7 + 40000 = 80007 gives 20001. With --only, channels are numbered on
  // through the files: a.pgm is 1 and the pages of t.tif are 2 and 3.
  const harness::golden cases[] = {
      harness::row("two 8-bit channels: a maximum of 510, not halved")
          .args({"a.pgm", "b.pgm", "sum.pgm"})
          .given({{"a.pgm", a}, {"b.pgm", b}})
          .err(said + "510\n")
          .file("sum.pgm", binarypgm(2, 2, 510, {0, 510, 101, 207})),
      harness::row("two 16-bit channels: halved once, rounding down")
          .args({"deep.pgm", "deep.pgm", "-"})
          .given("deep.pgm", deep)
          .out(binarypgm(2, 2, 65535, {65535, 1, 2, 40000}))
          .err(said + "65535 (the sum halved 1 times)\n"),
      harness::row("three 16-bit channels: halved twice")
          .args({"deep.pgm", "a.pgm", "deep.pgm", "-"})
          .given({{"deep.pgm", deep}, {"a.pgm", a}})
          .out(binarypgm(2, 2, 32831, {32767, 64, 26, 20001}))
          .err("channelsum: 3 of 3 channels, 2x2 pixels, maximum grey level 32831 (the sum "
               "halved 2 times)\n"),
      harness::row("a sample above its maximum raises the sum's")
          .args({"a.pgm", "-"})
          .given("a.pgm", plainpgm(2, 1, {5, 0, 1, 1}))
          .out(binarypgm(2, 2, 5, {5, 0, 1, 1}))
          .err("channelsum: 1 of 1 channels, 2x2 pixels, maximum grey level 5\n"),
      harness::row("every page of a TIFF, not its preview")
          .args({"t.tif", "-"})
          .given("t.tif", pages)
          .out(binarypgm(2, 2, 65535, {32768, 32768, 1, 6}))
          .err(said + "65535 (the sum halved 1 times)\n"),
      harness::row("one channel alone, as it is")
          .args({"--only", "3", "a.pgm", "t.tif", "-"})
          .given({{"a.pgm", a}, {"t.tif", pages}})
          .out(binarypgm(2, 2, 65535, {65535, 65535, 0, 9}))
          .err("channelsum: 1 of 3 channels, 2x2 pixels, maximum grey level 65535\n"),
  };
  for (const harness::golden& c : cases) harness::expectgolden("channelsum", c);
}

TEST(channelsum, refusals) {
  const std::string a = plainpgm(2, 255, {0, 255, 100, 7});
  const std::string usage =
      "channelsum: usage: channelsum [--channel C] [--only N] [--name NAME]... [--] FILE... SUM\n";
  // Status 1 is for a command line that is wrong in itself, status 2 for a fault that shows once
  // the inputs are read, such as a channel beyond the last. The rows with an unknown option and
  // with channel 0 supply no image, so the option must be refused before a file is opened. The
  // last file name is the sum, which leaves one input for two names in "more names than files".
  // Sizes are given rows first: one column of two values is 2x1.
  const harness::golden cases[] = {
      harness::row("no sum").args({"a.pgm"}).given("a.pgm", a).status(1).err(usage),
      harness::row("more names than files")
          .args({"--name", "x", "--name", "y", "a.pgm", "-"})
          .given("a.pgm", a)
          .status(1)
          .err(usage),
      harness::row("an unknown option")
          .args({"--sum", "a.pgm", "-"})
          .status(1)
          .err("channelsum: unknown option --sum\n"),
      harness::row("an option without its value")
          .args({"a.pgm", "-", "--only"})
          .status(1)
          .err("channelsum: --only needs a value\n"),
      harness::row("channel 0")
          .args({"--only", "0", "a.pgm", "-"})
          .status(1)
          .err("channelsum: --only takes a channel, a whole number from 1\n"),
      harness::row("a channel beyond the last")
          .args({"--only", "2", "a.pgm", "s.pgm"})
          .given("a.pgm", a)
          .status(2)
          .err("channelsum: --only 2: there are 1 channels\n")
          .nofile("s.pgm"),
      harness::row("channels of two sizes, by the names given")
          .args({"--name", "cy3.pgm", "--name", "cy5.pgm", "a.pgm", "b.pgm", "s.pgm"})
          .given({{"a.pgm", a}, {"b.pgm", plainpgm(1, 255, {1, 2})}})
          .status(2)
          .err("channelsum: cy5.pgm is 2x1 pixels but cy3.pgm is 2x2: the channels of one slide "
               "have one size\n")
          .nofile("s.pgm"),
      harness::row("a negative sample")
          .args({"a.pgm", "s.pgm"})
          .given("a.pgm", plainpgm(1, 255, {-1}))
          .status(2)
          .err("channelsum: a negative sample: a sum of channels holds 0 and above\n")
          .nofile("s.pgm"),
  };
  for (const harness::golden& c : cases) harness::expectgolden("channelsum", c);
}

// An unreadable TIFF is named as its user knows it, in one line; the reason after ours is
// libtiff's own, in words that change with its version.
TEST(channelsum, unreadablefilebyitsname) {
  harness::scratch dir;
  // The length is needed because the text holds a zero byte, at which a plain string constructor
  // would stop. The first four bytes are a TIFF signature, so the file counts as a TIFF in spite
  // of its .pgm name; "junk" then stands where the offset of the first directory belongs.
  dir.write("a.pgm", std::string("II*\0junk", 8));
  const harness::outcome run =
      harness::run("channelsum", {"--name", "cy3.tif", "a.pgm", "s.pgm"}, dir.dir());
  EXPECT_EQ(run.status, 2);
  const std::string said = "channelsum: cy3.tif: not a readable TIFF: ";
  EXPECT_EQ(run.err.substr(0, said.size()), said);
  // The 1 is the newline, so some reason must follow the colon.
  EXPECT_GT(run.err.size(), said.size() + 1);
  // The first newline is also the last byte: the message is a single line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(dir.read("s.pgm"));
}

}  // namespace
