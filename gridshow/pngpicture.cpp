#include "pngpicture.h"

#include <png.h>
#include <strings.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace gridshow {

namespace {

// The fastest deflate level, and rows unfiltered: filtering costs as much again as the
// compression and gains little on grey noise.
constexpr int compressionlevel = 1;

void putbytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<textout*>(png_get_io_ptr(png))
      ->put(std::string_view(reinterpret_cast<const char*>(data), length));
}

// The output is flushed by textout::finish, once.
void flushnothing(png_structp) {}

// libpng's warnings (none for what is written here) would go to the error stream in its own
// words; its errors end in the longjmp below.
void warnnothing(png_structp, png_const_charp) {}

}  // namespace

bool namespng(const char* path) {
  const std::size_t length = std::strlen(path);
  return length >= 4 && strncasecmp(path + length - 4, ".png", 4) == 0;
}

bool writepng(textout& out, const picture& p) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, warnnothing);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, putbytes, flushnothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.columns), static_cast<png_uint_32>(p.rows), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compressionlevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const std::size_t rowbytes = static_cast<std::size_t>(p.columns) * 3;
  for (std::int32_t r = 0; r < p.rows; ++r) {
    png_write_row(png, p.rgb.data() + static_cast<std::size_t>(r) * rowbytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace gridshow
