#pragma once
// Plain PGM ("P2") images: the reader used by every program that takes an image, and the
// writers of the images the toolkit produces.
//
// The reader accepts a strict subset of the format. The magic token must be exactly "P2"; the
// width, the height, the maximum grey level and then height x width pixel values follow as
// whitespace-separated decimal integers. Comment lines are not recognised and no value is
// checked against the maximum. Numbers are read like formatted integer input: leading
// whitespace, an optional sign, decimal digits, a value that fits 32 bits. The first token that
// is not such a number ends the reading; that value and every later one keep what they held
// before, and the callers refuse an image whose pixels end before its header's count.
//
// The writers produce "P2", a line "<columns> <rows>", a line with the maximum grey level (255,
// or the largest value when one is above 255), then one value per line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

class textout;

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
  bool owned = false;   // the descriptor was opened here, and is closed here
  bool failed = false;  // a token that is not a number, or the end of the file, was met
  std::unique_ptr<unsigned char[]> buf;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::uint64_t loaded = 0;            // bytes read from the file before the piece in buf
  std::optional<std::uint64_t> bytes;  // the length of a regular file

  pgminput() = default;
  pgminput(const pgminput&) = delete;
  pgminput& operator=(const pgminput&) = delete;
  ~pgminput();
};

// The header numbers, in the file's order: width, height, maximum grey level.
struct pgmheader {
  std::int32_t columns = 0, rows = 0, maxgrey = 0;
};

enum class pgmread { ok, badmagic };

// Opens `path` and reads the magic token and the header numbers; numbers that cannot be read
// keep their values. A missing, unreadable or empty file, or a first token other than "P2", is
// `badmagic`.
pgmread readpgmheader(const char* path, pgminput& in, pgmheader& header);
// The same on a descriptor already open (standard input), which is left open.
pgmread readpgmheader(int fd, pgminput& in, pgmheader& header);

// Byte access for the readers of the other image formats (common/imageread), which share this
// input. openinput opens `path`, "-" being standard input (left open), and loads nothing; false
// when it cannot be opened. takebyte takes the next byte, -1 at the end of the input, and
// peekinput shows it without taking it; readbytes takes up to `count` bytes into `out` and returns
// how many there were; inputleft is what is left of a regular file, nothing for other inputs.
bool openinput(const char* path, pgminput& in);
int takebyte(pgminput& in);
int peekinput(pgminput& in);
std::size_t readbytes(pgminput& in, unsigned char* out, std::size_t count);
std::optional<std::uint64_t> inputleft(const pgminput& in);

// "Image is <rows>x<columns> with max graylevel <maxgrey>" and a line feed, the line the
// programs that read an image tell once its header is read.
std::string imageline(const pgmheader& header);

// The one rule of which images can be held: the number of pixels of the image, 0 when it has
// no rows (a row count of 0 or less) or rows of no columns; nothing when it cannot be held: a
// negative column count with rows, or 2^31 - 1 pixels or more (a count that no 32-bit label or
// index would reach).
std::optional<std::int64_t> pixelcount(const pgmheader& header);

// Whether the rest of an input that is a regular file is too short to hold `count` more
// pixels: each pixel but the last needs a digit and a separator. Always false for other inputs,
// whose length shows only by reading them; so this can be asked before any memory is taken.
bool tooshortfor(const pgminput& in, std::int64_t count);

// Reads up to `count` pixel values and throws them away; returns how many there were.
std::int64_t skippixels(pgminput& in, std::int64_t count);

// Reads up to `count` pixel values into out[0 ...]; returns how many were read. Reading stops
// at the first value that cannot be read; the cells not reached are left untouched.
std::int64_t readpgmvalues(pgminput& in, std::int32_t* out, std::int64_t count);

// Reads the rows x columns pixel values into `image`, row 0 first, each row from column 0, and
// closes the file; returns how many were read, like readpgmvalues. Does nothing when either
// dimension is 0 or less.
std::int64_t readpgmpixels(pgminput& in, gridview<std::int32_t> image, std::int32_t rows,
                           std::int32_t columns);

// "<path>: the image data ends after <read> of <count> pixels", without a line feed.
std::string truncatedimage(const char* path, std::int64_t read, std::int64_t count);

// "<path> is not a readable plain PGM (P2) image", without a line feed: the refusal of an input
// whose header cannot be read.
std::string notplainpgm(const char* path);

enum class pgmwrite { written, notopened, failed };

// For images written a row at a time: the header, with `maxgrey` as given, then each row of
// `columns` values, as writeinttopgm writes them.
void writepgmheader(textout& out, std::int32_t columns, std::int32_t rows, std::int64_t maxgrey);
// The same header with another magic ("P5" for the binary form).
void writeheaderas(textout& out, const char* magic, std::int32_t columns, std::int32_t rows,
                   std::int64_t maxgrey);
void writepgmrow(textout& out, const std::int32_t* row, std::int32_t columns);

// The least and the largest of values[0 .. n), n at least 1, in lanes of a fixed count that
// the compiler turns into vector instructions.
void valuerange(const std::int32_t* values, std::size_t n, std::int32_t& least, std::int32_t& most);

// The maximum grey level the writers give a grid of whole numbers: 255, or its largest value
// when that is above, so that a 16-bit image says so.
std::int32_t pgmmaxgrey(gridview<const std::int32_t> grid, std::int32_t rows, std::int32_t columns);

// Writes the rows of columns values of `grid` as a plain PGM to `out`.
void writeinttopgm(textout& out, gridview<const std::int32_t> grid, std::int32_t rows,
                   std::int32_t columns);

// Creates `path` and writes the grid into it (above). `notopened` means nothing was written;
// `failed` means the file is incomplete, and errno then holds the error of the write that
// failed.
pgmwrite writeinttopgm(const char* path, gridview<const std::int32_t> grid, std::int32_t rows,
                       std::int32_t columns);

// The largest of the rows x columns values of `grid`, or 0 when none is larger (so never below
// 0).
double largestvalue(gridview<const double> grid, std::int32_t rows, std::int32_t columns);

// The grey level of a real value v in an image whose largest value is m (from largestvalue):
// the integer part, truncated toward zero, of (255 v) / m in double precision. An image of no
// value above 0 has no scale (m = 0), and each of its values is level 0; so is a value whose
// quotient is not a finite number.
double greylevel(double v, double m);

// Like writeinttopgm for a grid of reals, each value written as its grey level (greylevel with
// the grid's largestvalue), a decimal integer.
pgmwrite writedoubletopgm(const char* path, gridview<const double> grid, std::int32_t rows,
                          std::int32_t columns);
