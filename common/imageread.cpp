#include "imageread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "chars.h"
#include "formatread.h"
#include "pgm.h"

using formatread::greyer;
using formatread::refused;

namespace {

// The largest sample of the binary Netpbm formats, two bytes.
constexpr std::int32_t largestsample = 65535;
constexpr std::int32_t largestbyte = 255;
// Pixels first held for an input of unknown length; the store doubles from there.
constexpr std::int64_t firstpixels = 1 << 16;
const char* const notanimage = "not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)";
// Bytes read at a time from an input of unknown length.
constexpr std::size_t chunk = 1 << 20;

// Skips white space and comments, each from "#" to the end of its line; the byte after them is
// not taken.
void skipfiller(pgminput& in) {
  for (int c = peekinput(in); c >= 0; c = peekinput(in)) {
    if (c == '#') {
      while ((c = takebyte(in)) >= 0 && c != '\n' && c != '\r') {
      }
    } else if (iswhite(c)) {
      takebyte(in);
    } else {
      return;
    }
  }
}

// A header number after filler: decimal digits (with an optional sign when `sign`) within 32
// bits; `v` is set only when the number is whole.
bool headernumber(pgminput& in, std::int32_t& v, bool sign) {
  skipfiller(in);
  int c = peekinput(in);
  const bool negative = sign && c == '-';
  if (sign && (c == '-' || c == '+')) {
    takebyte(in);
    c = peekinput(in);
  }
  if (c < 0 || !isdecimal(c)) return false;
  std::int64_t magnitude = 0;
  for (; c >= 0 && isdecimal(c); c = peekinput(in)) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > INT32_MAX + std::int64_t{negative}) return false;
    takebyte(in);
  }
  v = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// The one byte that ends a binary header: white space, or a comment through its line end.
bool endofheader(pgminput& in) {
  const int c = takebyte(in);
  if (c == '#') {
    for (int d = takebyte(in); d >= 0 && d != '\n' && d != '\r'; d = takebyte(in)) {
    }
    return true;
  }
  return c >= 0 && iswhite(c);
}

// Pixels read at a time within a row, a multiple of 8 so that a bitmap's pieces start on a
// byte: a row's buffers stay this small, however wide the header says the row is.
constexpr std::int64_t piecepixels = 1 << 16;

// Reads the image's pixels row by row, each row in pieces of at most piecepixels, with
// `readpiece(out, count)`, which returns how many of its `count` pixels it read. A regular
// file's store is taken whole (its length was checked against the pixels); another input's
// grows with the pixels it delivers, so that a header that claims much, even in a single row,
// costs only what comes. With `wholerows`, a truncated image tells only its whole rows as read.
template <typename F>
scanread fillrows(const char* path, imagefile& image, bool lengthknown, bool wholerows,
                  F readpiece) {
  scanread r;
  r.described = true;
  const std::int64_t count = static_cast<std::int64_t>(image.size());
  const std::int64_t columns = image.columns;
  std::int64_t held = 0;
  std::int64_t read = 0;
  for (std::int64_t row = 0; row < image.rows && columns > 0 && read == row * columns; ++row) {
    for (std::int64_t column = 0; column < columns; column += piecepixels) {
      const std::int64_t want = std::min(piecepixels, columns - column);
      if (read + want > held) {
        held =
            lengthknown ? count : std::min(count, std::max({2 * held, firstpixels, read + want}));
        void* grown =
            std::realloc(image.pixels.get(), static_cast<std::size_t>(held) * sizeof(std::int32_t));
        if (grown == nullptr) {
          r.status = imageload::toolarge;
          r.problem = imageloadproblem(r.status, path, image);
          return r;
        }
        image.pixels.release();
        image.pixels.reset(static_cast<std::int32_t*>(grown));
      }
      const std::int64_t got = readpiece(image.pixels.get() + read, want);
      read += got;
      if (got < want) break;
    }
  }
  if (read < count) {
    image.pixelsread = wholerows ? read / columns * columns : read;
    r.status = imageload::truncated;
    r.problem = imageloadproblem(r.status, path, image);
  }
  return r;
}

// The Netpbm header numbers after the magic: width, height and (but for bitmaps) the maximum.
struct pnmheader {
  char kind = 0;       // the digit of the magic, '1' to '7'
  int samples = 1;     // per pixel
  int colours = 1;     // 1 grey, 3 red, green and blue
  bool bits = false;   // a bitmap: one bit a pixel, 1 black
  bool plain = false;  // numbers as text
};

