#include "pgm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "textout.h"

namespace {

constexpr std::size_t bufsize = 1 << 18;

// The whitespace of the "C" locale.
bool isspace_c(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isdigit_c(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

void closeinput(pgminput& in) {
  if (in.fd >= 0) ::close(in.fd);  // a failure to close an input is of no consequence
  in.fd = -1;
  in.buf.reset();
  in.pos = in.end = 0;
}

// Loads the next piece of the file; false at its end or on a read error, which ends the
// reading the same way. The byte after the loaded piece is always a 0 sentinel, so that scans
// for whitespace or digits stop at the end of a piece without a bounds test.
bool refill(pgminput& in) {
  if (in.fd < 0) return false;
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
    while (isspace_c(in.buf[in.pos])) ++in.pos;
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
  return next < 0 || isspace_c(static_cast<unsigned char>(next));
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
  if (!isdigit_c(c)) return false;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (;;) {
    while (isdigit_c(c = in.buf[in.pos])) {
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

// The common case of readint: a number of at most ten digits, with its sign, starting at p,
// where at least twelve bytes of the piece are loaded. Returns the byte after it, or nothing when
// readint must decide (no digit, eleven digits or more, out of range).
const unsigned char* parseplain(const unsigned char* p, std::int32_t& v) {
  const bool negative = *p == '-';
  p += *p == '-' || *p == '+';
  if (!isdigit_c(*p)) return nullptr;
  std::uint64_t magnitude = 0;
  const unsigned char* const last = p + 10;
  do {
    magnitude = magnitude * 10 + (*p++ - '0');
  } while (p < last && isdigit_c(*p));
  if (isdigit_c(*p)) return nullptr;
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return nullptr;
  v = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                         : static_cast<std::int64_t>(magnitude));
  return p;
}

// Reads plain numbers into out[0 ...] while they lie wholly inside the loaded piece, at most
// `count`; returns how many. The rest is readint's.
std::int32_t readplainrun(pgminput& in, std::int32_t* out, std::int32_t count) {
  const unsigned char* const buf = in.buf.get();
  const unsigned char* const end = buf + in.end;
  const unsigned char* p = buf + in.pos;
  std::int32_t n = 0;
  while (n < count) {
    while (isspace_c(*p)) ++p;  // the sentinel stops this at the end of the piece
    // A sign, ten digits and the byte after them must lie inside the piece, so that a digit
    // run cut by the end of the piece is never taken for a whole number.
    if (end - p < 12) break;
    const unsigned char* after = parseplain(p, out[n]);
    if (after == nullptr) break;
    p = after;
    ++n;
  }
  in.pos = static_cast<std::size_t>(p - buf);
  return n;
}

}  // namespace

pgminput::~pgminput() { closeinput(*this); }

pgmread readpgmheader(const char* path, pgminput& in, std::int32_t& xdim, std::int32_t& ydim,
                      std::int32_t& vmax) {
  closeinput(in);
  in.failed = false;
  in.fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return pgmread::badmagic;
  in.buf.reset(new unsigned char[bufsize + 1]);
  in.buf[0] = 0;
  if (!readmagic(in)) {
    closeinput(in);
    return pgmread::badmagic;
  }
  readint(in, ydim) && readint(in, xdim) && readint(in, vmax);
  std::fprintf(stderr, "Image is %dx%d with max graylevel %d\n", static_cast<int>(xdim),
               static_cast<int>(ydim), static_cast<int>(vmax));
  return pgmread::ok;
}

void readpgmpixels(pgminput& in, gridview<std::int32_t> image, std::int32_t xdim,
                   std::int32_t ydim) {
  for (std::int32_t r = 0; r < xdim && ydim > 0 && !in.failed; ++r) {
    std::int32_t* row = image[r];
    for (std::int32_t c = 0; c < ydim;) {
      c += readplainrun(in, row + c, ydim - c);
      if (c == ydim) break;
      if (!readint(in, row[c])) {
        closeinput(in);
        return;
      }
      ++c;
    }
  }
  closeinput(in);
}

namespace {

// Writes the plain layout of the xdim x ydim grid, each row through `putrow`, which writes every
// value followed by a line feed.
template <typename T, typename F>
pgmwrite writegrid(const char* path, gridview<const T> grid, std::int32_t xdim, std::int32_t ydim,
                   F putrow) {
  textout out = textout::create(path);
  if (!out.isopen()) return pgmwrite::notopened;
  out.put("P2\n");
  out.putint(ydim);
  out.put(' ');
  out.putint(xdim);
  out.put("\n255\n");
  for (std::int32_t r = 0; r < xdim; ++r) putrow(out, grid[r], ydim);
  if (out.finish()) return pgmwrite::written;
  errno = out.error();
  return pgmwrite::failed;
}

}  // namespace

pgmwrite writeinttopgm(const char* path, gridview<const std::int32_t> grid, std::int32_t xdim,
                       std::int32_t ydim) {
  return writegrid(path, grid, xdim, ydim,
                   [](textout& out, const std::int32_t* row, std::int32_t columns) {
                     // Values are formatted in pieces between two checks of the buffer.
                     constexpr std::int32_t chunk = 1 << 14;
                     for (std::int32_t c = 0; c < columns;) {
                       const std::int32_t stop = columns - c > chunk ? c + chunk : columns;
                       char* o = out.claim(static_cast<std::size_t>(stop - c) * 12);
                       for (; c < stop; ++c) {
                         o = formatint(o, row[c]);
                         *o++ = '\n';
                       }
                       out.commit(o);
                     }
                   });
}

double largestvalue(gridview<const double> grid, std::int32_t xdim, std::int32_t ydim) {
  double m = 0;
  for (std::int32_t r = 0; r < xdim; ++r) {
    const double* row = grid[r];
    for (std::int32_t c = 0; c < ydim; ++c)
      if (row[c] > m) m = row[c];
  }
  return m;
}

double greylevel(double v, double m) {
  if (m == 0) return 0;
  const double level = std::trunc((255 * v) / m);
  return std::isfinite(level) ? level : 0;
}

pgmwrite writedoubletopgm(const char* path, gridview<const double> grid, std::int32_t xdim,
                          std::int32_t ydim) {
  const double m = largestvalue(grid, xdim, ydim);
  return writegrid(path, grid, xdim, ydim,
                   [m](textout& out, const double* row, std::int32_t columns) {
                     for (std::int32_t c = 0; c < columns; ++c) {
                       const double level = greylevel(row[c], m);
                       // Levels beyond 64 bits come only from negative values far below a tiny
                       // maximum; they are still written whole. -0 is written as 0.
                       if (std::fabs(level) < 9.2e18)
                         out.putint(static_cast<std::int64_t>(level));
                       else
                         out.putf(level, 0);
                       out.put('\n');
                     }
                   });
}
