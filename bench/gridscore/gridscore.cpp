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

}  // namespace

double lineerror(const gridline& a, const gridline& b, double rows, double columns) {
  const double last = (a.family == linefamily::horizontal ? columns : rows) - 1;
  return std::max(std::fabs(crossing(a, 0) - crossing(b, 0)),
                  std::fabs(crossing(a, last) - crossing(b, last)));
}

score scoregrid(const std::vector<gridline>& truth, const std::vector<gridline>& found, double rows,
                double columns, double capture) {
  score s;
  s.expected = truth.size();
  s.found = found.size();
  constexpr double none = std::numeric_limits<double>::infinity();
  std::vector<std::size_t> takers(truth.size(), 0);
  std::vector<double> best(truth.size(), none);
  for (const gridline& f : found) {
    std::size_t nearest = truth.size();
    double error = none;
    for (std::size_t t = 0; t < truth.size(); ++t) {
      if (truth[t].family != f.family) continue;
      const double e = lineerror(f, truth[t], rows, columns);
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
    best[nearest] = std::min(best[nearest], error);
  }
  double sum = 0;
  for (std::size_t t = 0; t < truth.size(); ++t) {
    if (takers[t] == 0) {
      ++s.missing;
      continue;
    }
    s.matchedonce += takers[t] == 1;
    ++s.matched;
    s.worst = std::max(s.worst, best[t]);
    sum += best[t];
  }
  s.mean = s.matched > 0 ? sum / static_cast<double>(s.matched) : 0;
  return s;
}

}  // namespace gridscore
