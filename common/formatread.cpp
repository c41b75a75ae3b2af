/*
 * Gives the image readers one way to take a pixel store, turn sample rows into grey values and
 * word a refusal. A reader sends its rows through one greyer, whose mixed_ flag gathers over them,
 * so colourseen() is conclusive only after the last row; readbinary and readplain then answer with
 * colourrefused.
 */
#include "formatread.h"

#include <cstdlib>

namespace formatread {

bool allocate(imagefile& image, std::int32_t rows, std::int32_t columns, std::int32_t maxgrey,
              scanread& why) {
  image.pixels.reset();
  image.header = {columns, rows, maxgrey};
  image.rows = rows;
  image.columns = columns;
  const std::optional<std::int64_t> count = pixelcount(image.header);
  if (count && *count > 0) {
    image.pixels.reset(static_cast<std::int32_t*>(
        std::malloc(static_cast<std::size_t>(*count) * sizeof(std::int32_t))));
  }
  // A count of 0 succeeds with no store: pixels stays null and must not be indexed.
  if (count && (*count == 0 || image.pixels)) return true;
  why.status = imageload::toolarge;
  why.described = true;
  // The toolarge text names only the size, so an empty path will do; it reads image.rows and
  // image.columns, which must be set by now.
  why.problem = imageloadproblem(imageload::toolarge, "", image);
  return false;
}

bool credibleratio(const char* path, std::uint64_t raw, std::uint64_t compressed,
                   std::uint64_t ratio, const char* compression, scanread& why) {
  // Dividing raw avoids the overflow that compressed * ratio could meet. The quotient rounds down:
  // at 1000 to 1, 5 compressed bytes let up to 5999 raw bytes pass. The ratio must not be 0.
  if (raw / ratio <= compressed) return true;
  why = refused(path,
                "claims " + std::to_string(raw) + " bytes of samples in " +
                    std::to_string(compressed) + " bytes of " + compression +
                    " data, more than that compression expands to (" + std::to_string(ratio) +
                    " to 1): a damaged or hostile file",
                true);
  return false;
}

std::int32_t greyer::pixel(std::int32_t red, std::int32_t green, std::int32_t blue) {
  switch (pick_) {
    case colourpick::red:
      return red;
    case colourpick::green:
      return green;
    case colourpick::blue:
      return blue;
    case colourpick::luma:
      return luma(red, green, blue);
    case colourpick::none:
      break;
  }
  // Without a named channel, equal channels are already grey and red stands for them; one
  // differing pixel sets the flag for good.
  if (red != green || red != blue) mixed_ = true;
  return red;
}

void greyer::row8(const unsigned char* in, std::int32_t* out, std::int32_t columns) {
  for (std::int32_t c = 0; c < columns; ++c, in += samples_) {
    // Grey samples bypass pixel(), so the pick has no effect on them and they never count as
    // colour.
    out[c] = colours_ == 1 ? in[0] : pixel(in[0], in[1], in[2]);
  }
}

void greyer::row16big(const unsigned char* in, std::int32_t* out, std::int32_t columns) {
  // The bytes 1 and 2 give 1 * 256 + 2 = 258.
  auto sample = [](const unsigned char* p) { return (std::int32_t{p[0]} << 8) | p[1]; };
  for (std::int32_t c = 0; c < columns; ++c, in += 2 * samples_) {
    out[c] = colours_ == 1 ? sample(in) : pixel(sample(in), sample(in + 2), sample(in + 4));
  }
}

void greyer::rowvalues(const std::int32_t* in, std::int32_t* out, std::int32_t columns) {
  for (std::int32_t c = 0; c < columns; ++c, in += samples_) {
    out[c] = colours_ == 1 ? in[0] : pixel(in[0], in[1], in[2]);
  }
}

void greyer::rowshorts(const std::uint16_t* in, std::int32_t* out, std::int32_t columns) {
  for (std::int32_t c = 0; c < columns; ++c, in += samples_) {
    out[c] = colours_ == 1 ? in[0] : pixel(in[0], in[1], in[2]);
  }
}

scanread colourrefused(const char* path) {
  return refused(path,
                 "a colour image: name the channel to read with --channel red, green, blue or "
                 "luma",
                 true);
}

scanread refused(const char* path, const std::string& what, bool described) {
  scanread r;
  r.status = imageload::unreadable;
  r.described = described;
  r.problem = std::string(path) + ": " + what;
  return r;
}

}  // namespace formatread
