// The scan reader on small files of every format and layout, written by the libraries made for
// them or spelled out byte for byte: every pixel exactly, the maximum grey level, the channel
// named; and what is refused, with its reason, before any pixel is held.

#include "imageread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagewriters.h"
#include "run.h"

namespace {

using imagewriters::picture;

// The size shared by the pictures of ramp and checked by expectread. 19 columns fill no whole
// number of bytes at 1, 2 or 4 bits (19 bits take 3 bytes, 38 take 5, 76 take 10), so a reader
// that forgets the padding at a row's end goes wrong from the second row on.
constexpr int rows = 5, columns = 19;

// A picture whose samples run through the depth's range, both ends and low bits included.
picture ramp(int bits, int channels = 1) {
  picture p;
  p.rows = rows;
  p.columns = columns;
  p.channels = channels;
  p.bits = bits;
  const int maxgrey = (1 << bits) - 1;
  for (int i = 0; i < rows * columns; ++i) {
    for (int k = 0; k < channels; ++k) {
      // Pixel 0 is 0 and pixel 1 the maximum in every channel. From pixel 2 on, the step of 977
      // sets the channels of a pixel apart, so that reading the wrong channel shows. Pixel 2 of
      // channel 0 gives 2 * 4099 + 13 = 8211, which is 19 at 8 bits and 8211 at 16.
      const int v = i == 0 ? 0 : i == 1 ? maxgrey : (i * 4099 + k * 977 + 13) % (maxgrey + 1);
      p.samples.push_back(static_cast<std::uint16_t>(v));
    }
  }
  return p;
}

// Channel k of every pixel.
std::vector<std::int32_t> channel(const picture& p, int k) {
  std::vector<std::int32_t> out;
  // Samples lie interleaved, pixel after pixel, so one step is a whole pixel: channel 1 of an RGB
  // picture takes samples 1, 4, 7 and so on. k must be below the picture's count of channels.
  for (std::size_t i = 0; i < p.samples.size(); i += static_cast<std::size_t>(p.channels)) {
    out.push_back(p.samples[i + static_cast<std::size_t>(k)]);
  }
  return out;
}

// Copies the values out into a vector, so that one comparison covers both their count and their
// content.
std::vector<std::int32_t> pixels(const imagefile& im) {
  return std::vector<std::int32_t>(im.pixels.get(), im.pixels.get() + im.size());
}

// One file to read and what must come of it. The file is made by a function because its path is
// known only once expectread has its scratch directory. The expected values run row by row, and a
// case that names no channel reads with none.
struct readcase {
  std::string name;
  std::function<bool(const std::string& path)> write;
  std::vector<std::int32_t> expected;
  std::int32_t maxgrey;
  colourpick pick = colourpick::none;
};

// Writes the case's file in a scratch directory of its own, reads it and compares header, size and
// pixels. A failing ASSERT returns from this function alone, so the remaining cases of the calling
// test still run.
void expectread(const readcase& c) {
  SCOPED_TRACE(c.name);
  harness::scratch s;
  const std::string path = s.path("scan");
  ASSERT_TRUE(c.write(path));
  imagefile im;
  const scanread r = readscan(path.c_str(), im, c.pick);
  ASSERT_EQ(r.status, imageload::ok) << r.problem;
  EXPECT_TRUE(r.described);
  EXPECT_EQ(im.header.maxgrey, c.maxgrey);
  EXPECT_EQ(im.rows, rows);
  EXPECT_EQ(im.columns, columns);
  EXPECT_EQ(pixels(im), c.expected);
}

// The picture and the options are captured by value: the table entries often pass a temporary such
// as ramp(4), which is gone by the time the function runs.
std::function<bool(const std::string&)> tiff(const picture& p, imagewriters::tiffoptions o = {}) {
  return [p, o](const std::string& path) { return imagewriters::writetiff(path, {p}, o); };
}
// Captures by value for the same reason as tiff. The two flags follow the order of writepng's last
// arguments, palette and then interlaced.
std::function<bool(const std::string&)> png(const picture& p, bool palette = false,
                                            bool interlaced = false) {
  return [p, palette, interlaced](const std::string& path) {
    return imagewriters::writepng(path, p, palette, interlaced);
  };
}
// A writer for content spelled out byte for byte, zero bytes included. It also serves empty
// content, where writing 0 of 0 bytes counts as success.
std::function<bool(const std::string&)> bytes(const std::string& content) {
  return [content](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // The result of the write is kept aside so that the file is closed even after a short write.
    // Closing is checked as well, since buffered bytes may fail to reach the file only then.
    const bool ok = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return f && std::fclose(f) == 0 && ok;
  };
}

// A binary Netpbm image of `p`, samples of one or two bytes, the header as given.
std::string binarypnm(const std::string& header, const picture& p) {
  // The sample width follows p.bits and not the header, so the two must agree: a maximum above 255
  // goes with a picture of more than 8 bits.
  std::string out = header;
  for (std::uint16_t v : p.samples) {
    // Netpbm puts the more significant byte first: 300 becomes 01 2c.
    if (p.bits > 8) out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 255);
  }
  return out;
}

