#include "pgm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "chars.h"
#include "pgmscan.h"
#include "textout.h"

namespace {

constexpr std::size_t bufsize = 1 << 18;
// The grey level of every image the toolkit draws, and the least maximum it writes.
constexpr std::int32_t fullgrey = 255;
// Pixels thrown away at a time when an image too short for its header is counted.
constexpr std::size_t skipchunk = 4096;

void closeinput(pgminput& in) {
  if (in.fd >= 0 && in.owned) ::close(in.fd);  // a failure to close an input is of no consequence
  in.fd = -1;
  in.owned = false;
  in.buf.reset();
  in.pos = in.end = 0;
}

// Loads the next piece of the file; false at its end or on a read error, which ends the
// reading the same way. The byte after the loaded piece is always a 0 sentinel, so that scans
// for whitespace or digits stop at the end of a piece without a bounds test.
bool refill(pgminput& in) {
  if (in.fd < 0) return false;
  in.loaded += in.end;
  for (;;) {
    ssize_t n = ::read(in.fd, in.buf.get(), bufsize);
    if (n < 0 && errno == EINTR) continue;
    in.pos = 0;
    in.end = n > 0 ? static_cast<std::size_t>(n) : 0;
    in.buf[in.end] = 0;
    return n > 0;
  }
}

// The next byte, not consumed, or -1 at the end of the file.
int peekbyte(pgminput& in) {
  if (in.pos == in.end && !refill(in)) return -1;
  return in.buf[in.pos];
}

// Skips whitespace; false when the file ends first.
bool skipspace(pgminput& in) {
  for (;;) {
    while (iswhite(in.buf[in.pos])) ++in.pos;
    if (in.pos != in.end) return true;
    if (!refill(in)) return false;
  }
}

// The first whitespace-delimited token must be exactly "P2".
bool readmagic(pgminput& in) {
  if (!skipspace(in)) return false;
  for (char want : {'P', '2'}) {
    if (peekbyte(in) != want) return false;
    ++in.pos;
  }
  int next = peekbyte(in);
  return next < 0 || iswhite(static_cast<unsigned char>(next));
}

// Formatted integer input: whitespace, an optional sign, digits, a value that fits 32 bits.
// On any failure `v` is left as it was and every later call fails too.
bool readint(pgminput& in, std::int32_t& v) {
  if (in.failed) return false;
  in.failed = true;
  if (!skipspace(in)) return false;
  unsigned char c = in.buf[in.pos];
  bool negative = c == '-';
  if (c == '+' || c == '-') {
    ++in.pos;
    if (peekbyte(in) < 0) return false;
    c = in.buf[in.pos];
  }
  if (!isdecimal(c)) return false;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (;;) {
    while (isdecimal(c = in.buf[in.pos])) {
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > limit) return false;
      ++in.pos;
    }
    if (in.pos != in.end || !refill(in)) break;
  }
  v = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                         : static_cast<std::int64_t>(magnitude));
  in.failed = false;
  return true;
}

// Reads numbers into out[0 ...] with `scan` while they lie wholly inside the loaded piece, at
// most `count`; returns how many. The rest is readint's.
std::int64_t readpiecerun(pgminput& in, std::int32_t* out, std::int64_t count, piecescanner scan) {
  const unsigned char* const buf = in.buf.get();
  const scanned run = scan(buf + in.pos, buf + in.end, out, count);
  in.pos = static_cast<std::size_t>(run.next - buf);
  return run.count;
}

// The magic token and the header numbers of the file open in `in`.
pgmread readheader(pgminput& in, pgmheader& header) {
  in.failed = false;
  in.buf.reset(new unsigned char[bufsize + 1]);
  in.buf[0] = 0;
  if (!readmagic(in)) {
    closeinput(in);
    return pgmread::badmagic;
  }
  readint(in, header.columns) && readint(in, header.rows) && readint(in, header.maxgrey);
  return pgmread::ok;
}

}  // namespace

pgminput::~pgminput() {
  closeinput(*this);
}

pgmread readpgmheader(const char* path, pgminput& in, pgmheader& header) {
  closeinput(in);
  in.fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return pgmread::badmagic;
  in.owned = true;
  struct stat file;
  if (::fstat(in.fd, &file) == 0 && S_ISREG(file.st_mode))
    in.bytes = static_cast<std::uint64_t>(file.st_size);
  return readheader(in, header);
}

pgmread readpgmheader(int fd, pgminput& in, pgmheader& header) {
  closeinput(in);
  in.fd = fd;
  return readheader(in, header);
}

bool openinput(const char* path, pgminput& in) {
  closeinput(in);
  in.failed = false;
  in.loaded = 0;
  in.bytes.reset();
  if (std::strcmp(path, "-") == 0) {
    in.fd = STDIN_FILENO;
  } else {
    in.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return false;
    in.owned = true;
  }
  struct stat file;
  if (::fstat(in.fd, &file) == 0 && S_ISREG(file.st_mode))
    in.bytes = static_cast<std::uint64_t>(file.st_size);
  in.buf.reset(new unsigned char[bufsize + 1]);
  in.buf[0] = 0;
  return true;
}

