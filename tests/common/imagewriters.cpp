/*
 * Turns in-memory pictures into TIFF, PNG and JPEG files through libtiff, libpng and libjpeg, and
 * builds by hand TIFF and PNG byte strings whose headers can claim far more pixels than their data
 * holds. The three file writers share one row packer, which puts the high byte and the high bit
 * first; the TIFF path then reorders 16-bit samples for libtiff. A TIFF is written page by page,
 * with the tags set before any pixels. The hand-built files come back as strings, their data
 * deflated by zlib.
 */
#include "imagewriters.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace imagewriters {

namespace {

// TIFF requires tile sides to be multiples of 16, so this is the smallest allowed; small pictures
// still span several tiles.
constexpr int tileside = 16;

// The bytes of row `r` of plane `plane` (every channel when -1), at the picture's depth.
std::vector<unsigned char> rowbytes(const picture& p, int r, int plane, bool white) {
  std::vector<unsigned char> out;
  // The largest sample value at this depth, such as 15 for 4 bits; subtracting from it inverts a
  // sample.
  const int maxgrey = (1 << p.bits) - 1;
  int bit = 0;
  for (int c = 0; c < p.columns; ++c) {
    for (int k = 0; k < p.channels; ++k) {
      if (plane >= 0 && k != plane) continue;
      int v = p.samples[(static_cast<std::size_t>(r) * p.columns + c) * p.channels + k];
      if (white) v = maxgrey - v;
      if (p.bits == 16) {
        // High byte first, as PNG stores it: 0x1234 becomes 0x12, 0x34.
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v & 255));
      } else if (p.bits == 8) {
        out.push_back(static_cast<unsigned char>(v));
      } else {
        // Samples below 8 bits fill each byte from its high end. With 2 bits, the samples 1, 2, 3
        // shift by 6, 4 and 2 and give 0x6C. The count starts at zero for each row, so rows begin
        // on a fresh byte and leftover low bits stay 0. A sample must fit its depth, or it would
        // spill into its neighbour's bits.
        if (bit % 8 == 0) out.push_back(0);
        out.back() = static_cast<unsigned char>(out.back() | (v << (8 - p.bits - bit % 8)));
        bit += p.bits;
      }
    }
  }
  return out;
}

// libtiff wants 16-bit samples in the machine's order.
void tomachine(std::vector<unsigned char>& bytes, int bits) {
  if (bits != 16) return;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The shifts build the value independently of the machine, and the copy stores it in native
    // order: bytes swap on a little-endian machine and stay put on a big-endian one.
    const std::uint16_t v = static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
    std::memcpy(&bytes[i], &v, 2);
  }
}

