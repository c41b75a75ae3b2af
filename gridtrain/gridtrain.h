#pragma once
// The trainer loop of the chain: one linear two-class model per numbered training file, trained
// by LIBSVM in this process as its svm-train would train it, each model turned into its
// separating line as the model-to-line converter turns a model file into one. In process, a
// line takes about a quarter of a millisecond; an svm-train process of its own cost thirty
// times that in starting and ending.
//
// Each set is trained on coordinates relative to a point of its own and its line moved back:
// on coordinates in the thousands the linear kernel's values are about 10^7, the trainer needs
// up to millions of iterations and may stop short of the maximum margin by a twentieth of a
// pixel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "equation.h"
#include "gridfile.h"
#include "linelist.h"
#include "trainingset.h"

namespace gridtrain {

// The tolerance of the trainer's stopping test (svm-train -e): the line then lies within a
// ten-thousandth of a pixel of the maximum-margin line (the default, 0.001, allows up to a few
// thousandths).
constexpr double tolerance = 0.00001;

// What became of one numbered training file.
enum class verdict {
  trained,   // the model gave a line
  oneclass,  // the file is missing or holds one class only: a border line, nothing to train
  failed,    // a line of the file is no data line, or the trainer refused the set
  noline,    // the model's line does not cross the image along its family
};

struct lineresult {
  verdict what = verdict::failed;
  gridline line{linefamily::horizontal, 0, 0, 0, 0};  // written when `what` is trained
};

// The point a set is trained relative to, in whole pixels so that the moved set is whole
// numbers as well.
struct origin {
  std::int32_t column = 0;
  std::int32_t row = 0;
};

// One line to train: the verdict so far (trained when it is to be trained), and the set moved
// to its origin.
struct lineplan {
  verdict what = verdict::oneclass;
  origin middle;
  std::vector<trainingpoint> moved;  // the points in file order, each minus `middle`
};

// Where sidelabel puts the midline points of a set: on the first and the last segment of the
// other family, at these whole columns (a horizontal line's set) or rows (a vertical line's).
struct midlineends {
  bool byrow = false;
  std::int32_t first = 0, last = 0;
};
// The ends of the sets of `f`'s horizontal lines (horizontal) or vertical ones; nothing when
// the other family is empty.
std::optional<midlineends> midlinesof(const segmentfamilies& f, bool horizontal);

// The plan of the numbered training file `text`: oneclass when it lacks a class (a missing
// file is planned as an empty one), or, given `ends`, when a class holds no point but midline
// points (a line between rows of nothing and spots would lie where the rough grid put it, on
// no spots); failed when a line is no data line, else to be trained on its points moved by the
// middle of their bounding box (rounded up).
lineplan planline(std::string_view text, const std::optional<midlineends>& ends = std::nullopt);

// Trains a linear two-class model on `points` as "svm-train -t 0 -e tolerance" trains it on the
// file of their data lines, and gives the model's line as boundeq gives it from the model file
// (the weights summed over the support vectors in the model's order, in double precision):
// the same bits. False when the trainer refuses the set.
bool trainline(const std::vector<trainingpoint>& points, lineequation& line);

// The line of a model trained on the points moved by `middle`, in the frame of the image of
// `rows` x `columns` pixels: trained, or noline when it does not cross the image.
lineresult placeline(linefamily family, const lineequation& model, origin middle, std::int32_t rows,
                     std::int32_t columns);

// The lines of a run by verdict, and the summary told at its end.
struct tally {
  std::size_t trained = 0, oneclass = 0, failed = 0;  // failed counts noline too
};
tally count(const std::vector<lineresult>& results);
// "N lines trained[, N border lines without spots on one side][, N trainings failed]".
std::string summary(const tally& t);

}  // namespace gridtrain
