// TIFF through libtiff, from the file in memory: grey (black or white at 0) and RGB, 1 to 16
// bits of unsigned samples, strips or tiles, samples interleaved or in planes, every page.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "chars.h"
#include "formatread.h"

namespace formatread {
namespace {

// The most that a byte of each compression expands to: deflate's format caps it at 1032, a
// PackBits pair gives at most 128 bytes, an LZW code of at least 9 bits at most 4096. Other
// compressions are held to deflate's ratio.
constexpr std::uint64_t deflateratio = 1032;
constexpr std::uint64_t packbitsratio = 64;
constexpr std::uint64_t lzwratio = 4096;

// libtiff's last complaint about the file being read; its warnings are not the reader's concern.
std::string complaint;

void keepcomplaint(const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  complaint = text;
}

void ignorewarning(const char*, const char*, va_list) {}

// The file in memory as libtiff's client: read, seek and map over the bytes.
struct memoryfile {
  const std::vector<unsigned char>& bytes;
  toff_t pos = 0;
};

tmsize_t readproc(thandle_t h, void* out, tmsize_t n) {
  memoryfile& f = *static_cast<memoryfile*>(h);
  const toff_t left = f.pos < f.bytes.size() ? f.bytes.size() - f.pos : 0;
  const toff_t want = std::min<toff_t>(left, static_cast<toff_t>(n));
  if (want > 0) std::memcpy(out, f.bytes.data() + f.pos, want);
  f.pos += want;
  return static_cast<tmsize_t>(want);
}
tmsize_t writeproc(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t seekproc(thandle_t h, toff_t offset, int whence) {
  memoryfile& f = *static_cast<memoryfile*>(h);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : f.bytes.size();
  f.pos = base + offset;
  return f.pos;
}
int closeproc(thandle_t) {
  return 0;
}
toff_t sizeproc(thandle_t h) {
  return static_cast<memoryfile*>(h)->bytes.size();
}
int mapproc(thandle_t h, void** base, toff_t* size) {
  memoryfile& f = *static_cast<memoryfile*>(h);
  *base = const_cast<unsigned char*>(f.bytes.data());
  *size = f.bytes.size();
  return 1;
}
void unmapproc(thandle_t, void*, toff_t) {}

struct closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// The fields of a page that say how its samples lie.
struct layout {
  std::uint32_t columns = 0, rows = 0;
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT,
                photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  int colours = 1;
  int planes() const { return planar == PLANARCONFIG_SEPARATE ? samples : 1; }
  int samplesinplane() const { return planar == PLANARCONFIG_SEPARATE ? 1 : samples; }
};

std::uint64_t ratiooff(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return packbitsratio;
    case COMPRESSION_LZW:
      return lzwratio;
    default:
      return deflateratio;
  }
}

// The page's fields; an empty answer when the reader takes them, the refusal otherwise.
std::string readlayout(TIFF* t, layout& l) {
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.columns);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.rows);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.compression);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
    l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  if (l.format != SAMPLEFORMAT_UINT ||
      (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16)) {
    return "a TIFF of " + std::to_string(l.bits) +
           "-bit samples (or not whole numbers): whole numbers of 1, 2, 4, 8 or 16 bits are read";
  }
  if ((l.photometric == PHOTOMETRIC_RGB && l.samples >= 3) ||
      (l.photometric == PHOTOMETRIC_PALETTE && l.bits <= 8)) {
    l.colours = 3;
  } else if ((l.photometric != PHOTOMETRIC_MINISBLACK && l.photometric != PHOTOMETRIC_MINISWHITE) ||
             l.samples < 1) {
    return "a TIFF of photometric interpretation " + std::to_string(l.photometric) +
           ": grey, RGB and palettes are read";
  }
  if (l.columns < 1 || l.rows < 1) return "a TIFF page of no pixels";
  return {};
}

// The sum of the page's strip or tile byte counts, at most the file's length.
std::uint64_t compressedbytes(TIFF* t, std::uint64_t filebytes) {
  const bool tiled = TIFFIsTiled(t) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  std::uint64_t sum = 0;
  for (std::uint32_t p = 0; p < pieces && sum < filebytes; ++p) {
    int err = 0;
    sum += TIFFGetStrileByteCountWithErr(t, p, &err);
  }
  return std::min(sum, filebytes);
}