bool writepage(TIFF* t, const picture& p, const tiffoptions& o) {
  const bool colour = p.channels >= 3;
  if (p.subfiletype != 0) TIFFSetField(t, TIFFTAG_SUBFILETYPE, p.subfiletype);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.columns);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.rows);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.channels);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(t, TIFFTAG_COMPRESSION, o.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, o.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // Photometric accounts for only one or three channels, so the second or fourth must be declared
  // as extra; here it is alpha not multiplied into the colour.
  if (p.channels == 2 || p.channels == 4) {
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  std::vector<std::uint16_t> map;
  if (o.palette) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535.
    for (int i = 0; i < (1 << p.bits); ++i) map.push_back(static_cast<std::uint16_t>(i * 257));
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 colour          ? PHOTOMETRIC_RGB
                 : o.whiteiszero ? PHOTOMETRIC_MINISWHITE
                                 : PHOTOMETRIC_MINISBLACK);
  }
  // Interleaved channels need a single pass, in which rowbytes gets plane -1 and keeps them all.
  const int planes = o.planes ? p.channels : 1;
  if (o.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tileside);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tileside);
    // libtiff works out the tile size from the tags, so depth, channels, planar layout and tile
    // sides must already be set.
    std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(t)));
    for (int k = 0; k < planes; ++k) {
      for (int y = 0; y < p.rows; y += tileside) {
        for (int x = 0; x < p.columns; x += tileside) {
          // The buffer is reused, so clearing it keeps the previous tile's pixels out of the
          // padding at the right and bottom edges.
          std::fill(tile.begin(), tile.end(), 0);
          const std::size_t tilerow = static_cast<std::size_t>(TIFFTileRowSize(t));
          for (int r = 0; r < tileside && y + r < p.rows; ++r) {
            std::vector<unsigned char> row = rowbytes(p, y + r, o.planes ? k : -1, o.whiteiszero);
            tomachine(row, p.bits);
            // Byte offset of the tile's left edge. For 40 RGB pixels of 8 bits the row has 120
            // bytes, so x = 16 gives 48. With packed bits, rounding down drops the share due to
            // row padding: 17 one-bit pixels take 3 bytes, and 16 * 3 / 17 gives 2.
            const std::size_t from = static_cast<std::size_t>(x) * row.size() / p.columns;
            // Clips the last tile of a row: in the 40-pixel example, x = 32 starts at byte 96 and
            // copies 24 bytes, not 48.
            const std::size_t n = std::min(tilerow, row.size() - from);
            std::copy(row.begin() + static_cast<long>(from),
                      row.begin() + static_cast<long>(from + n), tile.begin() + r * tilerow);
          }
          const ttile_t index = TIFFComputeTile(t, x, y, 0, static_cast<std::uint16_t>(k));
          if (TIFFWriteEncodedTile(t, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
            return false;
        }
      }
    }
  } else {
    // Few rows per strip, so even small pictures get several strips, the last possibly shorter: 10
    // rows make 3, 3, 3 and 1.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3);
    for (int k = 0; k < planes; ++k) {
      for (int r = 0; r < p.rows; ++r) {
        std::vector<unsigned char> row = rowbytes(p, r, o.planes ? k : -1, o.whiteiszero);
        tomachine(row, p.bits);
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(r),
                              static_cast<std::uint16_t>(k)) < 0)
          return false;
      }
    }
  }
  // Finishes this page's directory, so that the next call starts a new page with its own tags.
  return TIFFWriteDirectory(t) != 0;
}

}  // namespace

bool writetiff(const std::string& path, const std::vector<picture>& pages, const tiffoptions& o) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  bool ok = true;
  // After a failure the remaining pages are skipped, but the file is still closed below.
  for (const picture& p : pages) ok = ok && writepage(t, p, o);
  TIFFClose(t);
  return ok;
}

bool writepng(const std::string& path, const picture& p, bool palette, bool interlaced) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, where both its structures and the file are
  // released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Indexed by channel count, 1 to 4; entry 0 is only padding.
  const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                       PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.columns), static_cast<png_uint_32>(p.rows),
               p.bits, palette ? PNG_COLOR_TYPE_PALETTE : types[p.channels],
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(256);
  // A grey ramp in which each index maps to its own value, so 8-bit grey samples serve directly as
  // palette indices.
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i), static_cast<png_byte>(i),
                                            static_cast<png_byte>(i)};
  }
  if (palette) png_set_PLTE(png, info, colours.data(), 256);
  png_write_info(png, info);
  // png_write_image takes pointers to all rows at once, since Adam7 goes over the picture in
  // several passes.
  std::vector<std::vector<unsigned char>> rows;
  std::vector<png_bytep> pointers;
  for (int r = 0; r < p.rows; ++r) rows.push_back(rowbytes(p, r, -1, false));
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a late write failure shows up here.
  return std::fclose(f) == 0;
}

