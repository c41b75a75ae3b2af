#pragma once
// Writers of test scans in the formats the scan reader takes, through the libraries made for
// them, so that the reader is tested on files as those libraries write them.

#include <cstdint>
#include <string>
#include <vector>

namespace imagewriters {

// Samples row-major, `channels` a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha).
struct picture {
  int rows = 0, columns = 0, channels = 1, bits = 8;
  std::vector<std::uint16_t> samples;
  std::uint32_t subfiletype = 0;  // a TIFF page's: FILETYPE_REDUCEDIMAGE for a preview
};

struct tiffoptions {
  int compression = 1;       // a libtiff COMPRESSION_ value
  bool whiteiszero = false;  // grey written as MAX - v with photometric min-is-white
  bool tiled = false;        // 16 x 16 tiles instead of strips
  bool planes = false;       // each channel in a plane of its own
  bool palette = false;      // grey as indices into a palette of (v, v, v) widened to 16 bits
};

// Writes each picture as a page of one TIFF file; false when libtiff fails.
bool writetiff(const std::string& path, const std::vector<picture>& pages, const tiffoptions& o);
// Writes a PNG (grey or RGB, alpha with 2 or 4 channels); `palette` writes 8-bit grey as a
// palette image; `interlaced` as Adam7.
bool writepng(const std::string& path, const picture& p, bool palette = false,
              bool interlaced = false);
// Writes a baseline JPEG of 8-bit samples at `quality`.
bool writejpeg(const std::string& path, const picture& p, int quality);

// Hostile files: a TIFF of one strip of `count` bytes (deflated zeros, then zeros) that claims
// `width` x `height` 8-bit pixels, and a PNG that claims as much and holds the rows of a few.
std::string claimingtiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                         std::uint32_t count);
std::string claimingpng(std::uint32_t width, std::uint32_t height);

// The bytes of the file at `path`.
std::string filebytes(const std::string& path);

}  // namespace imagewriters
