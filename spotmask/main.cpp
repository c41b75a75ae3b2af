// spotmask [--threshold T] INPUT OUTPUT
//
// Reads a plain PGM image and writes it with every pixel below the threshold set to 0. Without
// a threshold, Otsu's threshold of the image's histogram is used.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pgm.h"
#include "spotmask.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;  // INPUT is not a readable "P2" image
constexpr int statustoolarge = 3;  // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

const char* const usage = "spotmask: usage: spotmask [--threshold T] INPUT OUTPUT\n";

// A whole number: an optional sign and decimal digits, within 32 bits.
bool parseint32(const char* s, std::int32_t& v) {
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (*s == 0) return false;
  std::int64_t m = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9' || m > INT32_MAX) return false;
    m = m * 10 + (*s - '0');
  }
  m = negative ? -m : m;
  if (m < INT32_MIN || m > INT32_MAX) return false;
  v = static_cast<std::int32_t>(m);
  return true;
}

struct freer {
  void operator()(void* p) const { std::free(p); }
};

int run(int argc, char** argv) {
  std::vector<const char*> paths;
  bool given = false, optionsended = false;
  std::int32_t threshold = 0;
  for (int n = 1; n < argc; ++n) {
    if (optionsended || std::strncmp(argv[n], "--", 2) != 0) {
      paths.push_back(argv[n]);
    } else if (argv[n][2] == 0) {
      optionsended = true;
    } else if (std::strcmp(argv[n], "--threshold") != 0) {
      std::fprintf(stderr, "spotmask: unknown option %s\n", argv[n]);
      return statususage;
    } else if (n + 1 == argc) {
      std::fprintf(stderr, "spotmask: --threshold needs a value\n");
      return statususage;
    } else if (!parseint32(argv[++n], threshold)) {
      std::fprintf(stderr, "spotmask: --threshold must be a whole number of 32 bits: %s\n",
                   argv[n]);
      return statususage;
    } else {
      given = true;
    }
  }
  if (paths.size() != 2) {
    std::fputs(usage, stderr);
    return statususage;
  }
  const char* input = paths[0];
  const char* output = paths[1];

  pgminput in;
  std::int32_t xdim = 0, ydim = 0, vmax = 0;
  if (readpgmheader(input, in, xdim, ydim, vmax) != pgmread::ok) {
    std::fprintf(stderr, "spotmask: %s is not a readable plain PGM (P2) image\n", input);
    return statusbadinput;
  }
  // No rows, or rows of no columns, make an empty image; a negative width with rows cannot be
  // held, nor an image of 2^31 - 1 pixels or more.
  const std::int32_t rows = xdim > 0 ? xdim : 0;
  const std::int32_t columns = rows > 0 || ydim > 0 ? ydim : 0;
  const std::int64_t pixels = static_cast<std::int64_t>(rows) * columns;
  std::unique_ptr<std::int32_t[], freer> image;
  if (pixels > 0) {
    image.reset(pixels < INT32_MAX ? static_cast<std::int32_t*>(std::calloc(
                                         static_cast<std::size_t>(pixels), sizeof(std::int32_t)))
                                   : nullptr);
  }
  if (columns < 0 || (pixels > 0 && !image)) {
    std::fprintf(stderr, "spotmask: cannot hold an image of %dx%d pixels\n", rows, columns);
    return statustoolarge;
  }
  const std::size_t n = static_cast<std::size_t>(pixels);
  readpgmpixels(in, gridview<std::int32_t>(image.get(), columns), rows, columns);

  if (!given) threshold = spotmask::otsuthreshold(spotmask::histogram(image.get(), n));
  std::fprintf(stderr, "spotmask: threshold %d\n", threshold);
  spotmask::applythreshold(image.get(), n, threshold);

  if (writeinttopgm(output, gridview<const std::int32_t>(image.get(), columns), rows, columns) !=
      pgmwrite::written) {
    std::fprintf(stderr, "spotmask: cannot write %s: %s\n", output, std::strerror(errno));
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "spotmask: out of memory\n");
    return statustoolarge;
  }
}