// Reads every strip or tile of the page into `planes`, each plane rows x rowbytes.
bool readraw(TIFF* t, const layout& l, std::vector<unsigned char>& raw, std::size_t rowbytes) {
  const std::size_t planebytes = rowbytes * l.rows;
  raw.assign(planebytes * static_cast<std::size_t>(l.planes()), 0);
  if (!TIFFIsTiled(t)) {
    std::uint32_t stripsrows = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &stripsrows);
    stripsrows = std::clamp<std::uint32_t>(stripsrows, 1, l.rows);
    const std::uint32_t perplane = (l.rows + stripsrows - 1) / stripsrows;
    for (std::uint32_t s = 0; s < perplane * static_cast<std::uint32_t>(l.planes()); ++s) {
      const std::size_t first = static_cast<std::size_t>(s % perplane) * stripsrows;
      const std::size_t rows = std::min<std::size_t>(stripsrows, l.rows - first);
      unsigned char* out = raw.data() + (s / perplane) * planebytes + first * rowbytes;
      if (TIFFReadEncodedStrip(t, s, out, static_cast<tmsize_t>(rows * rowbytes)) < 0) return false;
    }
    return true;
  }
  std::uint32_t tilecolumns = 0, tilerows = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tilecolumns);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &tilerows);
  const std::size_t tilerowbytes = static_cast<std::size_t>(TIFFTileRowSize64(t));
  std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize64(t)));
  const std::size_t pixelbits = static_cast<std::size_t>(l.samplesinplane()) * l.bits;
  for (std::size_t p = 0; p < tosize(l.planes()); ++p) {
    for (std::uint32_t y = 0; y < l.rows; y += tilerows) {
      for (std::uint32_t x = 0; x < l.columns; x += tilecolumns) {
        const ttile_t index = TIFFComputeTile(t, x, y, 0, static_cast<std::uint16_t>(p));
        if (TIFFReadEncodedTile(t, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
          return false;
        // Tiles of whole bytes only: a tile's width is a multiple of 16 pixels.
        const std::size_t offset = x * pixelbits / 8;
        const std::size_t bytes = std::min(tilerowbytes, rowbytes - offset);
        for (std::uint32_t r = 0; r < tilerows && y + r < l.rows; ++r) {
          std::memcpy(raw.data() + p * planebytes + (y + r) * rowbytes + offset,
                      tile.data() + r * tilerowbytes, bytes);
        }
      }
    }
  }
  return true;
}

// Sample n of a row of `bits`-bit samples, most significant bit first (libtiff has put 16-bit
// samples into the machine's order).
std::uint16_t sampleat(const unsigned char* row, std::size_t n, int bits) {
  if (bits == 16) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * n, 2);
    return v;
  }
  if (bits == 8) return row[n];
  const std::size_t bit = n * static_cast<std::size_t>(bits);
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  return static_cast<std::uint16_t>((row[bit / 8] >> shift) & ((1 << bits) - 1));
}

// A palette's red, green and blue of each index, and their maximum: 255 when every entry is a
// multiple of 257 (an 8-bit palette widened, as writers do), 65535 otherwise.
struct palette {
  std::vector<std::uint16_t> colours;  // three a index
  std::int32_t maxgrey = 0;
};

bool readpalette(TIFF* t, const layout& l, palette& p) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
  constexpr std::uint16_t widened = 257;
  const std::size_t entries = std::size_t{1} << l.bits;
  bool narrow = true;
  for (std::size_t i = 0; i < entries; ++i) {
    for (const std::uint16_t* channel : {red, green, blue}) {
      p.colours.push_back(channel[i]);
      narrow = narrow && channel[i] % widened == 0;
    }
  }
  if (narrow) {
    for (std::uint16_t& v : p.colours) v = static_cast<std::uint16_t>(v / widened);
  }
  p.maxgrey = narrow ? 255 : 65535;
  return true;
}

// The samples of one row kept for the grey values, `keep` a pixel, from the raw planes.
void rowsamples(const layout& l, const unsigned char* raw, std::size_t rowbytes, std::uint32_t row,
                const palette& colours, std::vector<std::uint16_t>& samples) {
  const std::size_t planebytes = rowbytes * l.rows;
  const bool separate = l.planar == PLANARCONFIG_SEPARATE;
  if (!colours.colours.empty()) {
    const unsigned char* in = raw + row * rowbytes;
    for (std::size_t c = 0; c < l.columns; ++c) {
      const std::size_t index = sampleat(in, separate ? c : c * l.samples, l.bits);
      for (std::size_t k = 0; k < 3; ++k) samples[3 * c + k] = colours.colours[3 * index + k];
    }
    return;
  }
  const std::size_t keep = tosize(std::min<int>(l.samples, l.colours));
  if (!separate && keep == l.samples && l.bits == 16) {
    std::memcpy(samples.data(), raw + row * rowbytes, samples.size() * sizeof(std::uint16_t));
    return;
  }
  for (std::size_t p = 0; p < keep; ++p) {
    const unsigned char* in = raw + (separate ? p * planebytes : 0) + row * rowbytes;
    for (std::size_t c = 0; c < l.columns; ++c) {
      samples[c * keep + p] = sampleat(in, separate ? c : c * l.samples + p, l.bits);
    }
  }
}

