#pragma once
// The size histogram of a group list, the normal distribution truncated at zero that it is
// compared with, the fit measure between the two, and the trimming of outlying end bins.
//
// All arithmetic is IEEE double precision, each step in the order written in the comments;
// nothing checks its arguments, so a deviation of 0 gives infinities and not-a-number values as
// the arithmetic produces them.

#include <cstdint>
#include <vector>

class textout;

namespace sizefit {

// One distinct size and how many collected sizes have exactly that value. A count of 0 marks a
// trimmed bin, which keeps its place.
struct bin {
  double value;
  std::int32_t count;
};

// One size histogram with its statistics.
struct data {
  std::vector<bin> bins;  // strictly ascending by value
  // The number of sizes the histogram stands for: whoever changes a count changes `total` by the
  // same amount; it is never recounted from the bins.
  std::int32_t total = 0;
  // Derived by meanstdev from the bins and `total`; valid after its latest call.
  double mean = 0;
  double stdev = 0;
  double first = 0;
  double last = 0;
};

// Sets `mean` (sum of count * value in bin order, over `total`), `stdev` (the population
// deviation: sum of count * (value - mean)^2 in bin order, over `total`, square-rooted), and the
// range: `first` and `last` start at the first bin's value, whatever its count; every later
// non-empty bin moves `last` to its value, and moves `first` to its value while `first` is
// exactly 0.0. A record without bins gets not-a-number for `first` and `last`.
void meanstdev(data& d);

// The normal cumulative distribution at x: (erf((x - m) / (s * sqrt 2)) + 1) * 0.5.
double erfms(double x, double m, double s);
// The normal density at x: exp((x - m)^2 / (s * s * -2)) / (s * sqrt(2 pi)).
double norms(double x, double m, double s);
// The cumulative distribution of the normal truncated at zero: 0 for x <= 0, otherwise
// (erfms(x) - erfms(0)) / (1 - erfms(0)).
double erfms2(double x, double m, double s);
// The density of the normal truncated at zero: 0 for x < 0, otherwise norms(x) / (1 - erfms(0)).
double norms2(double x, double m, double s);

// The absolute net difference of the areas under segment A, from (x1, a1) to (x2, a2), and
// segment B, from (x1, b1) to (x2, b2). Each area is a rectangle on the lower end plus a
// triangle; crossing segments are not split, so their parts offset each other.
double area_inside_points(double x1, double a1, double b1, double x2, double a2, double b2);

// The fit measure: the area between the empirical cumulative distribution of the histogram and
// erfms2 with the histogram's mean and deviation, both sampled at the bin values and joined by
// straight lines, summed over the intervals in ascending order. Recomputes the statistics first,
// so it leaves them in `d`. Fewer than two bins give 0.
double area_between_curves(data& d);

// Builds the histogram of sizes sorted by sortsizes: one bin per run of exactly equal values,
// `total` the number of sizes. The caller keeps the count within 32 bits.
data buildhistogram(const std::vector<double>& sorted);

// Sorts sizes into ascending order. Equal values keep their bin whatever their sign of zero;
// -0 comes before +0, and not-a-number values, which equal nothing, sit below every number
// when negative and above it when positive, so that the order is total and repeatable.
void sortsizes(std::vector<double>& sizes);

// Trims the ends of the histogram in place while the fit measure does not grow. Each pass tries
// the highest non-empty bin and then the lowest, on the histogram as the first trial left it; a
// trim is undone only when the measure becomes strictly greater than the best so far. Passes go
// on while one of the two trims stands and more than three bins are non-empty. Returns a copy of
// the final histogram; its statistics, like those left in `d`, are those of that histogram.
data optimize(data& d);

// Writes one size-report line per bin, trimmed bins included: the value, its
// relative frequency (count / `total`), norms2 at the value, the running sum of the relative
// frequencies, erfms2 at the value, and the absolute difference of the last two. The statistics
// are recomputed on the copy first.
void printvp(textout& out, data d);

}  // namespace sizefit