int peekinput(pgminput& in) {
  return peekbyte(in);
}

int takebyte(pgminput& in) {
  const int c = peekbyte(in);
  if (c >= 0) ++in.pos;
  return c;
}

std::size_t readbytes(pgminput& in, unsigned char* out, std::size_t count) {
  std::size_t got = 0;
  while (got < count && (in.pos < in.end || refill(in))) {
    const std::size_t n = std::min(count - got, in.end - in.pos);
    std::memcpy(out + got, in.buf.get() + in.pos, n);
    in.pos += n;
    got += n;
  }
  return got;
}

std::optional<std::uint64_t> inputleft(const pgminput& in) {
  if (!in.bytes) return std::nullopt;
  const std::uint64_t consumed = in.loaded + in.pos;
  return *in.bytes > consumed ? *in.bytes - consumed : 0;
}

std::string imageline(const pgmheader& header) {
  return "Image is " + std::to_string(header.rows) + "x" + std::to_string(header.columns) +
         " with max graylevel " + std::to_string(header.maxgrey) + "\n";
}

std::optional<std::int64_t> pixelcount(const pgmheader& header) {
  if (header.rows <= 0 || header.columns == 0) return 0;
  if (header.columns < 0) return std::nullopt;
  const std::int64_t count = static_cast<std::int64_t>(header.rows) * header.columns;
  if (count >= INT32_MAX) return std::nullopt;
  return count;
}

bool tooshortfor(const pgminput& in, std::int64_t count) {
  if (!in.bytes || count <= 0) return false;
  const std::uint64_t consumed = in.loaded + in.pos;
  const std::uint64_t left = *in.bytes > consumed ? *in.bytes - consumed : 0;
  return left < 2 * static_cast<std::uint64_t>(count) - 1;
}

std::int64_t skippixels(pgminput& in, std::int64_t count) {
  std::int32_t scratch[skipchunk];
  std::int64_t read = 0;
  while (read < count) {
    const std::int64_t want = std::min<std::int64_t>(count - read, skipchunk);
    const std::int64_t got = readpgmvalues(in, scratch, want);
    read += got;
    if (got < want) break;
  }
  return read;
}

std::int64_t readpgmvalues(pgminput& in, std::int32_t* out, std::int64_t count) {
  return readpgmvalueswith(in, out, count, scanpiece);
}

std::int64_t readpgmvalueswith(pgminput& in, std::int32_t* out, std::int64_t count,
                               piecescanner scan) {
  if (in.failed) return 0;
  std::int64_t c = 0;
  while (c < count) {
    c += readpiecerun(in, out + c, count - c, scan);
    if (c == count || !readint(in, out[c])) break;
    ++c;
  }
  return c;
}

std::int64_t readpgmpixels(pgminput& in, gridview<std::int32_t> image, std::int32_t rows,
                           std::int32_t columns) {
  std::int64_t read = 0;
  for (std::int32_t r = 0; r < rows && columns > 0; ++r) {
    const std::int64_t got = readpgmvalues(in, image[r], columns);
    read += got;
    if (got < columns) break;
  }
  closeinput(in);
  return read;
}

std::string truncatedimage(const char* path, std::int64_t read, std::int64_t count) {
  return std::string(path) + ": the image data ends after " + std::to_string(read) + " of " +
         std::to_string(count) + " pixels";
}

std::string notplainpgm(const char* path) {
  return std::string(path) + " is not a readable plain PGM (P2) image";
}

namespace {

// Writes the plain layout of the rows x columns grid, each row through `putrow`, which writes
// every value followed by a line feed.
template <typename T, typename F>
void writegrid(textout& out, gridview<const T> grid, std::int32_t rows, std::int32_t columns,
               std::int64_t maxgrey, F putrow) {
  writepgmheader(out, columns, rows, maxgrey);
  // Rows of no values write nothing, however many a header claims.
  if (columns <= 0) return;
  for (std::int32_t r = 0; r < rows; ++r) putrow(out, grid[r], columns);
}

// Creates `path` and writes the grid into it with writegrid.
template <typename T, typename F>
pgmwrite writegridfile(const char* path, gridview<const T> grid, std::int32_t rows,
                       std::int32_t columns, std::int64_t maxgrey, F putrow) {
  textout out = textout::create(path);
  if (!out.isopen()) return pgmwrite::notopened;
  writegrid(out, grid, rows, columns, maxgrey, putrow);
  if (out.finish()) return pgmwrite::written;
  errno = out.error();
  return pgmwrite::failed;
}

// The lines of the values below 1000, the grey levels of nearly every image, each its digits
// and a line feed in four bytes, copied whole in place of formatting.
struct shortline {
  char text[4];
  std::uint8_t length;
};
constexpr std::int32_t shortlinecount = 1000;

constexpr std::array<shortline, shortlinecount> makeshortlines() {
  std::array<shortline, shortlinecount> lines{};
  for (std::int32_t v = 0; v < shortlinecount; ++v) {
    shortline& line = lines[static_cast<std::size_t>(v)];
    const std::int32_t digits = v < 10 ? 1 : v < 100 ? 2 : 3;
    for (std::int32_t d = digits - 1, rest = v; d >= 0; --d, rest /= 10)
      line.text[d] = static_cast<char>('0' + rest % 10);
    line.text[digits] = '\n';
    line.length = static_cast<std::uint8_t>(digits + 1);
  }
  return lines;
}
constexpr std::array<shortline, shortlinecount> shortlines = makeshortlines();

}  // namespace

