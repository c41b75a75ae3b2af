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
#include <string>
#include <vector>

#include "pgm.h"
#include "textout.h"

namespace pitchfold {

// The image, imagerows rows of imagecolumns values, read once and then only read. maxgrey, its
// largest grey level as the header gives it, is only reported.
extern std::int32_t imagerows, imagecolumns, maxgrey;
extern gridview<std::int32_t> image;

// Allocates `image` for imagerows x imagecolumns values, every one 0. There are no rows when
// imagerows <= 0 and rows of no values when imagecolumns == 0. False when the grid cannot be
// had: a negative imagecolumns with rows, or more memory than the machine has for the image
// and its working copy (checked before anything is allocated, so that an absurd header fails
// cleanly).
bool allocateimage();
// Frees the image and all that was derived from it and sets the three sizes back to 0.
void reset();

// Whether every pixel of the image has one value: such an image has no period, whatever its
// folds score.
bool constantimage();

// The largest coordinate on an axis of `extent` pixels: extent - 1 converted to single
// precision, rounded down where the conversion is not exact (only past 2^24 pixels), so that
// no coordinate within it names a pixel beyond the image.
float lastcoordinate(std::int32_t extent);

// The coordinate after `coordinate` on an axis folded by `period`: their sum in single
// precision. Where the coordinate is so large that adding the period no longer moves it,
// +infinity, which ends the axis instead of sampling the same position for ever.
float advance(float coordinate, float period);

// The grey value at a row coordinate and a column coordinate, interpolated between the four
// neighbouring pixels. The terms of the upper-left, lower-left and upper-right neighbours are
// formed in double precision (weights multiplied first, then the pixel) and the running sum
// is rounded to single precision after each; the lower-right term is single precision
// throughout. A term with a zero weight is skipped, so integral coordinates read nothing past
// the pixel they name. Outside the image: the line "lininter(): Invalid pixel requested" on
// the error stream, and 0.
float lininter(float row, float column);

// Adds every bilinear sample of the fold by (rowperiod, columnperiod) into `cells`, rows x
// columns values that start at 0: cell (i, j) receives lininter(d, e) for the row coordinates
// d = i, advance(d, rowperiod) ... up to lastcoordinate(imagerows) and, inside, the column
// coordinates e = j, advance(e, columnperiod) ... up to lastcoordinate(imagecolumns), widened
// to double and added in that order. False when it runs out of memory (the cells are then
// left incomplete).
using foldkernel = bool (*)(float rowperiod, float columnperiod, gridview<double> cells,
                            std::int32_t rows, std::int32_t columns);

// The production kernel: the same bits as the per-sample definition above, computed by
// streaming lines of a working copy of the image (in the narrowest type that holds every
// pixel exactly). A fold along the rows alone reads the copy row by row; a fold along the
// columns alone reads a transposed copy column by column. Any other pair of periods is sampled
// one position at a time.
bool streamfold(float rowperiod, float columnperiod, gridview<double> cells, std::int32_t rows,
                std::int32_t columns);
// Frees the working copies; the next fold makes them anew from `image`.
void forgetworkingcopy();
// The instruction sets streamfold can use, narrowest first. It takes the widest that the
// processor has, up to the limit set here (AVX-512 unless told otherwise). Same bits on each.
enum class instructions { baseline, avx2, avx512 };
instructions processorinstructions();
void limitinstructions(instructions widest);

// How streamfold folds by (rowperiod, columnperiod): not at all (no position on an axis), by
// streaming rows (every column sampled once, at its own integral column), by streaming
// columns (every row sampled once, at its own row), or one sample at a time.
enum class foldway { nothing, rows, columns, each };
foldway streamway(float rowperiod, float columnperiod, std::int32_t rows, std::int32_t columns);

// The kernel that repeatevery uses: streamfold, unless a test or a benchmark puts another one.
extern foldkernel foldwith;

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

// Folds the image by (rowperiod, columnperiod) into a folded image of trunc(rowperiod) rows by
// trunc(columnperiod) columns and returns its foldeddeviation. With a prefix, writes the folded
// image to foldname(prefix, rowperiod, columnperiod) (an unopenable file is skipped silently);
// with a non-zero offset flag, then writes its findoffset and a line feed to `out`. A failure
// is recorded in `f` and ends the call before anything more is written.
double repeatevery(float rowperiod, float columnperiod, const char* prefix, int offsetflag,
                   textout& out, failure& f);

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
double calcper(foldaxis axis, float hint, const candidatelog& logged, textout& out, failure& f);

}  // namespace pitchfold
