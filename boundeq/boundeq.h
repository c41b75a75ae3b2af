#pragma once
// The model-to-line converter. A two-class model with a linear kernel, in the LIBSVM model text
// format, decides with w1 * f1 + w2 * f2 - rho, where feature 1 is a column and feature 2 a row
// and (w1, w2) is the sum of the support vectors, each multiplied by its coefficient. The line
// where that value is zero is printed as x * column + y * row + r = 0, scaled so that the larger
// of the two coefficients (when one is clearly non-zero) is 1.

#include <cstddef>
#include <cstdio>
#include <string>

#include "equation.h"

namespace boundeq {

// The longest header token that is kept: a longer one is read to its end and refused.
constexpr std::size_t tokenroom = 4096;

struct linesums {
  double w1 = 0;
  double w2 = 0;
  double rho = 0;
  long announced = 0;  // total_sv of the header
  long vectors = 0;    // the support vectors summed
};

enum class model {
  read,          // the header fits and the support vectors were summed
  cut,           // the input ended inside the header
  mismatch,      // a header token does not fit
  failed,        // reading failed
  novectors,     // the header fits but no support vector follows it
  fewervectors,  // fewer support vectors follow than total_sv announces
};

// What the driver needs to tell about a model that was not read.
struct readfault {
  std::string token;               // mismatch: the token, its first `tokenroom` bytes and "..."
                                   // when it is longer
  const char* expected = nullptr;  // mismatch: the text the token should have been
  int error = 0;                   // failed: the errno of the read
};

// Reads the model header and then the support-vector lines from `in` into `sums`.
//
// The header is the first seventeen whitespace-separated tokens: "svm_type" "c_svc"
// "kernel_type" "linear" "nr_class" "2" "total_sv" <count> "rho" <rho> "label" <label> <label>
// "nr_sv" <count> <count> "SV". A keyword must equal its text as a whole token; rho is the
// std::strtod value of its token (0 when it does not start with a number); total_sv is the
// std::strtol value of its first `tokenroom` bytes (0 when they do not start with a number); the
// other counts and the labels are skipped, whatever their length. A keyword that differs, or a
// keyword or rho token longer than `tokenroom`, is a mismatch, told in `fault`.
//
// Then lines are scanned with fscanf "%lf 1:%lf 2:%lf" while a scan converts all three numbers
// c, f1, f2, and w1 += c * f1, w2 += c * f2 in file order, in double precision. The first scan
// that converts fewer ends the list; whatever follows is not read. A list without a vector, or
// with fewer than total_sv, is refused: a model cut short would give a wrong line.
model makeline(std::FILE* in, linesums& sums, readfault& fault);

// Scales (w1, w2, rho) to the printed coefficients, in double precision: when |w1| > 1e-6 every
// value is divided by w1; then, when the second coefficient is larger in magnitude than the
// first, every value is divided by the second. r is the negated offset, so rho 0 gives -0.
lineequation scaleline(const linesums& sums);

}  // namespace boundeq