// PAM's header lines, from the one after the magic through ENDHDR.
scanread readpamheader(const char* path, pgminput& in, pgmheader& h, pnmheader& kind) {
  std::int32_t depth = 0;
  for (;;) {
    skipfiller(in);
    std::string word;
    for (int c = peekinput(in); c >= 0 && !iswhite(c) && word.size() < 16; c = peekinput(in)) {
      word += static_cast<char>(takebyte(in));
    }
    if (word == "ENDHDR") break;
    if (word == "TUPLTYPE") {
      for (int c = takebyte(in); c >= 0 && c != '\n'; c = takebyte(in)) {
      }
      continue;
    }
    std::int32_t* field = word == "WIDTH"    ? &h.columns
                          : word == "HEIGHT" ? &h.rows
                          : word == "DEPTH"  ? &depth
                          : word == "MAXVAL" ? &h.maxgrey
                                             : nullptr;
    if (field == nullptr || !headernumber(in, *field, false)) {
      return refused(path, "not a readable PAM header (a line \"" + word + "\")", false);
    }
  }
  if (!endofheader(in) || h.columns < 1 || h.rows < 1 || depth < 1 || depth > 4) {
    return refused(path, "a PAM header needs WIDTH, HEIGHT and a DEPTH of 1 to 4", false);
  }
  kind.samples = depth;
  kind.colours = depth >= 3 ? 3 : 1;
  return {};
}

// The header of a Netpbm image after its magic.
scanread readpnmheader(const char* path, pgminput& in, pgmheader& h, pnmheader& kind) {
  kind.bits = kind.kind == '1' || kind.kind == '4';
  kind.plain = kind.kind <= '3';
  kind.samples = kind.colours = kind.kind == '3' || kind.kind == '6' ? 3 : 1;
  if (kind.kind == '7') return readpamheader(path, in, h, kind);
  if (kind.kind == '2') {
    // The toolkit reader's rule: a header number that cannot be read leaves it and every later
    // one at 0, and ends the reading.
    in.failed = !(headernumber(in, h.columns, true) && headernumber(in, h.rows, true) &&
                  headernumber(in, h.maxgrey, true));
    if (!in.failed && peekinput(in) == '#') skipfiller(in);
    return {};
  }
  h.maxgrey = 1;
  const bool numbers = headernumber(in, h.columns, false) && headernumber(in, h.rows, false) &&
                       (kind.bits || headernumber(in, h.maxgrey, false));
  if (!numbers || h.columns < 1 || h.rows < 1) {
    return refused(path, "not a readable Netpbm header (width, height, maximum)", false);
  }
  if (kind.plain ? !(peekinput(in) != '#' || (skipfiller(in), true)) : !endofheader(in)) {
    return refused(path, "the header does not end in white space", true);
  }
  return {};
}

// The pixels of a binary Netpbm image: bitmaps and samples of one or two bytes.
scanread readbinary(const char* path, pgminput& in, imagefile& image, const pnmheader& kind,
                    colourpick pick) {
  const std::int32_t columns = image.columns;
  const std::size_t samplebytes = image.header.maxgrey > largestbyte ? 2 : 1;
  const std::size_t pixelbytes = tosize(kind.samples) * samplebytes;
  const std::size_t rowbytes = kind.bits ? (tosize(columns) + 7) / 8 : tosize(columns) * pixelbytes;
  const std::optional<std::uint64_t> left = inputleft(in);
  if (left && *left < rowbytes * static_cast<std::uint64_t>(image.rows)) {
    image.pixelsread = kind.bits ? static_cast<std::int64_t>(*left / rowbytes) * columns
                                 : static_cast<std::int64_t>(*left / pixelbytes);
    scanread r;
    r.status = imageload::truncated;
    r.described = true;
    r.problem = imageloadproblem(r.status, path, image);
    return r;
  }
  const std::size_t piece = tosize(std::min<std::int64_t>(piecepixels, columns));
  std::vector<unsigned char> bytes(kind.bits ? (piece + 7) / 8 : piece * pixelbytes);
  greyer grey(kind.samples, kind.colours, pick);
  auto readpiece = [&](std::int32_t* out, std::int64_t count) -> std::int64_t {
    const std::int32_t pixels = static_cast<std::int32_t>(count);
    if (kind.bits) {
      const std::size_t want = (tosize(pixels) + 7) / 8;
      if (readbytes(in, bytes.data(), want) < want) return 0;
      for (std::int32_t c = 0; c < pixels; ++c)
        out[c] = 1 - ((bytes[tosize(c / 8)] >> (7 - c % 8)) & 1);
      return count;
    }
    const std::size_t got = readbytes(in, bytes.data(), tosize(pixels) * pixelbytes);
    const std::int32_t whole = static_cast<std::int32_t>(got / pixelbytes);
    if (samplebytes == 1) {
      grey.row8(bytes.data(), out, whole);
    } else {
      grey.row16big(bytes.data(), out, whole);
    }
    return whole;
  };
  // A bitmap's truncation is told in whole rows, as that of a file too short for it is.
  scanread r = fillrows(path, image, left.has_value(), kind.bits, readpiece);
  if (r.status == imageload::ok && grey.colourseen()) return formatread::colourrefused(path);
  return r;
}