void writepgmheader(textout& out, std::int32_t columns, std::int32_t rows, std::int64_t maxgrey) {
  writeheaderas(out, "P2", columns, rows, maxgrey);
}

void writeheaderas(textout& out, const char* magic, std::int32_t columns, std::int32_t rows,
                   std::int64_t maxgrey) {
  out.put(magic);
  out.put('\n');
  out.putint(columns);
  out.put(' ');
  out.putint(rows);
  out.put('\n');
  out.putint(maxgrey);
  out.put('\n');
}

void writepgmrow(textout& out, const std::int32_t* row, std::int32_t columns) {
  // Values are formatted in pieces between two checks of the buffer.
  constexpr std::int32_t chunk = 1 << 14;
  for (std::int32_t c = 0; c < columns;) {
    const std::int32_t stop = columns - c > chunk ? c + chunk : columns;
    char* o = out.claim(static_cast<std::size_t>(stop - c) * 12);
    for (; c < stop; ++c) {
      const std::int32_t v = row[c];
      if (v >= 0 && v < shortlinecount) {
        const shortline& line = shortlines[static_cast<std::size_t>(v)];
        std::memcpy(o, line.text, sizeof line.text);
        o += line.length;
      } else {
        o = formatint(o, v);
        *o++ = '\n';
      }
    }
    out.commit(o);
  }
}

void valuerange(const std::int32_t* values, std::size_t n, std::int32_t& least,
                std::int32_t& most) {
  // A loop of a count known when compiling is vectorised at -O2; the rest is walked after.
  constexpr std::size_t lane = 64;
  std::int32_t low = values[0], high = values[0];
  std::size_t i = 0;
  for (; i + lane <= n; i += lane) {
    std::int32_t l = low, h = high;
    for (std::size_t k = 0; k < lane; ++k) {
      l = std::min(l, values[i + k]);
      h = std::max(h, values[i + k]);
    }
    low = l;
    high = h;
  }
  for (; i < n; ++i) {
    low = std::min(low, values[i]);
    high = std::max(high, values[i]);
  }
  least = low;
  most = high;
}

std::int32_t pgmmaxgrey(gridview<const std::int32_t> grid, std::int32_t rows,
                        std::int32_t columns) {
  std::int32_t largest = fullgrey;
  // Rows of no values are not walked, however many a header claims.
  if (columns <= 0) return largest;
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t least = 0, most = 0;
    valuerange(grid[r], static_cast<std::size_t>(columns), least, most);
    largest = std::max(largest, most);
  }
  return largest;
}

void writeinttopgm(textout& out, gridview<const std::int32_t> grid, std::int32_t rows,
                   std::int32_t columns) {
  writegrid(out, grid, rows, columns, pgmmaxgrey(grid, rows, columns), writepgmrow);
}

pgmwrite writeinttopgm(const char* path, gridview<const std::int32_t> grid, std::int32_t rows,
                       std::int32_t columns) {
  return writegridfile(path, grid, rows, columns, pgmmaxgrey(grid, rows, columns), writepgmrow);
}

double largestvalue(gridview<const double> grid, std::int32_t rows, std::int32_t columns) {
  double m = 0;
  for (std::int32_t r = 0; r < rows; ++r) {
    const double* row = grid[r];
    for (std::int32_t c = 0; c < columns; ++c)
      if (row[c] > m) m = row[c];
  }
  return m;
}

double greylevel(double v, double m) {
  if (m == 0) return 0;
  const double level = std::trunc((fullgrey * v) / m);
  return std::isfinite(level) ? level : 0;
}

pgmwrite writedoubletopgm(const char* path, gridview<const double> grid, std::int32_t rows,
                          std::int32_t columns) {
  const double m = largestvalue(grid, rows, columns);
  // Grey levels never exceed 255.
  return writegridfile(path, grid, rows, columns, fullgrey,
                       [m](textout& out, const double* row, std::int32_t count) {
                         for (std::int32_t c = 0; c < count; ++c) {
                           const double level = greylevel(row[c], m);
                           // Levels beyond 64 bits come only from negative values far below a
                           // tiny maximum; they are still written whole. -0 is written as 0.
                           if (std::fabs(level) < 9.2e18)
                             out.putint(static_cast<std::int64_t>(level));
                           else
                             out.putf(level, 0);
                           out.put('\n');
                         }
                       });
}
