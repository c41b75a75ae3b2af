#include "gridscore.h"

#include <cmath>
#include <limits>

namespace gridscore {

namespace {

// Where the line crosses `at`: the row at column `at` of an h line, the column at row `at` of a
// v line.
double crossing(const gridline& line, double at) {
  return line.family == linefamily::horizontal ? -(line.x * at + line.r) / line.y
                                               : -(line.y * at + line.r) / line.x;
}

double errorbetween(const gridline& a, const gridline& b, double first, double last) {
  return std::max(std::fabs(crossing(a, first) - crossing(b, first)),
                  std::fabs(crossing(a, last) - crossing(b, last)));
}

// The ends between which lines of `family` in block `block` are compared: the spots of the
// block, from half a spacing before its first true line of the other family to half a spacing
// after its last; the image's ends when the block has fewer than two such lines.
struct ends {
  double first, last;
};
ends blockends(const std::vector<gridline>& truth, linefamily family, std::int32_t block,
               double rows, double columns) {
  const bool h = family == linefamily::horizontal;
  ends e{0, (h ? columns : rows) - 1};
  if (block < 0) return e;
  double low = HUGE_VAL, high = -HUGE_VAL;
  std::size_t count = 0;
  for (const gridline& t : truth) {
    if (t.block != block || t.family == family) continue;
    low = std::min(low, t.position);
    high = std::max(high, t.position);
    ++count;
  }
  if (count < 2) return e;
  const double half = (high - low) / static_cast<double>(count - 1) / 2;
  return {low - half, high + half};
}

}  // namespace

double lineerror(const gridline& a, const gridline& b, double rows, double columns) {
  return errorbetween(a, b, 0, (a.family == linefamily::horizontal ? columns : rows) - 1);
}

score scoregrid(const std::vector<gridline>& truth, const std::vector<gridline>& found, double rows,
                double columns, double capture) {
  score s;
  s.expected = truth.size();
  s.found = found.size();
  constexpr double none = std::numeric_limits<double>::infinity();
  std::vector<std::size_t> takers(truth.size(), 0);
  std::vector<double> best(truth.size(), none), offset(truth.size(), 0);
  std::vector<ends> span;
  for (const gridline& t : truth) span.push_back(blockends(truth, t.family, t.block, rows, columns));
  for (const gridline& line : found) {
    std::size_t nearest = truth.size();
    double error = none;
    // A line is compared along the axis of each true line, whatever its letter: a lattice turned
    // by 45 degrees is scored whichever of its two families a finder calls h. Lines that cross
    // are far apart at one end or both.
    gridline f = line;
    for (std::size_t t = 0; t < truth.size(); ++t) {
      if (truth[t].block != line.block) continue;
      f.family = truth[t].family;
      const double e = errorbetween(f, truth[t], span[t].first, span[t].last);
      if (e < error) {
        error = e;
        nearest = t;
      }
    }
    if (nearest == truth.size() || !(error <= capture)) {
      ++s.extra;
      continue;
    }
    if (takers[nearest]++ > 0) ++s.extra;
    if (error < best[nearest]) {
      best[nearest] = error;
      f.family = truth[nearest].family;
      const double middle = (f.family == linefamily::horizontal ? columns : rows) / 2 - 0.5;
      offset[nearest] = crossing(f, middle) - crossing(truth[nearest], middle);
    }
  }
  double sum = 0, offsets[2] = {0, 0};
  std::size_t counts[2] = {0, 0};
  for (std::size_t t = 0; t < truth.size(); ++t) {
    if (takers[t] == 0) {
      ++s.missing;
      continue;
    }
    s.matchedonce += takers[t] == 1;
    ++s.matched;
    s.worst = std::max(s.worst, best[t]);
    sum += best[t];
    const std::size_t family = truth[t].family == linefamily::horizontal ? 0 : 1;
    offsets[family] += offset[t];
    ++counts[family];
  }
  s.mean = s.matched > 0 ? sum / static_cast<double>(s.matched) : 0;
  for (std::size_t family = 0; family < 2; ++family) {
    if (counts[family] == 0) continue;
    const double b = offsets[family] / static_cast<double>(counts[family]);
    if (std::fabs(b) > std::fabs(s.bias)) s.bias = b;
  }
  return s;
}

}  // namespace gridscore
