// The truth of spotgen: the lattice's values and every gap line between two spot rows or two
// spot columns that show a spot, then the clutter.

#include <algorithm>
#include <cmath>

#include "blocks.h"
#include "clutter.h"
#include "geometry.h"
#include "gridfile.h"
#include "spotgen.h"
#include "spots.h"

namespace spotgen {

namespace {

// The spot rows (i from ilo) and columns (j from jlo) that hold a spot that is there, its centre
// on the image's pixels (each pixel the square of side 1 about its centre), so at least half of
// the spot is seen.
struct heldlines {
  std::int64_t ilo = 0, jlo = 0;
  std::vector<bool> rows, cols;
};

bool onimage(const params& p, point c) {
  return c.row >= -0.5 && c.row <= p.height - 0.5 && c.column >= -0.5 && c.column <= p.width - 0.5;
}

heldlines findheld(const params& p, const turn& t) {
  const double top = -0.5, bottom = p.height - 0.5, left = -0.5, right = p.width - 0.5;
  const span rows = unturnedspan(t, top, bottom, left, right, true);
  const span cols = unturnedspan(t, top, bottom, left, right, false);
  // A warped lattice brings spots in from beyond the unturned corners.
  const double slack = warped(p) ? warpreach(p, std::hypot(p.width, p.height) * 2) : 0;
  heldlines h;
  h.ilo = firstindex(rows.least - slack, p.rowoffset, p.rowperiod, p.cover != 0);
  const std::int64_t ihi = lastindex(rows.greatest + slack, p.rowoffset, p.rowperiod);
  h.jlo = firstindex(cols.least - slack, p.coloffset, p.colperiod, p.cover != 0);
  const std::int64_t jhi = lastindex(cols.greatest + slack, p.coloffset, p.colperiod);
  h.rows.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, ihi - h.ilo + 1)), false);
  h.cols.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, jhi - h.jlo + 1)), false);
  const std::uint64_t missingkey = splitmix(p.seed, missingstream);
  for (std::int64_t i = h.ilo; i <= ihi; ++i) {
    for (std::int64_t j = h.jlo; j <= jhi; ++j) {
      const point c = centreof(p, t, i, j);
      if (!onimage(p, c) || !spotpresent(p, missingkey, i, j, c)) continue;
      h.rows[static_cast<std::size_t>(i - h.ilo)] = true;
      h.cols[static_cast<std::size_t>(j - h.jlo)] = true;
    }
  }
  return h;
}

// The straight gap lines of a lattice neither warped nor turned beyond 45 degrees, each
// family in increasing position.
void straightlines(const params& p, const turn& t, const heldlines& h,
                   std::vector<gridline>& lines) {
  const double tilt = t.turned ? t.s / t.k : 0;  // tan of the rotation
  // Gap i lies midway between spot rows (or columns) i and i + 1; `emit` gets its position.
  auto gaps = [&](const std::vector<bool>& held, std::int64_t first, double offset, double period,
                  double centre, auto emit) {
    for (std::size_t k = 0; k + 1 < held.size(); ++k) {
      if (!held[k] || !held[k + 1]) continue;
      const double di = static_cast<double>(first + static_cast<std::int64_t>(k));
      emit(t.crossing(offset + (di + 0.5) * period, centre));
    }
  };
  // The additions to 0 keep a zero coefficient from being written as -0.
  gaps(h.rows, h.ilo, p.rowoffset, p.rowperiod, t.crow, [&](double position) {
    // row = position + tilt * (column - ccol)
    lines.push_back({linefamily::horizontal, 0.0 - tilt, 1, tilt * t.ccol - position, position});
  });
  gaps(h.cols, h.jlo, p.coloffset, p.colperiod, t.ccol, [&](double position) {
    // column = position - tilt * (row - crow)
    lines.push_back(
        {linefamily::vertical, 1, tilt + 0.0, (0.0 - tilt * t.crow) - position, position});
  });
}

// The least-squares line through points, as a grid line of `family`: for h, row = a + b
// (column - ccol); for v, column = a + b (row - crow). Through a single point the line takes the
// slope `lean` of the unwarped lattice. False without points.
bool fitline(const std::vector<point>& points, linefamily family, const turn& t, double lean,
             gridline& line) {
  if (points.empty()) return false;
  const bool h = family == linefamily::horizontal;
  double su = 0, sv = 0;
  for (const point& q : points) {
    su += h ? q.column - t.ccol : q.row - t.crow;
    sv += h ? q.row : q.column;
  }
  const double n = static_cast<double>(points.size()), mu = su / n, mv = sv / n;
  double suu = 0, suv = 0;
  for (const point& q : points) {
    const double u = (h ? q.column - t.ccol : q.row - t.crow) - mu, v = (h ? q.row : q.column) - mv;
    suu += u * u;
    suv += u * v;
  }
  const double b = suu > 0 ? suv / suu : lean, a = mv - b * mu;
  if (h) {
    line = {family, 0.0 - b, 1, b * t.ccol - a, a};
  } else {
    line = {family, 1, 0.0 - b, b * t.crow - a, a};
  }
  return true;
}

