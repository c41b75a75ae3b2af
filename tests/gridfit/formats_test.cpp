// spotmask and gridfit on one spotgen scan made 16-bit with its low bits set, in every form a
// scan may come in: the same masked scan, grid, spot table and lattice, byte for byte, from
// plain and binary PGM, 16-bit PNG and TIFF (on standard input too), the first page of a
// multi-page TIFF; and from a JPEG of the 8-bit scan, the grid within the format's loss.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "gridfile.h"
#include "imagewriters.h"
#include "run.h"

namespace {

using imagewriters::picture;

constexpr int side = 160;
// Each 8-bit value v becomes v * 251 + 17: every bit of 16 in use, none a multiple of 256.
constexpr int deepfactor = 251, deepoffset = 17;
constexpr double jpegtolerance = 0.05;  // px, between a JPEG's line positions and the scan's

struct results {
  int status = -1;
  std::string err, masked, grid, spots, lattice;
};

// spotmask then gridfit on `scan` in `s`, standard input when `in` is given.
results findgrid(const harness::scratch& s, const std::string& scan, const std::string& in = "") {
  results r;
  const harness::outcome mask =
      harness::run("spotmask", {in.empty() ? scan : "-", "masked.pgm"}, s.dir(), in);
  r.status = mask.status;
  r.err = mask.err;
  if (mask.status != 0) return r;
  const harness::outcome fit = harness::run(
      "gridfit", {scan, "masked.pgm", "grid.txt", "spots.tsv", "lattice.txt"}, s.dir());
  r.status = fit.status;
  r.err += fit.err;
  r.masked = s.read("masked.pgm").value_or("");
  r.grid = s.read("grid.txt").value_or("");
  r.spots = s.read("spots.tsv").value_or("");
  r.lattice = s.read("lattice.txt").value_or("");
  return r;
}

// The 8-bit spotgen scan as a picture.
picture readplain(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int maxgrey = 0;
  picture p;
  in >> magic >> p.columns >> p.rows >> maxgrey;
  for (int v; in >> v;) p.samples.push_back(static_cast<std::uint16_t>(v));
  return p;
}

std::string plainpgm(const picture& p) {
  std::string out = "P2\n" + std::to_string(p.columns) + " " + std::to_string(p.rows) + "\n" +
                    std::to_string((1 << p.bits) - 1) + "\n";
  for (std::uint16_t v : p.samples) out += std::to_string(v) + "\n";
  return out;
}

std::string binarypgm(const picture& p) {
  std::string out = "P5\n# a comment, as scanners write them\n" + std::to_string(p.columns) + " " +
                    std::to_string(p.rows) + "\n65535\n";
  for (std::uint16_t v : p.samples) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 255);
  }
  return out;
}

TEST(gridfitformats, everyformgivesthesamespottable) {
  harness::scratch s;
  ASSERT_EQ(harness::run("spotgen",
                         {"--width", std::to_string(side), "--height", std::to_string(side),
                          "--rotation", "2", "scan8.pgm", "truth.txt"},
                         s.dir())
                .status,
            0);
  const picture shallow = readplain(s.read("scan8.pgm").value_or(""));
  ASSERT_EQ(shallow.samples.size(), static_cast<std::size_t>(side * side));
  picture deep = shallow;
  deep.bits = 16;
  for (std::uint16_t& v : deep.samples) v = static_cast<std::uint16_t>(v * deepfactor + deepoffset);
  picture second = deep;
  for (std::uint16_t& v : second.samples) v = static_cast<std::uint16_t>(65535 - v);

  s.write("plain.pgm", plainpgm(deep));
  const results want = findgrid(s, "plain.pgm");
  ASSERT_EQ(want.status, 0) << want.err;
  EXPECT_NE(want.spots.find("\t"), std::string::npos);

  s.write("binary.pgm", binarypgm(deep));
  ASSERT_TRUE(imagewriters::writepng(s.path("deep.png"), deep));
  ASSERT_TRUE(imagewriters::writetiff(s.path("deep.tif"), {deep}, {COMPRESSION_LZW}));
  ASSERT_TRUE(imagewriters::writetiff(s.path("pages.tif"), {deep, second}, {}));
  const struct {
    const char* name;
    std::string scan, in;
  } forms[] = {
      {"binary PGM with a comment", "binary.pgm", ""},
      {"16-bit PNG", "deep.png", ""},
      {"16-bit TIFF", "deep.tif", ""},
      {"the first page of a multi-page TIFF", "pages.tif", ""},
      {"16-bit PNG on standard input", "deep.png", imagewriters::filebytes(s.path("deep.png"))},
      {"16-bit TIFF on standard input", "deep.tif", imagewriters::filebytes(s.path("deep.tif"))},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    const results got = findgrid(s, f.scan, f.in);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.masked, want.masked);
    EXPECT_EQ(got.grid, want.grid);
    EXPECT_EQ(got.spots, want.spots);
    EXPECT_EQ(got.lattice, want.lattice);
  }

  // A JPEG of the 8-bit scan: every line where the plain 8-bit scan has it, within the loss.
  const results plain8 = findgrid(s, "scan8.pgm");
  ASSERT_EQ(plain8.status, 0) << plain8.err;
  ASSERT_TRUE(imagewriters::writejpeg(s.path("scan.jpg"), shallow, 95));
  const results jpeg = findgrid(s, "scan.jpg");
  ASSERT_EQ(jpeg.status, 0) << jpeg.err;
  const std::vector<gridline> a = readgrid(plain8.grid, gridothers::skipped).lines;
  const std::vector<gridline> b = readgrid(jpeg.grid, gridothers::skipped).lines;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].family, b[i].family);
    EXPECT_NEAR(a[i].position, b[i].position, jpegtolerance) << i;
  }
}

}  // namespace
