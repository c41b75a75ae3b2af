// JPEG through libjpeg, from the file in memory: grey, or colour decoded to RGB. libjpeg ends a
// failure with error_exit, here a long jump, so the calls that may fail sit in small functions
// whose locals have no destructors.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "chars.h"
#include "formatread.h"

namespace formatread {
namespace {

// The most pixels a byte of JPEG data can describe: a block of 64 pixels needs at least one
// bit (its DC difference) in any scan order.
constexpr std::uint64_t pixelsperbyte = 512;
constexpr std::int32_t largestsample = 255;

struct failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char complaint[JMSG_LENGTH_MAX] = "";
};

void failed(j_common_ptr j) {
  failure& f = *reinterpret_cast<failure*>(j->err);
  (*j->err->format_message)(j, f.complaint);
  std::longjmp(f.jump, 1);
}

void ignoremessage(j_common_ptr, int) {}

bool readheader(jpeg_decompress_struct& j, failure& f, const std::vector<unsigned char>& bytes) {
  if (setjmp(f.jump)) return false;
  jpeg_mem_src(&j, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&j, TRUE);
  j.out_color_space = j.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&j);
  return true;
}

// Decodes the rows into `samples`, output_components bytes a pixel.
bool readrows(jpeg_decompress_struct& j, failure& f, unsigned char* samples, std::size_t rowbytes) {
  if (setjmp(f.jump)) return false;
  jpeg_start_decompress(&j);
  while (j.output_scanline < j.output_height) {
    JSAMPROW row = samples + j.output_scanline * rowbytes;
    jpeg_read_scanlines(&j, &row, 1);
  }
  jpeg_finish_decompress(&j);
  return true;
}

struct jpegreader {
  jpeg_decompress_struct j;
  jpegreader() { std::memset(&j, 0, sizeof j); }
  ~jpegreader() { jpeg_destroy_decompress(&j); }
};

}  // namespace

scanread decodejpeg(const request& r, std::vector<imagefile>& pages) {
  failure f;
  jpegreader reader;
  reader.j.err = jpeg_std_error(&f.manager);
  f.manager.error_exit = failed;
  f.manager.emit_message = ignoremessage;
  jpeg_create_decompress(&reader.j);
  jpeg_decompress_struct& j = reader.j;
  if (!readheader(j, f, r.bytes)) {
    return refused(r.path, std::string("not a readable JPEG: ") + f.complaint, false);
  }
  if (j.out_color_space == JCS_RGB && j.jpeg_color_space != JCS_YCbCr &&
      j.jpeg_color_space != JCS_RGB) {
    return refused(r.path, "a JPEG of neither grey, YCbCr nor RGB samples", false);
  }
  pages.resize(1);
  imagefile& image = pages[0];
  // libjpeg holds both sides below 65536.
  image.header = {static_cast<std::int32_t>(j.output_width),
                  static_cast<std::int32_t>(j.output_height), largestsample};
  scanread out;
  const std::uint64_t pixels = std::uint64_t{j.output_width} * j.output_height;
  if (!credibleratio(r.path, pixels, r.bytes.size(), pixelsperbyte, "JPEG", out) ||
      !allocate(image, image.header.rows, image.header.columns, largestsample, out)) {
    return out;
  }
  const int channels = j.output_components;
  const std::size_t rowbytes = static_cast<std::size_t>(j.output_width) * tosize(channels);
  std::vector<unsigned char> samples(rowbytes * j.output_height);
  if (!readrows(j, f, samples.data(), rowbytes)) {
    return refused(r.path, std::string("not a readable JPEG: ") + f.complaint, true);
  }
  greyer grey(channels, channels >= 3 ? 3 : 1, r.pick);
  for (std::int32_t row = 0; row < image.rows; ++row) {
    grey.row8(samples.data() + static_cast<std::size_t>(row) * rowbytes, image.view()[row],
              image.columns);
  }
  if (grey.colourseen()) return colourrefused(r.path);
  out.described = true;
  return out;
}

}  // namespace formatread
