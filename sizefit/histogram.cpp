#include "histogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "sizereport.h"
#include "textout.h"

namespace sizefit {

void meanstdev(data& d) {
  const double t = static_cast<double>(d.total);
  double sum = 0;
  for (const bin& b : d.bins) sum += static_cast<double>(b.count) * b.value;
  d.mean = sum / t;
  double squares = 0;
  for (const bin& b : d.bins) {
    const double dev = b.value - d.mean;
    squares += static_cast<double>(b.count) * (dev * dev);
  }
  d.stdev = std::sqrt(squares / t);
  if (d.bins.empty()) {
    d.first = d.last = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  d.first = d.last = d.bins[0].value;
  for (std::size_t i = 1; i < d.bins.size(); ++i) {
    if (d.bins[i].count == 0) continue;
    if (d.first == 0.0) d.first = d.bins[i].value;
    d.last = d.bins[i].value;
  }
}

double erfms(double x, double m, double s) {
  return (std::erf((x - m) / (s * 1.4142135623730951)) + 1) * 0.5;
}

double norms(double x, double m, double s) {
  const double dev = x - m;
  return std::exp(dev * dev / (s * s * -2.0)) / (s * 2.5066282746310002);
}

double erfms2(double x, double m, double s) {
  if (x <= 0) return 0;
  const double below = erfms(0, m, s);
  return (erfms(x, m, s) - below) / (1 - below);
}

double norms2(double x, double m, double s) {
  if (x < 0) return 0;
  return norms(x, m, s) / (1 - erfms(0, m, s));
}

double area_inside_points(double x1, double a1, double b1, double x2, double a2, double b2) {
  const double w = x2 - x1;
  const double h = w * 0.5;
  const double lowa = a1 < a2 ? a1 : a2, higha = a1 < a2 ? a2 : a1;
  const double lowb = b1 < b2 ? b1 : b2, highb = b1 < b2 ? b2 : b1;
  return std::fabs((((higha - lowa) * h + lowa * w) - (highb - lowb) * h) - w * lowb);
}

namespace {

// erfms2 for one mean and deviation, with the parts that do not depend on x worked out once:
// the same operations on the same values as erfms2, so the same bits.
class truncatedcdf {
 public:
  truncatedcdf(double m, double s)
      : m_(m), scale_(s * 1.4142135623730951), below_(erfms(0, m, s)), above_(1 - below_) {}
  double operator()(double x) const {
    if (x <= 0) return 0;
    return ((std::erf((x - m_) / scale_) + 1) * 0.5 - below_) / above_;
  }

 private:
  double m_, scale_, below_, above_;
};

}  // namespace

double area_between_curves(data& d) {
  meanstdev(d);
  if (d.bins.size() < 2) return 0;
  const double t = static_cast<double>(d.total);
  const truncatedcdf model(d.mean, d.stdev);
  double x = d.bins[0].value;
  double empirical = static_cast<double>(d.bins[0].count) / t;
  double modelled = model(x);
  double sum = 0;
  for (std::size_t i = 1; i < d.bins.size(); ++i) {
    const double nx = d.bins[i].value;
    const double nempirical = static_cast<double>(d.bins[i].count) / t + empirical;
    const double nmodelled = model(nx);
    sum += area_inside_points(x, empirical, modelled, nx, nempirical, nmodelled);
    x = nx, empirical = nempirical, modelled = nmodelled;
  }
  return sum;
}

namespace {

// The bits of v mapped so that unsigned order is the IEEE total order: -NaN < -inf < ... < -0 <
// +0 < ... < +inf < +NaN.
std::uint64_t orderkey(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}

double fromkey(std::uint64_t k) {
  const std::uint64_t u = (k >> 63) != 0 ? k & ~(std::uint64_t{1} << 63) : ~k;
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Least significant digit first radix sort of the keys, 11 bits a pass, so that the counters of
// a pass stay in the first-level cache; a pass whose digit is the same for every key is skipped.
// Leaves the sorted keys in `keys`.
void radixsort(std::vector<std::uint64_t>& keys) {
  constexpr std::size_t bits = 11, digits = (64 + bits - 1) / bits;
  constexpr std::size_t buckets = std::size_t{1} << bits;
  std::vector<std::size_t> counts(digits * buckets, 0);
  for (std::uint64_t k : keys) {
    for (std::size_t d = 0; d < digits; ++d) {
      ++counts[d * buckets + ((k >> (d * bits)) & (buckets - 1))];
    }
  }
  std::vector<std::uint64_t> spare(keys.size());
  for (std::size_t d = 0; d < digits; ++d) {
    std::size_t* count = &counts[d * buckets];
    const std::uint64_t some = (keys[0] >> (d * bits)) & (buckets - 1);
    if (count[some] == keys.size()) continue;
    std::size_t start = 0;
    for (std::size_t b = 0; b < buckets; ++b) start += std::exchange(count[b], start);
    for (std::uint64_t k : keys) spare[count[(k >> (d * bits)) & (buckets - 1)]++] = k;
    keys.swap(spare);
  }
}

}  // namespace

void sortsizes(std::vector<double>& sizes) {
  // Below this many sizes the passes of the radix sort cost more than they save.
  constexpr std::size_t radixfrom = std::size_t{1} << 12;
  if (sizes.size() < radixfrom) {
    std::sort(sizes.begin(), sizes.end(),
              [](double a, double b) { return orderkey(a) < orderkey(b); });
    return;
  }
  std::vector<std::uint64_t> keys(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) keys[i] = orderkey(sizes[i]);
  std::vector<double>().swap(sizes);  // the sort needs room for a second copy of the keys
  radixsort(keys);
  sizes.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) sizes[i] = fromkey(keys[i]);
}

data buildhistogram(const std::vector<double>& sorted) {
  data d;
  std::size_t i = 0;
  while (i < sorted.size()) {
    std::size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    d.bins.push_back({sorted[i], static_cast<std::int32_t>(j - i)});
    i = j;
  }
  d.total = static_cast<std::int32_t>(sorted.size());
  return d;
}

// One pass of trimming is followed by another as long as a trim stood, so a loop stands for
// the chain of passes. The measure of the histogram a pass leaves is the last measure that
// stood, so it is carried into the next pass instead of being worked out again.
data optimize(data& d) {
  std::size_t nonempty = 0;
  for (const bin& b : d.bins) nonempty += b.count != 0 ? 1 : 0;
  if (nonempty > 3) {
    std::size_t low = 0, high = d.bins.size() - 1;
    while (d.bins[low].count == 0) ++low;
    while (d.bins[high].count == 0) --high;
    double best = area_between_curves(d);
    // Empties bin i, and puts its count back when the measure grows past the best so far.
    auto trial = [&](std::size_t i) {
      const std::int32_t c = d.bins[i].count;
      d.bins[i].count = 0, d.total -= c;
      const double measure = area_between_curves(d);
      if (measure > best) {
        d.bins[i].count = c, d.total += c;
        return false;
      }
      best = measure, --nonempty;
      return true;
    };
    bool trimmed = true;
    while (trimmed && nonempty > 3) {
      const bool upper = trial(high);
      while (d.bins[high].count == 0) --high;
      const bool lower = trial(low);
      while (d.bins[low].count == 0) ++low;
      trimmed = upper || lower;
    }
  }
  meanstdev(d);
  return d;
}

void printvp(textout& out, data d) {
  meanstdev(d);
  const double t = static_cast<double>(d.total);
  double running = 0;
  for (const bin& b : d.bins) {
    const double share = static_cast<double>(b.count) / t;
    const double density = norms2(b.value, d.mean, d.stdev);
    const double cumulative = erfms2(b.value, d.mean, d.stdev);
    running += share;
    writesizebin(out,
                 {b.value, share, density, running, cumulative, std::fabs(running - cumulative)});
  }
}

}  // namespace sizefit