// The plain counterpart of binarypnm. Each sample is followed by a blank, but nothing is put
// before the first one, so the header must end in white space or its last number would run into
// the data.
std::string plainpnm(const std::string& header, const picture& p) {
  std::string out = header;
  for (std::uint16_t v : p.samples) out += std::to_string(v) + " ";
  return out;
}

// The binary and the plain PBM of a picture of 1-bit samples (1 white, 0 black): each row of
// the binary one padded to whole bytes, the digits of the plain one without separators.
std::pair<std::string, std::string> pbm(const picture& bits) {
  // The picture must have a single channel, since a row is found at r * columns samples.
  const std::string size = std::to_string(bits.columns) + " " + std::to_string(bits.rows);
  std::string packed = "P4\n" + size + "\n", plain = "P1 " + size + "\n";
  for (int r = 0; r < bits.rows; ++r) {
    const std::uint16_t* row = bits.samples.data() + r * bits.columns;
    for (int c0 = 0; c0 < bits.columns; c0 += 8) {
      int byte = 0;
      // PBM stores 1 for black, hence 1 - row[c], and the leftmost pixel goes into the highest
      // bit. With 19 columns the third byte starts at column 16 and holds columns 16 to 18 in bits
      // 7, 6 and 5; its lower five bits stay 0. Each row begins a new byte, so 5 rows take 15
      // bytes.
      for (int c = c0; c < c0 + 8 && c < bits.columns; ++c) byte |= (1 - row[c]) << (7 - (c - c0));
      packed += static_cast<char>(byte);
    }
    // The digits are turned round in the same way, so that both forms stand for the same picture.
    for (int c = 0; c < bits.columns; ++c) plain += row[c] ? '0' : '1';
  }
  return {packed, plain};
}

TEST(imageread, tiffofeverylayout) {
  const picture g16 = ramp(16), g8 = ramp(8), rgb16 = ramp(16, 3), rgba8 = ramp(8, 4);
  // The options are given by position: compression, white at 0, tiles, planes, grey palette. A
  // member put in between would shift the meaning of these cases without a compile error. The
  // expected values are always those of the picture itself, whatever the layout, and grey with
  // alpha needs no channel named because the alpha is not taken for a colour.
  const readcase cases[] = {
      {"16 bits", tiff(g16), channel(g16, 0), 65535},
      {"8 bits", tiff(g8), channel(g8, 0), 255},
      {"4 bits", tiff(ramp(4)), channel(ramp(4), 0), 15},
      {"2 bits", tiff(ramp(2)), channel(ramp(2), 0), 3},
      {"1 bit", tiff(ramp(1)), channel(ramp(1), 0), 1},
      {"16 bits LZW", tiff(g16, {COMPRESSION_LZW}), channel(g16, 0), 65535},
      {"16 bits deflate", tiff(g16, {COMPRESSION_ADOBE_DEFLATE}), channel(g16, 0), 65535},
      {"8 bits PackBits", tiff(g8, {COMPRESSION_PACKBITS}), channel(g8, 0), 255},
      {"16 bits in tiles", tiff(g16, {COMPRESSION_LZW, false, true}), channel(g16, 0), 65535},
      {"white at 0", tiff(g16, {COMPRESSION_NONE, true}), channel(g16, 0), 65535},
      {"grey and alpha", tiff(ramp(16, 2)), channel(ramp(16, 2), 0), 65535},
      {"RGB, the green", tiff(rgb16), channel(rgb16, 1), 65535, colourpick::green},
      {"RGB in planes, the blue", tiff(rgb16, {COMPRESSION_NONE, false, false, true}),
       channel(rgb16, 2), 65535, colourpick::blue},
      {"RGB in planes and tiles, the red", tiff(rgb16, {COMPRESSION_LZW, false, true, true}),
       channel(rgb16, 0), 65535, colourpick::red},
      {"RGB and alpha, the red", tiff(rgba8), channel(rgba8, 0), 255, colourpick::red},
      {"a grey palette", tiff(g8, {COMPRESSION_NONE, false, false, false, true}), channel(g8, 0),
       255},
  };
  for (const readcase& c : cases) expectread(c);
}

