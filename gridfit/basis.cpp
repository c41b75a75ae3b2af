#include "basis.h"

#include <algorithm>
#include <cmath>

namespace gridfit {

namespace {

constexpr std::size_t neighbours = 6;     // the nearest neighbours of each centre taken
constexpr std::size_t maxsamples = 4096;  // centres whose neighbours are taken, spread evenly
constexpr std::size_t maxcandidates = 512;
// A step shared by at least this share of the most shared step's centres is a lattice step.
constexpr double sharedshare = 0.5;
// Steps whose directions differ by less than asin of this are parallel.
constexpr double parallelsine = 0.3;
// Far wider than the rounding of a squared distance or of a length, a few units in 1e16.
constexpr double squaremargin = 1e-9;
// The share of the reach by which a kept result's steps must lie inside it, and the others
// outside, for a later candidate to take the result: far above the rounding of the distances.
constexpr double keptmargin = 1e-6;

double cross(point a, point b) {
  return a.row * b.column - a.column * b.row;
}
double dot(point a, point b) {
  return a.row * b.row + a.column * b.column;
}

// d or -d, whichever points down (or right along a row).
point folded(point d) {
  return d.row > 0 || (d.row == 0 && d.column > 0) ? d : point{-d.row, -d.column};
}

bool parallel(point a, point b) {
  return std::fabs(cross(a, b)) <= parallelsine * length(a) * length(b);
}

// The steps from sampled centres to their nearest neighbours, folded; with `across`, only the
// steps not parallel to it, `keep` of them a centre.
std::vector<point> neighboursteps(const std::vector<point>& points, const centrehash& hash,
                                  std::size_t keep, const point* across) {
  std::vector<point> steps;
  const std::size_t stride = std::max<std::size_t>(1, points.size() / maxsamples);
  std::vector<std::pair<double, point>> nearest;
  for (std::size_t k = 0; k < points.size(); k += stride) {
    const point p = points[k];
    nearest.clear();
    for (int ring = 0; ring <= searchrings; ++ring) {
      hash.ring(p, ring, [&](std::size_t slot) {
        const point d{hash.at(slot).row - p.row, hash.at(slot).column - p.column};
        const double l = length(d);
        if (l == 0 || (across != nullptr && parallel(d, *across))) return;
        if (nearest.size() == keep && l >= nearest.back().first) return;
        if (nearest.size() == keep) nearest.pop_back();
        nearest.insert(std::upper_bound(
                           nearest.begin(), nearest.end(), l,
                           [](double v, const std::pair<double, point>& e) { return v < e.first; }),
                       {l, d});
      });
      // Centres beyond ring k lie at least k cells away.
      if (nearest.size() == keep && nearest.back().first <= ring * hash.cellsize()) break;
    }
    for (const auto& e : nearest) steps.push_back(folded(e.second));
  }
  return steps;
}

// The shortest step shared by many centres, among those not parallel to `other` when given;
// support 0 when there is none.
sharedstep shortestshared(const std::vector<point>& steps, const point* other) {
  std::vector<sharedstep> shared;
  const std::size_t stride = std::max<std::size_t>(1, steps.size() / maxcandidates);
  std::size_t most = 0;
  stepgatherer gathering(steps);
  for (std::size_t k = 0; k < steps.size(); k += stride) {
    const point c = steps[k];
    if (other != nullptr && parallel(c, *other)) continue;
    const sharedstep s = gathering(c);
    most = std::max(most, s.support);
    shared.push_back(s);
  }
  sharedstep best;
  for (const sharedstep& s : shared) {
    if (static_cast<double>(s.support) < sharedshare * static_cast<double>(most)) continue;
    if (best.support == 0 || length(s.step) < length(best.step)) best = s;
  }
  if (best.support > 0) best = gathering(best.step);  // settled on its own cluster
  return best;
}

// Lagrange-Gauss reduction: a and b become the shortest basis of the lattice they span.
void reduce(point& a, point& b) {
  for (int round = 0; round < 64; ++round) {
    if (dot(b, b) < dot(a, a)) std::swap(a, b);
    const double m = std::round(dot(a, b) / dot(a, a));
    if (m == 0) return;
    b = {b.row - m * a.row, b.column - m * a.column};
  }
}

}  // namespace

namespace {

// gather's test of a step: within the reach of the candidate.
struct samestep {
  explicit samestep(point candidate)
      : c(candidate),
        reach(sametolerance * length(candidate)),
        inside(reach * reach * (1 - squaremargin)),
        outside(reach * reach * (1 + squaremargin)) {}
  // The squared distance decides every step but those within a hair of the reach, where its
  // rounding could differ from the length's: those are measured by the length itself.
  bool takes(point v) const {
    const double dr = v.row - c.row, dc = v.column - c.column;
    if (std::fabs(dr) > reach || std::fabs(dc) > reach) return false;
    const double squared = dr * dr + dc * dc;
    return !(squared > outside || (squared >= inside && length({dr, dc}) > reach));
  }
  point c;
  double reach, inside, outside;
};

}  // namespace

sharedstep gather(const std::vector<point>& steps, point c) {
  const samestep same(c);
  sharedstep s;
  point sum;
  for (const point& v : steps) {
    if (!same.takes(v)) continue;
    sum.row += v.row;
    sum.column += v.column;
    ++s.support;
  }
  if (s.support > 0) {
    s.step = {sum.row / static_cast<double>(s.support),
              sum.column / static_cast<double>(s.support)};
  }
  return s;
}

stepgatherer::stepgatherer(const std::vector<point>& steps) : steps_(steps) {
  finite_ = std::all_of(steps.begin(), steps.end(),
                        [](point v) { return std::isfinite(v.row) && std::isfinite(v.column); });
}

sharedstep stepgatherer::operator()(point c) {
  if (!finite_ || !std::isfinite(c.row) || !std::isfinite(c.column)) return gather(steps_, c);
  const samestep same(c);
  // Every step the kept centre gathered lies within farthest + t of c, every other beyond
  // nearestout - t: with the margins, c gathers the same steps, in the same order.
  for (const gathered& g : known_) {
    const double t = length({c.row - g.centre.row, c.column - g.centre.column});
    if (g.farthest + t < same.reach * (1 - keptmargin) &&
        g.nearestout * (1 - keptmargin) - t * (1 + keptmargin) > same.reach * (1 + keptmargin)) {
      return g.result;
    }
  }
  gathered g;
  g.centre = c;
  g.result = gather(steps_, c);
  double farthest = 0, nearestout = HUGE_VAL;  // squared
  for (const point& v : steps_) {
    const double dr = v.row - c.row, dc = v.column - c.column;
    const double squared = dr * dr + dc * dc;
    if (same.takes(v)) {
      farthest = std::max(farthest, squared);
    } else {
      nearestout = std::min(nearestout, squared);
    }
  }
  g.farthest = std::sqrt(farthest);
  g.nearestout = std::sqrt(nearestout);
  known_.push_back(g);
  return g.result;
}

bool reducedbasis(const std::vector<point>& points, const centrehash& hash, point& rowstep,
                  point& columnstep) {
  const std::vector<point> steps = neighboursteps(points, hash, neighbours, nullptr);
  if (steps.empty()) return false;
  const sharedstep first = shortestshared(steps, nullptr);
  if (first.support == 0) return false;
  // Along a row of a much longer period, every nearest neighbour may lie on the row itself.
  const std::vector<point> crossing = neighboursteps(points, hash, 2, &first.step);
  const sharedstep second = shortestshared(crossing, &first.step);
  if (second.support == 0) return false;
  point a = first.step, b = second.step;
  reduce(a, b);
  // The step closer to the image's columns is the rowstep.
  const bool adown = std::fabs(a.row) * length(b) >= std::fabs(b.row) * length(a);
  rowstep = adown ? a : b;
  columnstep = adown ? b : a;
  if (rowstep.row < 0) rowstep = {-rowstep.row, -rowstep.column};
  if (columnstep.column < 0) columnstep = {-columnstep.row, -columnstep.column};
  return true;
}

}  // namespace gridfit
