#include "imagefile.h"

imageload loadimage(const char* path, imagefile& im) {
  im = imagefile{};
  pgminput in;
  std::int32_t xdim = 0, ydim = 0, vmax = 0;
  if (readpgmheader(path, in, xdim, ydim, vmax) != pgmread::ok) return imageload::notp2;
  im.rows = xdim > 0 ? xdim : 0;
  im.columns = im.rows > 0 || ydim > 0 ? ydim : 0;
  im.vmax = vmax;
  if (im.columns < 0) return imageload::toolarge;
  const std::int64_t n = static_cast<std::int64_t>(im.rows) * im.columns;
  if (n >= INT32_MAX) return imageload::toolarge;
  if (n > 0) {
    im.pixels.reset(
        static_cast<std::int32_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(std::int32_t))));
    if (!im.pixels) return imageload::toolarge;
  }
  readpgmpixels(in, im.view(), im.rows, im.columns);
  return imageload::ok;
}