TEST(imageread, pngofeverylayout) {
  const picture g16 = ramp(16), g8 = ramp(8), rgb8 = ramp(8, 3);
  // Samples keep the range of their depth: 4 bits read with a maximum of 15 and 1 bit with 1, not
  // stretched to 255. The interlaced file holds its pixels in another order and must still give
  // them row by row.
  const readcase cases[] = {
      {"16 bits", png(g16), channel(g16, 0), 65535},
      {"8 bits", png(g8), channel(g8, 0), 255},
      {"4 bits", png(ramp(4)), channel(ramp(4), 0), 15},
      {"1 bit", png(ramp(1)), channel(ramp(1), 0), 1},
      {"16 bits interlaced", png(g16, false, true), channel(g16, 0), 65535},
      {"grey and alpha", png(ramp(16, 2)), channel(ramp(16, 2), 0), 65535},
      {"RGB, the red", png(rgb8), channel(rgb8, 0), 255, colourpick::red},
      {"RGB and alpha, the blue", png(ramp(16, 4)), channel(ramp(16, 4), 2), 65535,
       colourpick::blue},
      {"a grey palette", png(g8, true), channel(g8, 0), 255},
  };
  for (const readcase& c : cases) expectread(c);
}

TEST(imageread, netpbmofeverykind) {
  const picture g16 = ramp(16), g8 = ramp(8), rgb16 = ramp(16, 3), bits = ramp(1);
  const std::string size = std::to_string(columns) + " " + std::to_string(rows);
  const auto [packed, plainbits] = pbm(bits);
  // The comment cases test where a header ends. In "255#d" the comment touches the maximum, and
  // the pixels begin only after its line feed. The 5000 line feeds push the width far into the
  // file, so the header cannot be sought in a short first block. The PAM of depth 4 has no
  // TUPLTYPE line: the depth alone makes it RGB with alpha.
  const readcase cases[] = {
      {"binary PGM of 16 bits", bytes(binarypnm("P5 " + size + " 65535\n", g16)), channel(g16, 0),
       65535},
      {"binary PGM with comments everywhere in its header",
       bytes(binarypnm(
           "P5#a\n# b\n" + std::to_string(columns) + "#c\n" + std::to_string(rows) + " 255#d\n",
           g8)),
       channel(g8, 0), 255},
      {"binary PGM with a comment after 5000 bytes",
       bytes(binarypnm("P5\n" + std::string(5000, '\n') + "# late\n" + size + " 255\n", g8)),
       channel(g8, 0), 255},
      {"plain PGM with comments", bytes(plainpnm("P2\n#x\n" + size + "\n# y\n255\n", g8)),
       channel(g8, 0), 255},
      {"binary PPM, the green", bytes(binarypnm("P6 " + size + " 65535\n", rgb16)),
       channel(rgb16, 1), 65535, colourpick::green},
      {"plain PPM, the red", bytes(plainpnm("P3 " + size + " 65535\n", rgb16)), channel(rgb16, 0),
       65535, colourpick::red},
      {"binary PBM", bytes(packed), channel(bits, 0), 1},
      {"plain PBM", bytes(plainbits), channel(bits, 0), 1},
      {"PAM grey",
       bytes(binarypnm("P7\nWIDTH " + std::to_string(columns) + "\n# c\nHEIGHT " +
                           std::to_string(rows) +
                           "\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n",
                       g16)),
       channel(g16, 0), 65535},
      {"PAM RGB and alpha, the blue",
       bytes(binarypnm("P7\nWIDTH " + std::to_string(columns) + "\nHEIGHT " + std::to_string(rows) +
                           "\nDEPTH 4\nMAXVAL 255\nENDHDR\n",
                       ramp(8, 4))),
       channel(ramp(8, 4), 2), 255, colourpick::blue},
  };
  for (const readcase& c : cases) expectread(c);
}

