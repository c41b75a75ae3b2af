#pragma once
// Plain PGM ("P2") images: the reader used by every program that takes an image, and the
// writers of the images the toolkit produces.
//
// The reader accepts a strict subset of the format. The magic token must be exactly "P2"; the
// width, the height, the maximum grey level and then height x width pixel values follow as
// whitespace-separated decimal integers. Comment lines are not recognised and no value is
// checked against the maximum. Numbers are read like formatted integer input: leading
// whitespace, an optional sign, decimal digits, a value that fits 32 bits. The first token that
// is not such a number ends the reading quietly; that value and every later one keep what they
// held before.
//
// The writers produce "P2", a line "<columns> <rows>", a line "255", then one value per line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// A row-major grid of values with `stride` elements from one row to the next.
template <typename T>
struct gridview {
  T* data;
  std::ptrdiff_t stride;

  gridview(T* first, std::ptrdiff_t rowstride) : data(first), stride(rowstride) {}
  // A view of mutable values is also a view of constant ones.
  template <typename U, typename = std::enable_if_t<std::is_same_v<const U, T>>>
  gridview(gridview<U> g) : data(g.data), stride(g.stride) {}

  T* operator[](std::ptrdiff_t row) const { return data + row * stride; }
};

// An image file between readpgmheader and readpgmpixels.
struct pgminput {
  int fd = -1;
  bool failed = false;  // a token that is not a number, or the end of the file, was met
  std::unique_ptr<unsigned char[]> buf;
  std::size_t pos = 0;
  std::size_t end = 0;

  pgminput() = default;
  pgminput(const pgminput&) = delete;
  pgminput& operator=(const pgminput&) = delete;
  ~pgminput();
};

enum class pgmread { ok, badmagic };

// Opens `path` and reads the magic token and the header numbers into ydim (the width), xdim
// (the height) and vmax, in the file's order; numbers that cannot be read keep their values.
// On success writes "Image is <xdim>x<ydim> with max graylevel <vmax>" on the error stream.
// A missing, unreadable or empty file, or a first token other than "P2", is `badmagic`, and
// then nothing is written.
pgmread readpgmheader(const char* path, pgminput& in, std::int32_t& xdim, std::int32_t& ydim,
                      std::int32_t& vmax);

// Reads xdim x ydim pixel values into `image`, row 0 first, each row from column 0, and closes
// the file. Reading stops at the first value that cannot be read; the cells not reached are
// left untouched. Does nothing when either dimension is 0 or less.
void readpgmpixels(pgminput& in, gridview<std::int32_t> image, std::int32_t xdim,
                   std::int32_t ydim);

enum class pgmwrite { written, notopened, failed };

// Creates or truncates `path` and writes the xdim rows of ydim values of `grid`.
// `notopened` means nothing was written; `failed` means the file is incomplete, and errno then
// holds the error of the write that failed.
pgmwrite writeinttopgm(const char* path, gridview<const std::int32_t> grid, std::int32_t xdim,
                       std::int32_t ydim);

// The largest of the xdim x ydim values of `grid`, or 0 when none is larger (so never below 0).
double largestvalue(gridview<const double> grid, std::int32_t xdim, std::int32_t ydim);

// The grey level of a real value v in an image whose largest value is m (from largestvalue):
// the integer part, truncated toward zero, of (255 v) / m in double precision. An image of no
// value above 0 has no scale (m = 0), and each of its values is level 0; so is a value whose
// quotient is not a finite number.
double greylevel(double v, double m);

// Like writeinttopgm for a grid of reals, each value written as its grey level (greylevel with
// the grid's largestvalue), a decimal integer.
pgmwrite writedoubletopgm(const char* path, gridview<const double> grid, std::int32_t xdim,
                          std::int32_t ydim);
