#pragma once
// The model-to-line converter. A two-class model with a linear kernel, in the LIBSVM model text
// format, decides with w1 * f1 + w2 * f2 - rho, where feature 1 is a column and feature 2 a row
// and (w1, w2) is the sum of the support vectors, each multiplied by its coefficient. The line
// where that value is zero is printed as x * column + y * row + r = 0, scaled so that the larger
// of the two coefficients (when one is clearly non-zero) is 1.

#include <cstddef>
#include <cstdio>

namespace boundeq {

// The longest header token that is kept: a longer one is read to its end and refused.
constexpr std::size_t tokenroom = 4096;

struct linesums {
  double w1 = 0;
  double w2 = 0;
  double rho = 0;
};

enum class model {
  read,      // the header fits and the support vectors were summed
  cut,       // the input ended inside the header
  mismatch,  // a header token does not fit; the message has been written
  failed,    // reading failed; the message has been written
};

// Reads the model header and then the support-vector lines from `in` into `sums`.
//
// The header is the first seventeen whitespace-separated tokens: "svm_type" "c_svc"
// "kernel_type" "linear" "nr_class" "2" "total_sv" <count> "rho" <rho> "label" <label> <label>
// "nr_sv" <count> <count> "SV". A keyword must equal its text as a whole token; rho is the
// std::strtod value of its token (0 when it does not start with a number); the counts and labels
// are skipped, whatever their length. A keyword that differs, or a keyword or rho token longer
// than `tokenroom`, writes "String <token> does not match expected <text>" on the error stream
// (an overlong token is shown by its first `tokenroom` bytes and "...").
//
// Then lines are scanned with fscanf "%lf 1:%lf 2:%lf" while a scan converts all three numbers
// c, f1, f2, and w1 += c * f1, w2 += c * f2 in file order, in double precision. The first scan
// that converts fewer ends the list quietly; whatever follows is not read.
//
// A read failure anywhere writes "boundeq: cannot read standard input: <reason>".
model makeline(std::FILE* in, linesums& sums);

struct equation {
  double x;
  double y;
  double r;
};

// Scales (w1, w2, rho) to the printed coefficients, in double precision: when |w1| > 1e-6 every
// value is divided by w1; then, when the second coefficient is larger in magnitude than the
// first, every value is divided by the second. r is the negated offset, so rho 0 gives -0.
equation scaleline(const linesums& sums);

}  // namespace boundeq