TEST(imageread, coloursofequalchannelsaregreyandothersneedachannel) {
  harness::scratch s;
  const std::string path = s.path("scan.ppm");
  imagefile im;
  // Both pixels have three equal channels, so the file counts as grey and gives 7 and 9 without a
  // channel named.
  bytes("P3 2 1 255 7 7 7 9 9 9")(path);
  EXPECT_EQ(readscan(path.c_str(), im, colourpick::none).status, imageload::ok);
  EXPECT_EQ(pixels(im), (std::vector<std::int32_t>{7, 9}));
  // One sample that differs by 1 is enough to make the file a colour image, which is refused when
  // no channel is named.
  bytes("P3 2 1 255 7 7 7 9 9 8")(path);
  const scanread r = readscan(path.c_str(), im, colourpick::none);
  EXPECT_EQ(r.status, imageload::unreadable);
  EXPECT_EQ(r.problem, path +
                           ": a colour image: name the channel to read with --channel red, "
                           "green, blue or luma");
  // Luma rounds 0.299 red + 0.587 green + 0.114 blue to the nearest whole number.
  const struct {
    // Worked by hand: (10, 20, 30) gives 2.99 + 11.74 + 3.42 = 18.15, so 18; (1, 0, 1) gives
    // 0.413, so 0; (5000, 3, 65535) gives 8967.751, so 8968. The weights add up to 1, so the full
    // 16-bit white stays 65535.
    std::int32_t red, green, blue, luma;
  } lumas[] = {{255, 0, 0, 76},  {0, 255, 0, 150},      {0, 0, 255, 29},
               {10, 20, 30, 18}, {1, 0, 1, 0},          {65535, 65535, 65535, 65535},
               {0, 0, 0, 0},     {5000, 3, 65535, 8968}};
  for (const auto& l : lumas) {
    EXPECT_EQ(luma(l.red, l.green, l.blue), l.luma) << l.red << " " << l.green << " " << l.blue;
  }
}

TEST(imageread, jpegwithinitsloss) {
  harness::scratch s;
  const picture g8 = ramp(8);
  // JPEG keeps gentle slopes closely and sharp jumps less well, so the jumping samples of ramp are
  // replaced by a slope: each row climbs from 100 to 154 in steps of 3.
  picture smooth = g8;
  for (int i = 0; i < rows * columns; ++i)
    smooth.samples[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(100 + i % columns * 3);
  const std::string path = s.path("scan.jpg");
  ASSERT_TRUE(imagewriters::writejpeg(path, smooth, 100));
  imagefile im;
  ASSERT_EQ(readscan(path.c_str(), im, colourpick::none).status, imageload::ok);
  EXPECT_EQ(im.header.maxgrey, 255);
  const std::vector<std::int32_t> read = pixels(im), want = channel(smooth, 0);
  ASSERT_EQ(read.size(), want.size());
  // Even at quality 100 the coding rounds, so each grey level may be off by up to 2.
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], want[i], 2) << i;
}