bool writejpeg(const std::string& path, const picture& p, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct j;
  jpeg_error_mgr err;
  // The error handler must be in place before the compressor is created. The standard one exits
  // the process on a fatal error, so false comes only from opening or closing the file.
  j.err = jpeg_std_error(&err);
  jpeg_create_compress(&j);
  jpeg_stdio_dest(&j, f);
  j.image_width = static_cast<JDIMENSION>(p.columns);
  j.image_height = static_cast<JDIMENSION>(p.rows);
  j.input_components = p.channels;
  j.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; quality then adjusts the
  // default tables.
  jpeg_set_defaults(&j);
  jpeg_set_quality(&j, quality, TRUE);
  jpeg_start_compress(&j, TRUE);
  for (int r = 0; r < p.rows; ++r) {
    std::vector<unsigned char> row = rowbytes(p, r, -1, false);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&j, &pointer, 1);
  }
  jpeg_finish_compress(&j);
  jpeg_destroy_compress(&j);
  return std::fclose(f) == 0;
}

// A TIFF of one strip of `count` bytes (the deflated zeros of a few rows, then zeros) that
// claims `width` x `height` 8-bit pixels.
std::string claimingtiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                         std::uint32_t count) {
  struct entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  constexpr std::uint16_t shorttype = 3, longtype = 4;
  // Entries are in ascending tag order, as TIFF requires. The strip offset skips the 8-byte
  // header, 2-byte entry count, nine 12-byte entries and 4-byte next-directory link, 122 bytes in
  // all; adding an entry changes it and the count written below. Rows per strip equals the height,
  // which makes one strip.
  const entry entries[] = {
      {256, longtype, width},        {257, longtype, height}, {258, shorttype, 8},
      {259, shorttype, compression}, {262, shorttype, 1},     {273, longtype, 8 + 2 + 9 * 12 + 4},
      {277, shorttype, 1},           {278, longtype, height}, {279, longtype, count}};
  // Little-endian mark, magic number and the directory's offset, 8. The explicit length keeps the
  // embedded zero bytes.
  std::string out("II*\0\x08\0\0\0", 8);
  auto put = [&out](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 255);
  };
  put(9, 2);
  for (const entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(1, 4);
    put(e.value, e.type == shorttype ? 2 : 4);
    // A short fills only half of the 4-byte value field; the padding keeps each entry at 12 bytes.
    if (e.type == shorttype) put(0, 2);
  }
  put(0, 4);
  std::string zeros(1000, '\0');
  uLongf packedsize = compressBound(zeros.size());
  std::string packed(packedsize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedsize,
           reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  packed.resize(packedsize);
  // Makes the strip exactly as long as its byte count claims: a larger count pads with zeros, a
  // smaller one cuts the deflated data.
  packed.resize(count, '\0');
  return out + packed;
}

namespace {

std::string pngchunk(const char* type, const std::string& data) {
  std::string out;
  // The big-endian length counts the data alone, whereas the checksum below covers type and data.
  // An empty chunk thus takes 12 bytes.
  for (int i = 3; i >= 0; --i) out += static_cast<char>((data.size() >> (8 * i)) & 255);
  const std::string body = type + data;
  out += body;
  const uLong check =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int i = 3; i >= 0; --i) out += static_cast<char>((check >> (8 * i)) & 255);
  return out;
}

}  // namespace

// A PNG that claims `width` x `height` 8-bit grey pixels and holds the deflated rows of a few.
std::string claimingpng(std::uint32_t width, std::uint32_t height) {
  std::string header;
  for (std::uint32_t v : {width, height}) {
    for (int i = 3; i >= 0; --i) header += static_cast<char>((v >> (8 * i)) & 255);
  }
  header += std::string("\x08\0\0\0\0", 5);
  // Four rows, each a filter byte of 0 and `width` grey pixels: a width of 100 gives 404 bytes
  // before deflating, whatever height is claimed.
  const std::string scanrows((width + 1) * 4, '\0');
  uLongf packedsize = compressBound(scanrows.size());
  std::string packed(packedsize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedsize,
           reinterpret_cast<const Bytef*>(scanrows.data()), scanrows.size());
  packed.resize(packedsize);
  return "\x89PNG\r\n\x1a\n" + pngchunk("IHDR", header) + pngchunk("IDAT", packed) +
         pngchunk("IEND", "");
}

std::string filebytes(const std::string& path) {
  // Binary mode keeps line-ending bytes as they are; a file that cannot be opened yields an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace imagewriters
