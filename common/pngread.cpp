// PNG through libpng, from the file in memory: grey of 1 to 16 bits, RGB, palettes (as RGB),
// alpha dropped, interlaced or not. libpng ends a failure with a long jump, so the calls that
// may fail sit in small functions whose locals have no destructors.

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "formatread.h"

namespace formatread {
namespace {

// The most a byte of deflate's data expands to.
constexpr std::uint64_t deflateratio = 1032;
constexpr std::size_t signaturebytes = 8;
constexpr std::size_t chunkframe = 12;  // length, type and check of a chunk

struct memoryfile {
  const std::vector<unsigned char>& bytes;
  std::size_t pos = 0;
  char complaint[256] = "";
};

void readbytes(png_structp png, png_bytep out, png_size_t n) {
  memoryfile& f = *static_cast<memoryfile*>(png_get_io_ptr(png));
  if (n > f.bytes.size() - f.pos) png_error(png, "the file ends inside the image");
  std::memcpy(out, f.bytes.data() + f.pos, n);
  f.pos += n;
}

void failed(png_structp png, png_const_charp message) {
  memoryfile& f = *static_cast<memoryfile*>(png_get_error_ptr(png));
  std::strncpy(f.complaint, message, sizeof f.complaint - 1);
  png_longjmp(png, 1);
}

void ignorewarning(png_structp, png_const_charp) {}

// The bytes of compressed image data: the lengths of the IDAT chunks, walked from the
// signature, as far as the file holds whole chunks.
std::uint64_t idatbytes(const std::vector<unsigned char>& bytes) {
  std::uint64_t sum = 0;
  for (std::size_t p = signaturebytes; bytes.size() - p >= chunkframe;) {
    const std::uint64_t length = (std::uint64_t{bytes[p]} << 24) |
                                 (std::uint64_t{bytes[p + 1]} << 16) |
                                 (std::uint64_t{bytes[p + 2]} << 8) | bytes[p + 3];
    if (std::memcmp(bytes.data() + p + 4, "IDAT", 4) == 0) sum += length;
    if (length > bytes.size() - p - chunkframe) break;
    p += chunkframe + static_cast<std::size_t>(length);
  }
  return sum;
}

struct info {
  png_uint_32 columns = 0, rows = 0;
  int bits = 0, type = 0, channels = 0;
  std::size_t rowbytes = 0;
};

// The header, and the transforms to samples of 8 or 16 bits without alpha.
bool readinfo(png_structp png, png_infop pnginfo, info& i) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, pnginfo);
  png_get_IHDR(png, pnginfo, &i.columns, &i.rows, &i.bits, &i.type, nullptr, nullptr, nullptr);
  if (i.type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (i.bits < 8) png_set_packing(png);
  png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, pnginfo);
  i.channels = png_get_channels(png, pnginfo);
  i.rowbytes = png_get_rowbytes(png, pnginfo);
  return true;
}

bool readimage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

struct pngreader {
  png_structp png = nullptr;
  png_infop pnginfo = nullptr;
  ~pngreader() { png_destroy_read_struct(&png, &pnginfo, nullptr); }
};

}  // namespace

scanread decodepng(const request& r, std::vector<imagefile>& pages) {
  memoryfile file{r.bytes};
  pngreader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &file, failed, ignorewarning);
  if (reader.png != nullptr) reader.pnginfo = png_create_info_struct(reader.png);
  if (reader.pnginfo == nullptr) throw std::bad_alloc();
  png_set_read_fn(reader.png, &file, readbytes);
  info i;
  if (!readinfo(reader.png, reader.pnginfo, i)) {
    return refused(r.path, std::string("not a readable PNG: ") + file.complaint, false);
  }
  const std::int32_t maxgrey = i.type == PNG_COLOR_TYPE_PALETTE ? 255 : (1 << i.bits) - 1;
  pages.resize(1);
  imagefile& image = pages[0];
  // libpng holds both sides below 2^31.
  image.header = {static_cast<std::int32_t>(i.columns), static_cast<std::int32_t>(i.rows), maxgrey};
  scanread out;
  const std::uint64_t raw = static_cast<std::uint64_t>(i.rowbytes) * i.rows;
  if (!credibleratio(r.path, raw, idatbytes(r.bytes), deflateratio, "PNG", out) ||
      !allocate(image, image.header.rows, image.header.columns, maxgrey, out)) {
    return out;
  }
  std::vector<unsigned char> bytes(i.rowbytes * i.rows);
  std::vector<png_bytep> rows(i.rows);
  for (png_uint_32 row = 0; row < i.rows; ++row) rows[row] = bytes.data() + row * i.rowbytes;
  if (!readimage(reader.png, rows.data())) {
    return refused(r.path, std::string("not a readable PNG: ") + file.complaint, true);
  }
  const int colours = i.channels >= 3 ? 3 : 1;
  greyer grey(i.channels, colours, r.pick);
  for (png_uint_32 row = 0; row < i.rows; ++row) {
    if (i.bits == 16) {
      grey.row16big(rows[row], image.view()[row], image.columns);
    } else {
      grey.row8(rows[row], image.view()[row], image.columns);
    }
  }
  if (grey.colourseen()) return colourrefused(r.path);
  out.described = true;
  return out;
}

}  // namespace formatread