TEST(imageread, multipagetiffs) {
  harness::scratch s;
  const picture first = ramp(16), second = ramp(16, 3);
  // The second page is the first one inverted. As 65535 is odd, no sample equals its inverse, so a
  // reader that returned the same page twice would fail at every pixel.
  picture other = first;
  for (std::uint16_t& v : other.samples) v = static_cast<std::uint16_t>(65535 - v);
  const std::string path = s.path("pages.tif");
  ASSERT_TRUE(imagewriters::writetiff(path, {first, other}, {COMPRESSION_LZW}));
  std::vector<imagefile> pages;
  ASSERT_EQ(readscanpages(path.c_str(), pages, colourpick::none).status, imageload::ok);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pixels(pages[0]), channel(first, 0));
  EXPECT_EQ(pixels(pages[1]), channel(other, 0));
  // The single-image reader takes the first page of the same file and does not refuse it for
  // having more.
  imagefile one;
  ASSERT_EQ(readscan(path.c_str(), one, colourpick::none).status, imageload::ok);
  EXPECT_EQ(pixels(one), channel(first, 0));

  std::size_t count = 0;
  ASSERT_EQ(countscanpages(path.c_str(), count).status, imageload::ok);
  EXPECT_EQ(count, 2u);

  // A page of 2 rows by 19 columns; the samples are cut to 38 to match the new size.
  picture small = first;
  small.rows = 2;
  small.samples.resize(2 * columns);
  ASSERT_TRUE(imagewriters::writetiff(path, {first, small}, {}));
  // The pages of one file must agree in size, or the whole file is refused. The message counts
  // pages from 1.
  const scanread r = readscanpages(path.c_str(), pages, colourpick::none);
  EXPECT_EQ(r.status, imageload::unreadable);
  EXPECT_EQ(r.problem, path + ": page 2 is not of the first page's size");

  // A preview (a reduced-resolution page) or a mask is no page, wherever it lies, for every
  // reader and the count; a file of previews alone is refused.
  picture preview = small, mask = small;
  // The subfile type is the TIFF tag that marks a page as a reduced image or a mask. Both pages
  // also have the smaller size, so they would bring the size refusal above if they were compared
  // at all.
  preview.subfiletype = FILETYPE_REDUCEDIMAGE;
  mask.subfiletype = FILETYPE_MASK;
  // The real pages are the second and fourth in the file and must come out as pages 0 and 1. With
  // the preview lying first, the single-image reader also has to step past it.
  ASSERT_TRUE(imagewriters::writetiff(path, {preview, first, mask, other}, {}));
  ASSERT_EQ(readscanpages(path.c_str(), pages, colourpick::none).status, imageload::ok);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pixels(pages[1]), channel(other, 0));
  ASSERT_EQ(readscan(path.c_str(), one, colourpick::none).status, imageload::ok);
  EXPECT_EQ(pixels(one), channel(first, 0));
  ASSERT_EQ(countscanpages(path.c_str(), count).status, imageload::ok);
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(imagewriters::writetiff(path, {preview}, {}));
  // Reading and counting refuse such a file alike and in the same words. A count of 0 is not given
  // as a success.
  for (const scanread& refused :
       {readscan(path.c_str(), one, colourpick::none), countscanpages(path.c_str(), count)}) {
    EXPECT_EQ(refused.status, imageload::unreadable);
    EXPECT_EQ(refused.problem, path + ": a TIFF of previews only: no page of full resolution");
  }
  // A file of one image counts one page, unread.
  s.write("one.pgm", "P2 1 1 255 x");
  // The x where a sample belongs does not matter to the count.
  ASSERT_EQ(countscanpages(s.path("one.pgm").c_str(), count).status, imageload::ok);
  EXPECT_EQ(count, 1u);
}

// A file is named in every problem as its user knows it, when a name is given.
TEST(imageread, problemsnamethefileasgiven) {
  harness::scratch s;
  s.write("cut.pgm", "P5 2 2 255\n\x01");
  s.write("junk.tif", "II*");
  imagefile im;
  std::vector<imagefile> pages;
  std::size_t count = 0;
  const std::string missing = s.path("missing.png");
  // The reads run while the table is being built, so all cases can share im, pages and count; only
  // the returned status and message are looked at. The last argument is the name to show in place
  // of the path.
  const struct {
    const char* name;
    scanread read;
    std::string problem;
  } cases[] = {
      {"data ends early", readscan(s.path("cut.pgm").c_str(), im, colourpick::none, "cy3.pgm"),
       "cy3.pgm: the image data ends after 1 of 4 pixels"},
      {"a missing file", readscanpages(missing.c_str(), pages, colourpick::none, "/data/a.png"),
       "cannot read /data/a.png: No such file or directory"},
      {"a damaged TIFF, counted", countscanpages(s.path("junk.tif").c_str(), count, "slide.tif"),
       "slide.tif: not a readable TIFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The kind of failure differs between the cases, so only success is ruled out. The message is
    // compared by its beginning, which leaves room for a further reason after it.
    EXPECT_NE(c.read.status, imageload::ok);
    EXPECT_EQ(c.read.problem.substr(0, c.problem.size()), c.problem);
  }
}

// An 8 x 8 JPEG whose frame header claims `width` x `height` pixels.
std::string claimingjpeg(const std::string& dir, int width, int height) {
  // The picture itself is tiny and of one grey level; only the size in its header is changed
  // afterwards.
  picture p;
  p.rows = p.columns = 8;
  p.samples.assign(64, 100);
  imagewriters::writejpeg(dir + "/small.jpg", p, 90);
  std::string bytes = imagewriters::filebytes(dir + "/small.jpg");
  // FF C0 marks the start of a baseline frame. Two bytes of length and one of precision follow, so
  // the height lies at offsets 5 and 6 and the width at 7 and 8, high byte first. 60000 is written
  // as EA 60; 65535 is the most these fields hold.
  const std::size_t frame = bytes.find("\xff\xc0");
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 255);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 255);
  return bytes;
}

