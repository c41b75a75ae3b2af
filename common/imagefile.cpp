/*
 * Loads a plain PGM image in one pass and words its failures. In loadimage the header comes first,
 * then the size check, then the test for a file too short, and only then is memory taken. The
 * image is filled in even on failure, because imageloadproblem takes the size or the number of
 * pixels read from it.
 */
#include "imagefile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Pixels first held for an input of unknown length; the store doubles from there.
constexpr std::int64_t firstpixels = 1 << 16;

bool isstandardstream(const char* path) {
  return std::strcmp(path, "-") == 0;
}

}  // namespace

imageload loadimage(const char* path, imagefile& im) {
  im = imagefile{};
  pgminput in;
  const pgmread opened = isstandardstream(path) ? readpgmheader(STDIN_FILENO, in, im.header)
                                                : readpgmheader(path, in, im.header);
  if (opened != pgmread::ok) return imageload::notp2;
  im.rows = im.header.rows > 0 ? im.header.rows : 0;
  im.columns = im.rows > 0 || im.header.columns > 0 ? im.header.columns : 0;
  const std::optional<std::int64_t> count = pixelcount(im.header);
  if (!count) return imageload::toolarge;
  if (tooshortfor(in, *count)) {
    // Nothing is stored here; the pixels present are only counted for the message.
    im.pixelsread = skippixels(in, *count);
    return imageload::truncated;
  }
  // A regular file long enough for its header is held whole at once.
  std::int64_t held = in.bytes ? *count : std::min(*count, firstpixels);
  std::int64_t read = 0;
  // An image of no pixels skips the loop and loads as ok with a null store. An input of unknown
  // length with 200000 pixels is held as 65536, then 131072, then 200000.
  while (held > 0) {
    void* grown =
        std::realloc(im.pixels.get(), static_cast<std::size_t>(held) * sizeof(std::int32_t));
    // A failed realloc leaves the old block valid and still owned by im.pixels.
    if (grown == nullptr) return imageload::toolarge;
    // realloc has already dealt with the old block, so the pointer is let go without freeing it; a
    // plain reset would free it a second time.
    im.pixels.release();
    im.pixels.reset(static_cast<std::int32_t*>(grown));
    read += readpgmvalues(in, im.pixels.get() + read, held - read);
    // A short read means that the values ended, so growing further would be pointless.
    if (read < held || held == *count) break;
    held = std::min(*count, 2 * held);
  }
  if (read < *count) {
    im.pixelsread = read;
    return imageload::truncated;
  }
  return imageload::ok;
}

std::string imageloadproblem(imageload status, const char* path, const imagefile& im) {
  switch (status) {
    case imageload::notp2:
      return notplainpgm(path);
    case imageload::truncated:
      return truncatedimage(path, im.pixelsread, static_cast<std::int64_t>(im.size()));
    case imageload::toolarge:
    case imageload::unreadable:
    case imageload::ok:
      break;
  }
  return "cannot hold an image of " + std::to_string(im.rows) + "x" + std::to_string(im.columns) +
         " pixels";
}

textout createoutput(const char* path) {
  return isstandardstream(path) ? textout(STDOUT_FILENO) : textout::create(path);
}