// Reads the current page of `t` into `image`.
scanread readpage(TIFF* t, const request& r, imagefile& image) {
  layout l;
  const std::string refusal = readlayout(t, l);
  if (!refusal.empty()) return refused(r.path, refusal, false);
  palette colours;
  if (l.photometric == PHOTOMETRIC_PALETTE && !readpalette(t, l, colours)) {
    return refused(r.path, "a TIFF palette image without its palette", false);
  }
  const std::int32_t maxgrey = colours.colours.empty() ? (1 << l.bits) - 1 : colours.maxgrey;
  image.header = {static_cast<std::int32_t>(std::min<std::uint32_t>(l.columns, INT32_MAX)),
                  static_cast<std::int32_t>(std::min<std::uint32_t>(l.rows, INT32_MAX)), maxgrey};
  scanread out;
  const std::uint64_t rowbytes = static_cast<std::uint64_t>(TIFFScanlineSize64(t));
  const std::uint64_t raw = rowbytes * l.rows * static_cast<std::uint64_t>(l.planes());
  if (!credibleratio(r.path, raw, compressedbytes(t, r.bytes.size()), ratiooff(l.compression),
                     "TIFF", out) ||
      !allocate(image, image.header.rows, image.header.columns, maxgrey, out)) {
    return out;
  }
  std::vector<unsigned char> bytes;
  complaint.clear();
  if (!readraw(t, l, bytes, static_cast<std::size_t>(rowbytes))) {
    return refused(r.path,
                   "not a readable TIFF: " + (complaint.empty() ? "a damaged strip" : complaint),
                   true);
  }
  const int keep = colours.colours.empty() ? std::min<int>(l.samples, l.colours) : 3;
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(l.columns) * tosize(keep));
  greyer grey(keep, l.colours, r.pick);
  for (std::uint32_t row = 0; row < l.rows; ++row) {
    rowsamples(l, bytes.data(), static_cast<std::size_t>(rowbytes), row, colours, samples);
    std::int32_t* values = image.view()[row];
    grey.rowshorts(samples.data(), values, image.columns);
    if (l.photometric == PHOTOMETRIC_MINISWHITE) {
      for (std::int32_t c = 0; c < image.columns; ++c) values[c] = maxgrey - values[c];
    }
  }
  if (grey.colourseen()) return colourrefused(r.path);
  return out;
}

// Whether the current page is an image of its own: not a reduced-resolution copy (a preview) nor
// a transparency mask of another page, which writers put beside the full pages.
bool fullpage(TIFF* t) {
  std::uint32_t kind = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_SUBFILETYPE, &kind);
  return (kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0;
}

// Opens the file in memory for libtiff; null with the refusal in `why`.
std::unique_ptr<TIFF, closer> opentiff(const request& r, memoryfile& file, scanread& why) {
  TIFFSetErrorHandler(keepcomplaint);
  TIFFSetWarningHandler(ignorewarning);
  complaint.clear();
  std::unique_ptr<TIFF, closer> t(TIFFClientOpen(r.path, "rm", &file, readproc, writeproc, seekproc,
                                                 closeproc, sizeproc, mapproc, unmapproc));
  if (!t) {
    why =
        refused(r.path, "not a readable TIFF" + (complaint.empty() ? "" : ": " + complaint), false);
  }
  return t;
}

constexpr const char* previewsonly = "a TIFF of previews only: no page of full resolution";

}  // namespace

scanread decodetiff(const request& r, std::vector<imagefile>& pages) {
  memoryfile file{r.bytes};
  scanread out;
  const std::unique_ptr<TIFF, closer> t = opentiff(r, file, out);
  if (!t) return out;
  do {
    if (!fullpage(t.get())) continue;
    pages.emplace_back();
    const scanread page = readpage(t.get(), r, pages.back());
    if (page.status != imageload::ok) return page;
    if (pages.back().rows != pages[0].rows || pages.back().columns != pages[0].columns) {
      return refused(r.path,
                     "page " + std::to_string(pages.size()) + " is not of the first page's size",
                     true);
    }
    if (!r.allpages) break;
  } while (TIFFReadDirectory(t.get()));
  if (pages.empty()) return refused(r.path, previewsonly, false);
  out.described = true;
  return out;
}

scanread counttiffpages(const request& r, std::size_t& count) {
  memoryfile file{r.bytes};
  scanread out;
  const std::unique_ptr<TIFF, closer> t = opentiff(r, file, out);
  if (!t) return out;
  count = 0;
  do {
    count += fullpage(t.get());
  } while (TIFFReadDirectory(t.get()));
  if (count == 0) return refused(r.path, previewsonly, false);
  return out;
}

}  // namespace formatread
