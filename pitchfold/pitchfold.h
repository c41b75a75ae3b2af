#pragma once
// The period estimator. It folds the image by a candidate pair of periods: the image is cut
// into tiles of one row period by one column period, sampled bilinearly at fractional
// positions, and all tiles are added into one small folded image. Periods that match the spot
// grid stack the spots and give a folded image of high contrast. The search folds along one
// axis at a time for several hundred candidates and keeps the best.
//
// Positions are a row coordinate and then a column coordinate; image[row][column].

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chars.h"
#include "pgm.h"
#include "textout.h"

namespace pitchfold {

// The image folded: rows() rows of columns() grey values, read once and then only read.
class image {
 public:
  // An image of rows x columns values, every one 0. There are no rows when rows <= 0 and rows
  // of no values when columns == 0. Nothing when the grid cannot be had: a negative columns
  // with rows, or more memory than the machine has for the image and its working copy
  // (checked before anything is allocated, so that an absurd header fails cleanly).
  static std::optional<image> allocate(std::int32_t rows, std::int32_t columns);

  std::int32_t rows() const { return rows_; }
  std::int32_t columns() const { return columns_; }
  const std::int32_t* operator[](std::int32_t row) const { return values_.get() + row * stride(); }
  // The values to read the pixels into.
  gridview<std::int32_t> values() { return gridview<std::int32_t>(values_.get(), stride()); }

 private:
  image(std::int32_t rows, std::int32_t columns, std::int32_t* values)
      : rows_(rows), columns_(columns), values_(values) {}
  std::ptrdiff_t stride() const { return columns_; }

  std::int32_t rows_ = 0, columns_ = 0;
  std::unique_ptr<std::int32_t[], freer> values_;
};

// Whether every pixel of the image has one value: such an image has no period, whatever its
// folds score.
bool constantimage(const image& im);

// The largest coordinate on an axis of `extent` pixels: extent - 1 converted to single
// precision, rounded down where the conversion is not exact (only past 2^24 pixels), so that
// no coordinate within it names a pixel beyond the image.
float lastcoordinate(std::int32_t extent);

// The coordinate after `coordinate` on an axis folded by `period`: their sum in single
// precision. Where the coordinate is so large that adding the period no longer moves it,
// +infinity, which ends the axis instead of sampling the same position for ever.
float advance(float coordinate, float period);

// The grey value of `im` at a row coordinate and a column coordinate, interpolated between the
// four neighbouring pixels. The terms of the upper-left, lower-left and upper-right neighbours
// are formed in double precision (weights multiplied first, then the pixel) and the running
// sum is rounded to single precision after each; the lower-right term is single precision
// throughout. A term with a zero weight is skipped, so integral coordinates read nothing past
// the pixel they name. Outside the image: the line "lininter(): Invalid pixel requested" on
// the error stream, and 0.
float lininter(const image& im, float row, float column);

// A fold kernel over one image: adds every bilinear sample of the fold by (rowperiod,
// columnperiod) into `cells`, rows x columns values that start at 0: cell (i, j) receives
// lininter(d, e) for the row coordinates d = i, advance(d, rowperiod) ... up to
// lastcoordinate(image rows) and, inside, the column coordinates e = j, advance(e,
// columnperiod) ... up to lastcoordinate(image columns), widened to double and added in that
// order. False when it runs out of memory (the cells are then left incomplete).
using foldkernel = std::function<bool(float rowperiod, float columnperiod, gridview<double> cells,
                                      std::int32_t rows, std::int32_t columns)>;

// The instruction sets streamfold can use, narrowest first. Same bits on each.
enum class instructions { baseline, avx2, avx512 };
instructions processorinstructions();

// How streamfold folds by (rowperiod, columnperiod): not at all (no position on an axis), by
// streaming rows (every column sampled once, at its own integral column), by streaming
// columns (every row sampled once, at its own row), or one sample at a time.
enum class foldway { nothing, rows, columns, each };
foldway streamway(const image& im, float rowperiod, float columnperiod, std::int32_t rows,
                  std::int32_t columns);

// The production kernel over `im`, which must outlive it: the same bits as the per-sample
// definition above, computed by streaming lines of a working copy of the image (in the
// narrowest type that holds every pixel exactly). A fold along the rows alone reads the copy
// row by row; a fold along the columns alone reads a transposed copy column by column. Any
// other pair of periods is sampled one position at a time. It takes the widest instruction set
// that the processor has, up to `widest`. The working copy is kept from one fold to the next,
// so a kernel is passed on by reference (std::ref), not copied.
class streamfold {
 public:
  explicit streamfold(const image& im, instructions widest = instructions::avx512);
  ~streamfold();
  streamfold(const streamfold&) = delete;
  streamfold& operator=(const streamfold&) = delete;

