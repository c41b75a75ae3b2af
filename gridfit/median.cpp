#include "median.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gridfit {

namespace {

// The median of v[0 .. size), which are left reordered.
double select(double* v, std::size_t size) {
  double* const middle = v + size / 2;
  std::nth_element(v, middle, v + size);
  double m = *middle;
  if (size % 2 == 0) m = (m + *std::max_element(v, middle)) / 2;
  return m;
}

// Below this many values the buckets cost more than they save.
constexpr std::size_t bucketedmedian = 4096;
constexpr int bucketbits = 16;

// The top bits of a value that is 0 or more: these order as the values do.
std::size_t bucketof(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<std::size_t>(bits >> (64 - bucketbits));
}

// The median of many values of 0 or more: the values of the middle are the same whether they are
// selected among all values or only among those of their bucket, so the median is the same.
double bucketmedian(std::vector<double>& v, std::vector<double>& bucket) {
  std::vector<std::uint32_t> counts(std::size_t{1} << bucketbits, 0);
  for (const double value : v) ++counts[bucketof(value)];
  const std::size_t half = v.size() / 2;
  std::size_t middle = 0, below = 0;  // the bucket of value `half` in order, the values below it
  while (below + counts[middle] <= half) below += counts[middle++];
  // Sized beforehand, with one cell more where the values of other buckets are written and
  // not kept: the pass then has no branch and no call.
  const std::size_t inbucket = counts[middle];
  bucket.resize(inbucket + 1);
  double* const first = bucket.data();
  std::size_t kept = 0;
  double lower = -HUGE_VAL;  // the largest value below the bucket
  for (const double value : v) {
    const std::size_t b = bucketof(value);
    first[kept] = value;
    kept += b == middle;
    lower = b < middle ? std::max(lower, value) : lower;
  }
  const std::size_t rank = half - below;
  std::nth_element(first, first + rank, first + inbucket);
  double m = first[rank];
  if (v.size() % 2 == 0) m = (m + (rank > 0 ? *std::max_element(first, first + rank) : lower)) / 2;
  return m;
}

// Grey values within this span of each other are counted rather than selected among.
constexpr std::int64_t countedspan = 1024;

}  // namespace

double selectmedian(std::vector<double> values) {
  return values.empty() ? 0 : select(values.data(), values.size());
}

double medianinplace(std::vector<double>& v, std::vector<double>& scratch) {
  if (v.empty()) return 0;
  // NaN and -0 would be misplaced by their bits.
  const bool ordered = v.size() >= bucketedmedian && std::all_of(v.begin(), v.end(), [](double x) {
                         return x >= 0 && !std::signbit(x);
                       });
  return ordered ? bucketmedian(v, scratch) : select(v.data(), v.size());
}

double medianinplace(std::vector<double>& v) {
  std::vector<double> scratch;
  return medianinplace(v, scratch);
}

double greymedian(std::vector<std::int32_t>& v, std::vector<std::uint32_t>& counts) {
  if (v.empty()) return 0;
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  const std::int32_t least = *low;
  const std::int64_t span = static_cast<std::int64_t>(*high) - least;
  const std::size_t half = v.size() / 2;
  std::int32_t middle = 0, lower = 0;  // the values of rank half and half - 1 in order
  if (span < countedspan) {
    // Only the levels in use are cleared, in place: this runs once per spot.
    const std::size_t levels = static_cast<std::size_t>(span) + 1;
    if (counts.size() < levels) counts.resize(levels);
    std::fill_n(counts.begin(), levels, 0);
    for (const std::int32_t value : v) ++counts[static_cast<std::size_t>(value - least)];
    std::size_t level = 0, below = 0;  // the values below `level`
    while (below + counts[level] <= half) below += counts[level++];
    middle = least + static_cast<std::int32_t>(level);
    if (half > below) {
      lower = middle;
    } else if (half > 0) {
      do {
        --level;
      } while (counts[level] == 0);
      lower = least + static_cast<std::int32_t>(level);
    }
  } else {
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(half);
    std::nth_element(v.begin(), at, v.end());
    middle = *at;
    if (half > 0) lower = *std::max_element(v.begin(), at);
  }
  double m = middle;
  if (v.size() % 2 == 0) m = (m + lower) / 2;
  return m;
}

}  // namespace gridfit