TEST(imageread, refusalsbeforeanypixelisheld) {
  harness::scratch s;
  // The comma expression writes the file first and then hands its path to filebytes, so the
  // content is read only once the file exists. The PNG below is made in the same way.
  std::string cut = imagewriters::filebytes(
      (imagewriters::writetiff(s.path("a.tif"), {ramp(16)}, {COMPRESSION_LZW}), s.path("a.tif")));
  std::string cutpng =
      imagewriters::filebytes((imagewriters::writepng(s.path("a.png"), ramp(16)), s.path("a.png")));
  picture real = ramp(16);
  // The claims are weighed against the data: 40000 * 40000 = 1600000000 bytes, while 3000 bytes
  // expand at 1032 to 1 to 3096000 at most. 60000 * 60000 = 3600000000 no longer fits a signed
  // 32-bit number, yet must be told correctly. The cut PGM keeps 100 bytes, of which 14 are
  // header, so 86 bytes or 43 of its 95 two-byte pixels are left.
  const struct {
    const char* name;
    std::string bytes;
    imageload status;
    std::string problem;  // after "PATH: "
  } cases[] = {
      {"a TIFF claiming 40000 x 40000 pixels in 3 KB",
       imagewriters::claimingtiff(40000, 40000, COMPRESSION_ADOBE_DEFLATE, 3000),
       imageload::unreadable,
       "claims 1600000000 bytes of samples in 3000 bytes of TIFF data, more than that "
       "compression expands to (1032 to 1): a damaged or hostile file"},
      {"a TIFF claiming 60000 x 60000 pixels in 31 KB",
       imagewriters::claimingtiff(60000, 60000, COMPRESSION_LZW, 31000), imageload::unreadable,
       "claims 3600000000 bytes of samples in 31000 bytes of TIFF data, more than that "
       "compression expands to (4096 to 1): a damaged or hostile file"},
      {"an uncompressed TIFF claiming more than its strip holds",
       imagewriters::claimingtiff(100, 100, COMPRESSION_NONE, 3000), imageload::unreadable,
       "claims 10000 bytes of samples in "},
      {"a PNG claiming 30000 x 30000 pixels", imagewriters::claimingpng(30000, 30000),
       imageload::unreadable,
       "claims 900000000 bytes of samples in 139 bytes of PNG data, more than that compression "
       "expands to (1032 to 1): a damaged or hostile file"},
      {"a JPEG claiming 60000 x 60000 pixels", claimingjpeg(s.dir(), 60000, 60000),
       imageload::unreadable, "claims 3600000000 bytes of samples in "},
      {"a cut TIFF", cut.substr(0, cut.size() / 2), imageload::unreadable, "not a readable TIFF"},
      {"a cut PNG", cutpng.substr(0, cutpng.size() / 2), imageload::unreadable,
       "not a readable PNG: "},
      {"a binary PGM cut short", binarypnm("P5 19 5 65535\n", real).substr(0, 100),
       imageload::truncated, "the image data ends after 43 of 95 pixels"},
      {"a binary PGM of maximum 0", "P5 1 1 0\n\x01", imageload::unreadable,
       "a maximum grey level of 0: binary images hold 1 to 65535"},
      {"a binary PGM of maximum 65536", "P5 1 1 65536\n\x01\x01", imageload::unreadable,
       "a maximum grey level of 65536: binary images hold 1 to 65535"},
      {"a PAM of depth 5", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345",
       imageload::unreadable, "a PAM header needs WIDTH, HEIGHT and a DEPTH of 1 to 4"},
      {"a PAM line of no meaning", "P7\nWIDTH 1\nSIZE 1\n", imageload::unreadable,
       "not a readable PAM header (a line \"SIZE\")"},
      {"a binary header of no width", "P5 x", imageload::unreadable,
       "not a readable Netpbm header (width, height, maximum)"},
      {"a GIF", "GIF89a", imageload::unreadable,
       "not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)"},
      {"a magic of no format", "P8 1 1 1", imageload::unreadable,
       "not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)"},
      {"a lone P", "P", imageload::unreadable,
       "not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)"},
      {"an empty file", "", imageload::unreadable,
       "not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = s.path("scan");
    ASSERT_TRUE(bytes(c.bytes)(path));
    imagefile im;
    const scanread r = readscan(path.c_str(), im, colourpick::none);
    EXPECT_EQ(r.status, c.status);
    // A search backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the expected text. Some table entries stop early because the rest
    // depends on the file's length or the library's wording.
    EXPECT_EQ(r.problem.rfind(path + ": " + c.problem, 0), 0u) << r.problem;
  }
}

TEST(imageread, plainpgmvaluesatthe32bitlimits) {
  harness::scratch s;
  const std::string path = s.path("scan.pgm");
  imagefile im;
  // Plain samples are taken as they stand, even below 0 or above the header's maximum of 255, and
  // a leading plus is allowed. Both ends of the 32-bit range must come through unchanged.
  bytes("P2 3 1 255 -2147483648 2147483647 +7")(path);
  ASSERT_EQ(readscan(path.c_str(), im, colourpick::none).status, imageload::ok);
  EXPECT_EQ(pixels(im), (std::vector<std::int32_t>{INT32_MIN, INT32_MAX, 7}));
  // 2147483648 is one more than fits. It must not wrap round to a negative value: the data counts
  // as ending before it, after 1 of 2 pixels.
  bytes("P2 2 1 255 1 2147483648")(path);
  const scanread r = readscan(path.c_str(), im, colourpick::none);
  EXPECT_EQ(r.status, imageload::truncated);
  EXPECT_EQ(r.problem, path + ": the image data ends after 1 of 2 pixels");
}

// Reads `content` through a named pipe at `path`, an input whose length shows only by reading.
scanread readthroughpipe(const std::string& path, const std::string& content, imagefile& im) {
  ::unlink(path.c_str());
  // mkfifo fails on a path that already exists, so the pipe of an earlier call has to be removed
  // first.
  if (::mkfifo(path.c_str(), 0600) != 0) return {imageload::unreadable, false, "no FIFO"};
  // Opening a FIFO for writing waits until it is opened for reading, and the other way round. The
  // writer therefore needs a thread of its own; on one thread the two opens would wait for each
  // other.
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    for (std::size_t at = 0; fd >= 0 && at < content.size();) {
      // A write may take only part of what is offered, so the loop goes on from where it stopped.
      // It ends on an error, such as a reader that has closed its end early, which comes back as a
      // return value only while SIGPIPE is ignored.
      const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // Closing the last writing end is what gives the reader its end of file; a cut input would
    // otherwise leave it waiting.
    if (fd >= 0) ::close(fd);
  });
  const scanread r = readscan(path.c_str(), im, colourpick::none);
  // The thread uses path and content by reference, so it must be finished before this function
  // returns. A std::thread destroyed without a join would also end the program.
  writer.join();
  return r;
}