  bool operator()(float rowperiod, float columnperiod, gridview<double> cells, std::int32_t rows,
                  std::int32_t columns);

  struct workingcopy;

 private:
  const image& image_;
  instructions widest_;
  std::unique_ptr<workingcopy> working_;
};

// What a search folds: the image and the kernel that folds it.
struct source {
  const image& pixels;
  foldkernel fold;
};

// The deviation of the folded cells: the population standard deviation of the rows x columns
// cells, in double precision: two passes, rows outer and columns inner, the cell count counted
// once per cell. Not a number when there are no cells.
double foldeddeviation(gridview<const double> cells, std::int32_t rows, std::int32_t columns);

// The band of the folded image where the grid lies. Each cell counts as its grey level (the
// number writedoubletopgm writes for it). With more columns than rows, the index of the row of
// largest sum; otherwise that of the column of largest sum. Equal sums go to the lowest index;
// no sums give 0. The sums are taken in double precision, exact below 2^53.
std::int32_t findoffset(gridview<const double> cells, std::int32_t rows, std::int32_t columns);

// The axis that a search folds; the other one keeps its full extent.
enum class foldaxis { rows, columns };

// Why a fold or a search could not go on.
enum class fault {
  none,
  nomemory,     // a folded image (or the working copy) could not be allocated
  nooffset,     // a folded image of cells none of which is above 0: no grid to place
  nopeak,       // the coarse scan has no peak: no period to refine
  writefailed,  // a folded image file was opened but could not be written
};

struct failure {
  fault what = fault::none;
  foldaxis axis = foldaxis::rows;  // the axis of the last search begun
  double rows = 0;                 // nomemory: the size of the fold asked for
  double columns = 0;
  std::string path;  // writefailed: the file
  int error = 0;     // writefailed: its errno

  explicit operator bool() const { return what != fault::none; }
};

// The name of the folded image file: "<prefix>-<rowperiod>-<columnperiod>.pgm", periods with
// six decimals.
std::string foldname(const char* prefix, float rowperiod, float columnperiod);

// Folds the source's image by (rowperiod, columnperiod) into a folded image of trunc(rowperiod)
// rows by trunc(columnperiod) columns and returns its foldeddeviation. With a prefix, writes the
// folded image to foldname(prefix, rowperiod, columnperiod) (an unopenable file is skipped
// silently); with a non-zero offset flag, then writes its findoffset and a line feed to `out`. A
// failure is recorded in `f` and ends the call before anything more is written.
double repeatevery(const source& from, float rowperiod, float columnperiod, const char* prefix,
                   int offsetflag, textout& out, failure& f);

// One candidate of the coarse scan.
struct scored {
  float period;
  double score;
};

// The mean score of list[k - h] ... list[k + h - 1], skipping the indexes outside the list;
// not a number when none is inside.
double rolling_avg(const std::vector<scored>& list, std::int64_t k, std::int64_t h);

// One candidate of the fine scan once scored: the periods its fold was given (the candidate on
// the axis searched, the full extent on the other) and its period score.
struct finecandidate {
  float rowperiod, columnperiod;
  double score;
};
// What the search calls with every fine candidate as soon as it is scored.
using candidatelog = std::function<void(const finecandidate&)>;

// Searches the period along `axis`: a coarse scan of 320 candidates from 4 by 1/8, or the hint
// when it is not 0, then a fine scan by 1/256 around the best, each candidate scored as
// floor(p) times the deviation of its fold. Calls `logged` with every fine candidate, writes
// the chosen period as "%f" and a line feed to `out`, and returns it. A coarse scan with no
// peak, or a fold that fails, is recorded in `f`; nothing is then written to `out`.
double calcper(const source& from, foldaxis axis, float hint, const candidatelog& logged,
               textout& out, failure& f);

// The whole estimate, what the program prints: the row period by calcper, the row offset of
// the fold by (that period, the full width), then the column period and the column offset
// likewise, each written to `out` as it is found, with the folded images under `prefix` when it
// is not null. Without a hint, a constant image has no period along the rows. Returns the
// failure that stopped it, if any.
failure estimate(const source& from, float hint, const char* prefix, const candidatelog& logged,
                 textout& out);

}  // namespace pitchfold
