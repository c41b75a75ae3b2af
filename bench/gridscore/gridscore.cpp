#include "gridscore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "linecompare.h"

namespace gridscore {

namespace {

// The ends between which lines of `family` in block `block` are compared: the spots of the
// block, from half a spacing before its first true line of the other family to half a spacing
// after its last. With one such line, the spacing is that of the block's lines of `family`;
// with none, or without a spacing, the image's ends.
struct ends {
  double first, last;
};

// The first and last positions of a block's lines of one family, and their spacing (0 for
// fewer than two lines).
struct positions {
  double low = HUGE_VAL, high = -HUGE_VAL, spacing = 0;
  std::size_t count = 0;
};
positions blocklines(const std::vector<gridline>& truth, linefamily family, std::int32_t block) {
  positions p;
  for (const gridline& t : truth) {
    if (t.block != block || t.family != family) continue;
    p.low = std::min(p.low, t.position);
    p.high = std::max(p.high, t.position);
    ++p.count;
  }
  if (p.count > 1) p.spacing = (p.high - p.low) / static_cast<double>(p.count - 1);
  return p;
}

ends blockends(const std::vector<gridline>& truth, linefamily family, std::int32_t block,
               double rows, double columns) {
  const bool h = family == linefamily::horizontal;
  ends e{0, (h ? columns : rows) - 1};
  if (block < 0) return e;
  const positions other =
      blocklines(truth, h ? linefamily::vertical : linefamily::horizontal, block);
  const double spacing = other.count > 1    ? other.spacing
                         : other.count == 1 ? blocklines(truth, family, block).spacing
                                            : 0;
  if (spacing == 0) return e;
  return {other.low - spacing / 2, other.high + spacing / 2};
}

// The part of `e` along which the whole-scan true line `t` lies within the image. A truth line
// is drawn through its gap's midpoints on the image and says nothing beyond them: measured at an
// image end where it has left the image (a border gap of a turned or bowed lattice), only the
// slope of its stretch within would count, magnified. The whole of `e` when it is never within.
ends withinimage(const gridline& t, ends e, double rows, double columns) {
  const double across = (t.family == linefamily::horizontal ? rows : columns) - 1;
  const double a = crossing(t, e.first), b = crossing(t, e.last);
  if (!(a != b) || !std::isfinite(a) || !std::isfinite(b)) return e;
  const double slope = (b - a) / (e.last - e.first);
  const double u0 = e.first - a / slope, u1 = e.first + (across - a) / slope;
  const ends inside{std::max(e.first, std::min(u0, u1)), std::min(e.last, std::max(u0, u1))};
  return inside.first <= inside.last ? inside : e;
}

// The true block of each found block: the one that holds the nearest true line, in the block's
// own span, of most of its lines (ties to the lower number). A found grid may number its
// blocks otherwise than the truth, as when the image shows only part of the layout.
std::map<std::int32_t, std::int32_t> blockmap(const std::vector<gridline>& truth,
                                              const std::vector<gridline>& found,
                                              const std::vector<ends>& span, double capture) {
  std::map<std::int32_t, std::map<std::int32_t, std::size_t>> votes;
  for (const gridline& f : found) {
    if (f.block < 0) continue;
    double error = HUGE_VAL;
    std::int32_t block = -1;
    for (std::size_t t = 0; t < truth.size(); ++t) {
      if (truth[t].family != f.family || truth[t].block < 0) continue;
      const double e = gapbetween(f, truth[t], span[t].first, span[t].last);
      if (e < error) {
        error = e;
        block = truth[t].block;
      }
    }
    if (block >= 0 && error <= capture) ++votes[f.block][block];
  }
  std::map<std::int32_t, std::int32_t> map;
  for (const auto& [own, tally] : votes) {
    std::size_t most = 0;
    for (const auto& [block, count] : tally) {
      if (count > most) {
        most = count;
        map[own] = block;
      }
    }
  }
  return map;
}

}  // namespace

score scoregrid(const std::vector<gridline>& truth, const std::vector<gridline>& found, double rows,
                double columns, double capture) {
  score s;
  s.expected = truth.size();
  s.found = found.size();
  constexpr double none = std::numeric_limits<double>::infinity();
  std::vector<std::size_t> takers(truth.size(), 0);
  std::vector<double> best(truth.size(), none), offset(truth.size(), 0);
  std::vector<ends> span;
  for (const gridline& t : truth)
    span.push_back(t.block < 0 ? withinimage(t, blockends(truth, t.family, t.block, rows, columns),
                                             rows, columns)
                               : blockends(truth, t.family, t.block, rows, columns));
  const std::map<std::int32_t, std::int32_t> blocks = blockmap(truth, found, span, capture);
  for (const gridline& line : found) {
    std::size_t nearest = truth.size();
    double error = none;
    const auto mapped = blocks.find(line.block);
    const std::int32_t block = line.block < 0 ? -1 : mapped == blocks.end() ? -2 : mapped->second;
    // A line is compared along the axis of each true line, whatever its letter: a lattice turned
    // by 45 degrees is scored whichever of its two families a finder calls h. Lines that cross
    // are far apart at one end or both.
    gridline f = line;
    for (std::size_t t = 0; t < truth.size(); ++t) {
      if (truth[t].block != block) continue;
      f.family = truth[t].family;
      const double e = gapbetween(f, truth[t], span[t].first, span[t].last);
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