// Rows wider than the reader takes at a time (65536 pixels), whole and cut short, from a file
// and through a pipe: the same pixels, or the same count of them told, either way. A bitmap's
// width leaves bits over in each row's last byte, and its cut is told in whole rows.
TEST(imageread, rowswiderthanapiecefromafileandapipe) {
  // The reader may close the pipe before everything is written. By default the signal would then
  // end the whole test program; ignored, it leaves the write in readthroughpipe to fail and its
  // loop to stop.
  std::signal(SIGPIPE, SIG_IGN);
  // 65549 columns make one full piece and a second of only 13 pixels. In a bitmap a row takes 8194
  // bytes, the last holding 5 pixels.
  constexpr int wide = 65536 + 13, tall = 2;
  picture g8, g16, rgb8, bits;
  // Only the fields that differ are set below. g8 relies on the defaults of picture for a single
  // channel and samples of one byte.
  for (picture* p : {&g8, &g16, &rgb8, &bits}) {
    p->rows = tall;
    p->columns = wide;
  }
  g16.bits = 16;
  rgb8.channels = 3;
  bits.bits = 1;
  for (int i = 0; i < tall * wide; ++i) {
    g8.samples.push_back(static_cast<std::uint16_t>(i * 7 % 256));
    // The largest product is 131097 * 4099 = 537366603, which still fits a 32-bit int.
    g16.samples.push_back(static_cast<std::uint16_t>(i * 4099 % 65536));
    // Equal channels: a grey image, read without a channel named.
    for (int k = 0; k < 3; ++k) rgb8.samples.push_back(static_cast<std::uint16_t>(i % 251));
    // The pattern repeats every 33 pixels, which lines up with neither bytes nor pieces, so a
    // shift by a few bits shows.
    bits.samples.push_back(static_cast<std::uint16_t>(i % 3 == 0 || i % 11 == 0));
  }
  const std::string size = std::to_string(wide) + " " + std::to_string(tall);
  const auto [packed, plainbits] = pbm(bits);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {"binary PGM of 8 bits", binarypnm("P5 " + size + " 255\n", g8), channel(g8, 0)},
      {"binary PGM of 16 bits", binarypnm("P5 " + size + " 65535\n", g16), channel(g16, 0)},
      {"binary PPM", binarypnm("P6 " + size + " 255\n", rgb8), channel(rgb8, 0)},
      {"PAM",
       binarypnm("P7\nWIDTH " + std::to_string(wide) + "\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nENDHDR\n",
                 g8),
       channel(g8, 0)},
      {"plain PGM", plainpnm("P2 " + size + " 65535\n", g16), channel(g16, 0)},
      {"plain PPM", plainpnm("P3 " + size + " 255\n", rgb8), channel(rgb8, 0)},
      {"binary PBM", packed, channel(bits, 0)},
      {"plain PBM", plainbits, channel(bits, 0)},
  };
  harness::scratch s;
  // The pipe has a path of its own so that making it does not remove the file.
  const std::string file = s.path("scan"), pipe = s.path("pipe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, then cut within the second row's second piece.
    for (const std::size_t keep : {c.bytes.size(), c.bytes.size() - c.bytes.size() / 4}) {
      SCOPED_TRACE(keep == c.bytes.size() ? "whole" : "cut");
      // For the 8-bit PGM the cut leaves 98335 of 131113 bytes. Without the 15 bytes of header
      // that is 98320 pixels: the first row whole and 32771 pixels of the second.
      const std::string content = c.bytes.substr(0, keep);
      ASSERT_TRUE(bytes(content)(file));
      imagefile fromfile, frompipe;
      const scanread r = readscan(file.c_str(), fromfile, colourpick::none);
      const scanread p = readthroughpipe(pipe, content, frompipe);
      EXPECT_EQ(p.status, r.status);
      if (keep == c.bytes.size()) {
        ASSERT_EQ(r.status, imageload::ok) << r.problem;
        ASSERT_EQ(p.status, imageload::ok) << p.problem;
        EXPECT_EQ(pixels(fromfile), c.expected);
        EXPECT_EQ(pixels(frompipe), c.expected);
      } else {
        EXPECT_EQ(r.status, imageload::truncated);
        std::string problem = r.problem;
        // The two messages differ only in the path they begin with, so the file's path is replaced
        // by the pipe's in a copy before comparing. This also holds both ways of reading to the
        // same count of pixels.
        EXPECT_EQ(p.problem, problem.replace(0, file.size(), pipe));
        // The total in the message is that of the header, 131098 pixels, and not of what was
        // found.
        EXPECT_NE(r.problem.find(" of " + std::to_string(tall * wide) + " pixels"),
                  std::string::npos)
            << r.problem;
      }
    }
  }
}

}  // namespace