// The pixels of a plain Netpbm image: numbers as the toolkit's PGM reader reads them, and the
// digits of a plain bitmap.
scanread readplain(const char* path, pgminput& in, imagefile& image, const pnmheader& kind,
                   colourpick pick) {
  const std::int32_t columns = image.columns;
  const std::int64_t count = static_cast<std::int64_t>(image.size());
  if (!kind.bits && tooshortfor(in, count * kind.samples)) {
    image.pixelsread = skippixels(in, count * kind.samples) / kind.samples;
    scanread r;
    r.status = imageload::truncated;
    r.described = true;
    r.problem = imageloadproblem(r.status, path, image);
    return r;
  }
  // A piece of colour samples, only for an image with pixels: a plain header may give rows of
  // no pixels, and a width it has no data for.
  std::vector<std::int32_t> samples(count == 0 || kind.samples == 1
                                        ? 0
                                        : tosize(std::min<std::int64_t>(piecepixels, columns)) *
                                              tosize(kind.samples));
  greyer grey(kind.samples, kind.colours, pick);
  auto readpiece = [&](std::int32_t* out, std::int64_t pixels) {
    if (kind.bits) {
      std::int64_t c = 0;
      for (; c < pixels; ++c) {
        while (peekinput(in) >= 0 && iswhite(peekinput(in))) takebyte(in);
        const int bit = peekinput(in);
        if (bit != '0' && bit != '1') break;
        takebyte(in);
        out[c] = '1' - bit;
      }
      return c;
    }
    if (kind.samples == 1) return readpgmvalues(in, out, pixels);
    const std::int64_t got = readpgmvalues(in, samples.data(), pixels * kind.samples);
    grey.rowvalues(samples.data(), out, static_cast<std::int32_t>(got / kind.samples));
    return got / kind.samples;
  };
  // A bitmap's pixels need no white space between them: its store grows with what comes.
  const bool lengthknown = !kind.bits && inputleft(in).has_value();
  scanread r = fillrows(path, image, lengthknown, false, readpiece);
  if (r.status == imageload::ok && grey.colourseen()) return formatread::colourrefused(path);
  return r;
}

scanread readpnm(const char* path, pgminput& in, char digit, imagefile& image, colourpick pick) {
  pnmheader kind;
  kind.kind = digit;
  const int next = peekinput(in);
  if (next >= 0 && !iswhite(next) && next != '#') {
    return refused(path, notanimage, false);
  }
  image = imagefile{};
  scanread r = readpnmheader(path, in, image.header, kind);
  if (r.status != imageload::ok) return r;
  if (!kind.plain && (image.header.maxgrey < 1 || image.header.maxgrey > largestsample)) {
    return refused(path,
                   "a maximum grey level of " + std::to_string(image.header.maxgrey) +
                       ": binary images hold 1 to 65535",
                   true);
  }
  image.rows = image.header.rows > 0 ? image.header.rows : 0;
  image.columns = image.rows > 0 || image.header.columns > 0 ? image.header.columns : 0;
  if (!pixelcount(image.header)) {
    r.status = imageload::toolarge;
    r.described = true;
    r.problem = imageloadproblem(r.status, path, image);
    return r;
  }
  return kind.plain ? readplain(path, in, image, kind, pick)
                    : readbinary(path, in, image, kind, pick);
}

// The whole input in memory, its first byte already taken.
std::vector<unsigned char> slurp(pgminput& in, unsigned char first) {
  std::vector<unsigned char> bytes(1, first);
  const std::optional<std::uint64_t> left = inputleft(in);
  std::size_t want = left ? static_cast<std::size_t>(*left) : chunk;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + want);
    const std::size_t got = readbytes(in, bytes.data() + had, want);
    bytes.resize(had + got);
    if (got < want || left) return bytes;
    want = bytes.size();
  }
}

