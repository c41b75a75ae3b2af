#include "gridscore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "linecompare.h"
#include "point.h"

namespace gridscore {

namespace {

// The ends between which a true line of a block is compared: the block's spots along it, from
// half a spacing before the first true line of the other family it meets to half a spacing
// after the last, taken where they meet it, so that a turned block far from the image's middle
// is measured over its own spots. With one such line, the spacing is that of the block's lines
// of the line's own family; with none, or without a spacing, the image's ends.
struct ends {
  double first, last;
};

// The first and last places of a block's lines of `family` along `along` (their positions when
// `along` is null), and their spacing (0 for fewer than two lines).
struct positions {
  double low = HUGE_VAL, high = -HUGE_VAL, spacing = 0;
  std::size_t count = 0;
};
positions blocklines(const std::vector<gridline>& truth, linefamily family, std::int32_t block,
                     const gridline* along) {
  positions p;
  for (const gridline& t : truth) {
    if (t.block != block || t.family != family) continue;
    const std::optional<double> place = along ? meeting(*along, t) : t.position;
    if (!place) continue;
    p.low = std::min(p.low, *place);
    p.high = std::max(p.high, *place);
    ++p.count;
  }
  if (p.count > 1) p.spacing = (p.high - p.low) / static_cast<double>(p.count - 1);
  return p;
}

ends blockends(const std::vector<gridline>& truth, const gridline& line, double rows,
               double columns) {
  const bool h = line.family == linefamily::horizontal;
  ends e{0, (h ? columns : rows) - 1};
  if (line.block < 0) return e;
  const positions other =
      blocklines(truth, h ? linefamily::vertical : linefamily::horizontal, line.block, &line);
  const double spacing = other.count > 1 ? other.spacing
                         : other.count == 1
                             ? blocklines(truth, line.family, line.block, nullptr).spacing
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

// The middle of a block's lines: the mean of the points where its h lines meet its v lines;
// nothing without lines of both families that meet.
std::optional<point> blockmiddle(const std::vector<gridline>& lines, std::int32_t block) {
  point sum{0, 0};
  double count = 0;
  for (const gridline& h : lines) {
    if (h.block != block || h.family != linefamily::horizontal) continue;
    for (const gridline& v : lines) {
      if (v.block != block || v.family != linefamily::vertical) continue;
      const std::optional<double> column = meeting(h, v);
      if (!column || !std::isfinite(*column)) continue;
      sum.row += crossing(h, *column);
      sum.column += *column;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return point{sum.row / count, sum.column / count};
}

// The true block of each found block: the one whose middle lies nearest the found block's. A
// found block without a middle takes the true block that holds the nearest true line, in the
// block's own span, of most of its lines (ties to the lower number); by lines alone, the rows of
// blocks side by side, shifted by a fraction of a pixel, would vote for either block. A found
// grid may number its blocks otherwise than the truth, as when the image shows only part of
// the layout.
std::map<std::int32_t, std::int32_t> blockmap(const std::vector<gridline>& truth,
                                              const std::vector<gridline>& found,
                                              const std::vector<ends>& span, double capture) {
  std::map<std::int32_t, std::map<std::int32_t, std::size_t>> votes;
  std::map<std::int32_t, std::optional<point>> truemiddles, foundmiddles;
  for (const gridline& t : truth) {
    if (t.block >= 0 && !truemiddles.count(t.block))
      truemiddles[t.block] = blockmiddle(truth, t.block);
  }
  for (const gridline& f : found) {
    if (f.block < 0) continue;
    if (!foundmiddles.count(f.block)) foundmiddles[f.block] = blockmiddle(found, f.block);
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
  for (const auto& [own, middle] : foundmiddles) {
    double nearest = HUGE_VAL;
    for (const auto& [block, truemiddle] : truemiddles) {
      if (!middle || !truemiddle) continue;
      const double d =
          std::hypot(middle->row - truemiddle->row, middle->column - truemiddle->column);
      if (d < nearest) {
        nearest = d;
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
    span.push_back(t.block < 0 ? withinimage(t, blockends(truth, t, rows, columns), rows, columns)
                               : blockends(truth, t, rows, columns));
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