// The gap lines of a warped or steeply turned lattice: each gap the least-squares line through
// the midpoints of its two spot rows' (or columns') neighbouring spots on the image, as a
// straight finder that fits every row would place it. Spot rows of a grid turned by more than
// 45 degrees run closer to the image's columns: their gaps are v lines, and the columns' h.
void fittedlines(const params& p, const turn& t, const heldlines& h, std::vector<gridline>& lines) {
  const linefamily rowgaps = t.steep() ? linefamily::vertical : linefamily::horizontal;
  const linefamily colgaps = t.steep() ? linefamily::horizontal : linefamily::vertical;
  const std::int64_t ihi = h.ilo + static_cast<std::int64_t>(h.rows.size()) - 1;
  const std::int64_t jhi = h.jlo + static_cast<std::int64_t>(h.cols.size()) - 1;
  std::vector<point> mids;
  auto midpoint = [&](std::int64_t i0, std::int64_t j0, std::int64_t i1, std::int64_t j1) {
    const point a = centreof(p, t, i0, j0), b = centreof(p, t, i1, j1);
    const point m{(a.row + b.row) / 2, (a.column + b.column) / 2};
    if (onimage(p, m)) mids.push_back(m);
  };
  gridline line{};
  for (std::size_t k = 0; k + 1 < h.rows.size(); ++k) {
    if (!h.rows[k] || !h.rows[k + 1]) continue;
    const std::int64_t i = h.ilo + static_cast<std::int64_t>(k);
    mids.clear();
    for (std::int64_t j = h.jlo; j <= jhi; ++j) {
      if (inarray(p, i, j)) midpoint(i, j, i + 1, j);
    }
    if (fitline(mids, rowgaps, t, t.steep() ? t.k / t.s : t.s / t.k, line)) lines.push_back(line);
  }
  for (std::size_t k = 0; k + 1 < h.cols.size(); ++k) {
    if (!h.cols[k] || !h.cols[k + 1]) continue;
    const std::int64_t j = h.jlo + static_cast<std::int64_t>(k);
    mids.clear();
    for (std::int64_t i = h.ilo; i <= ihi; ++i) {
      if (inarray(p, i, j)) midpoint(i, j, i, j + 1);
    }
    if (fitline(mids, colgaps, t, t.steep() ? -t.k / t.s : -t.s / t.k, line)) lines.push_back(line);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const gridline& a, const gridline& b) {
    if (a.family != b.family) return a.family == linefamily::horizontal;
    return a.position < b.position;
  });
}

}  // namespace

void writetruth(textout& out, const params& p) {
  auto item = [&](const char* name, double v) {
    out.put(name);
    out.put(' ');
    out.putf(v, 6);
    out.put('\n');
  };
  item("rowperiod", p.rowperiod);
  item("colperiod", p.colperiod);
  item("rowoffset", p.rowoffset);
  item("coloffset", p.coloffset);
  item("rotation", p.rotation);

  if (inblocks(p)) {
    writeblocktruth(out, p);
    writeclutter(out, makeclutter(p), p);
    return;
  }
  const params first = firstlattice(p);
  const turn t(first);
  const heldlines held = findheld(first, t);
  std::vector<gridline> lines;
  if (warped(first) || t.steep() || std::fabs(first.rotation) > quarterturn) {
    fittedlines(first, t, held, lines);
  } else {
    straightlines(first, t, held, lines);
  }
  for (const gridline& line : lines) writegridline(out, line);
  writeclutter(out, makeclutter(p), p);
}

}  // namespace spotgen

namespace spotgen {

void writeintensities(textout& out, const params& p) {
  const params first = firstlattice(p);
  const turn t(first);
  const heldlines held = findheld(first, t);
  const spotdrawer drawer(first);
  std::vector<double> row(static_cast<std::size_t>(p.width), 0.0);
  std::vector<truespot> spots;
  const std::int64_t ihi = held.ilo + static_cast<std::int64_t>(held.rows.size());
  const std::int64_t jhi = held.jlo + static_cast<std::int64_t>(held.cols.size());
  for (std::int64_t i = held.ilo; i < ihi; ++i) {
    for (std::int64_t j = held.jlo; j < jhi; ++j) {
      truespot s;
      if (onimage(first, centreof(first, t, i, j)) && drawer.truth(i, j, s, row)) {
        spots.push_back(s);
      }
    }
  }
  writespottruth(out, spots);
}

}  // namespace spotgen