// Opens `path` and tells its format from its first bytes, which it takes: `first`, and `second`
// of a Netpbm file; the refusal, naming the file `name`, when it cannot be read or its format
// is none read here.
scanread openscan(const char* path, const char* name, pgminput& in, int& first, int& second,
                  scanformat& format) {
  errno = 0;
  first = openinput(path, in) ? takebyte(in) : -1;
  if (first < 0 && errno != 0) {
    scanread r = refused(name, "", false);
    r.problem = std::string("cannot read ") + name + ": " + std::strerror(errno);
    return r;
  }
  if (first < 0) return refused(name, notanimage, false);
  std::string head(1, static_cast<char>(first));
  second = first == 'P' ? takebyte(in) : -1;
  if (second >= 0) head += static_cast<char>(second);
  format = formatof(head);
  return format == scanformat::none ? refused(name, notanimage, false) : scanread{};
}

// Reads `path`, named `name` in the problems.
scanread readinto(const char* path, const char* name, std::vector<imagefile>& pages,
                  colourpick pick, bool allpages) {
  pages.clear();
  pgminput in;
  int first = -1, second = -1;
  scanformat format = scanformat::none;
  if (scanread opened = openscan(path, name, in, first, second, format);
      opened.status != imageload::ok)
    return opened;
  path = name;
  if (format == scanformat::netpbm) {
    pages.resize(1);
    scanread r = readpnm(path, in, static_cast<char>(second), pages[0], pick);
    if (r.status != imageload::ok && r.status != imageload::toolarge) pages[0].pixels.reset();
    return r;
  }
  const std::vector<unsigned char> bytes = slurp(in, static_cast<unsigned char>(first));
  const formatread::request r = {path, bytes, pick, allpages};
  return format == scanformat::tiff  ? formatread::decodetiff(r, pages)
         : format == scanformat::png ? formatread::decodepng(r, pages)
                                     : formatread::decodejpeg(r, pages);
}

}  // namespace

scanformat formatof(std::string_view head) {
  if (head.empty()) return scanformat::none;
  const unsigned char first = static_cast<unsigned char>(head[0]);
  if (first == 'P') {
    return head.size() >= 2 && head[1] >= '1' && head[1] <= '7' ? scanformat::netpbm
                                                                : scanformat::none;
  }
  if (first == 'I' || first == 'M') return scanformat::tiff;
  if (first == 0x89) return scanformat::png;
  if (first == 0xff) return scanformat::jpeg;
  return scanformat::none;
}

std::string notascan(const std::string& path) {
  return path + ": " + notanimage;
}

bool parsecolourpick(const char* word, colourpick& pick) {
  const struct {
    const char* name;
    colourpick pick;
  } names[] = {{"red", colourpick::red},
               {"green", colourpick::green},
               {"blue", colourpick::blue},
               {"luma", colourpick::luma}};
  for (const auto& n : names) {
    if (std::strcmp(word, n.name) == 0) {
      pick = n.pick;
      return true;
    }
  }
  return false;
}

scanread readscan(const char* path, imagefile& image, colourpick pick, const char* name) {
  std::vector<imagefile> pages;
  scanread r = readinto(path, name != nullptr ? name : path, pages, pick, false);
  image = pages.empty() ? imagefile{} : std::move(pages[0]);
  return r;
}

scanread readscanofsize(const char* path, imagefile& image, colourpick pick, std::int32_t rows,
                        std::int32_t columns, const std::string& other, const char* name) {
  scanread r = readscan(path, image, pick, name);
  if (r.status == imageload::ok && (image.rows != rows || image.columns != columns)) {
    r.status = imageload::unreadable;
    r.problem = std::string(name != nullptr ? name : path) + " is " + std::to_string(image.rows) +
                "x" + std::to_string(image.columns) + ", " + other + " is of " +
                std::to_string(rows) + "x" + std::to_string(columns);
  }
  return r;
}

scanread readscanpages(const char* path, std::vector<imagefile>& pages, colourpick pick,
                       const char* name) {
  return readinto(path, name != nullptr ? name : path, pages, pick, true);
}

scanread countscanpages(const char* path, std::size_t& pages, const char* name) {
  pgminput in;
  int first = -1, second = -1;
  scanformat format = scanformat::none;
  pages = 0;
  if (name == nullptr) name = path;
  if (scanread opened = openscan(path, name, in, first, second, format);
      opened.status != imageload::ok)
    return opened;
  if (format != scanformat::tiff) {
    pages = 1;
    return {};
  }
  const std::vector<unsigned char> bytes = slurp(in, static_cast<unsigned char>(first));
  return formatread::counttiffpages({name, bytes, colourpick::none, true}, pages);
}

std::int32_t luma(std::int32_t red, std::int32_t green, std::int32_t blue) {
  constexpr std::int64_t redpart = 299, greenpart = 587, bluepart = 114, whole = 1000;
  const std::int64_t sum = redpart * red + greenpart * green + bluepart * blue;
  return static_cast<std::int32_t>((sum + whole / 2) / whole);
}
