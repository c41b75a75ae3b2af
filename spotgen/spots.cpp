#include "spots.h"

#include <algorithm>
#include <cmath>

namespace spotgen {

namespace {

// Half a pixel's diagonal, rounded up: no point of a pixel lies further from its centre.
constexpr double halfdiagonal = 0.7072;

}  // namespace

params firstlattice(const params& p) {
  params first = p;
  if (p.secondperiod > 0 && p.secondfrom > 0) first.tocol = p.secondfrom;
  return first;
}

params secondlattice(const params& p) {
  params second = p;
  second.rowperiod = second.colperiod = p.secondperiod;
  second.rowoffset = second.coloffset = p.secondperiod / 2;
  second.rotation = p.secondrotation;
  second.rowbow = second.colbow = second.rowdrift = second.coldrift = 0;
  second.spotrows = second.spotcols = 0;
  second.blockspotrows = second.blockspotcols = 0;
  second.seed = splitmix(p.seed, secondstream);
  if (p.secondfrom > 0) second.fromcol = p.secondfrom;
  return second;
}

spotdrawer::spotdrawer(const params& p)
    : p_(p),
      t_(p),
      missingkey_(splitmix(p.seed, missingstream)),
      peakkey_(splitmix(p.seed, peakstream)),
      sizekey_(splitmix(p.seed, sizestream)),
      gauss_(p.spotshape == shape::gauss),
      elliptic_(p.aspect != 1),
      sized_(p.sizespread > 0),
      covering_(p.coverage > 0 && !gauss_) {
  // The largest spot reaches this far; with aspect 1 and no size spread it is the reach of
  // every spot. A spot that covers part of a pixel reaches it up to half a diagonal further.
  maxreach_ = (gauss_ ? 2 * p.radius : p.radius) * (1 + p.sizespread) * std::max(1.0, p.aspect);
  if (covering_) maxreach_ += halfdiagonal;
  findreach_ = maxreach_;
  if (warped(p)) {
    // Spots whose unturned place lies within the image's circle, widened by the periods.
    const double extent = std::hypot(p.width + p.colperiod, p.height + p.rowperiod) +
                          std::fabs(p.rowoffset) + std::fabs(p.coloffset);
    findreach_ += warpreach(p, extent);
  }
  if (inblocks(p)) blocks_.emplace(p, maxreach_);
}

void spotdrawer::draw(std::int32_t r, std::vector<double>& sums) const {
  if (blocks_) {
    for (const std::uint32_t k : blocks_->near(r)) {
      const blockspots::spot& s = blocks_->at(k);
      addspot(s.index, s.centre, r - s.centre.row, sums);
    }
  } else if (t_.steep()) {
    alongrows(r, sums);
  } else {
    alongcolumns(r, sums);
  }
}

// The spot columns that can reach row r: those whose unturned centre column lies within the
// unturned corners of the band of pixels within the reach of the row, and one more on either
// side; in each, the spot rows whose turned centre row lies within the reach, found by undoing
// the turn.
void spotdrawer::alongcolumns(std::int32_t r, std::vector<double>& sums) const {
  const double reach = findreach_;
  const span cols = unturnedspan(t_, r - reach, r + reach, -reach, p_.width - 1 + reach, false);
  const std::int64_t jlo = firstindex(cols.least, p_.coloffset, p_.colperiod, p_.cover != 0);
  const std::int64_t jhi = lastindex(cols.greatest, p_.coloffset, p_.colperiod);
  for (std::int64_t j = jlo; j <= jhi; ++j) {
    const double ucol = p_.coloffset + static_cast<double>(j) * p_.colperiod;
    const double lean = t_.turned ? (ucol - t_.ccol) * t_.s : 0;
    const double urlo = t_.crossing(r - reach - lean, t_.crow);
    const double urhi = t_.crossing(r + reach - lean, t_.crow);
    const std::int64_t ilo =
        firstindex(std::min(urlo, urhi), p_.rowoffset, p_.rowperiod, p_.cover != 0);
    const std::int64_t ihi = lastindex(std::max(urlo, urhi), p_.rowoffset, p_.rowperiod);
    for (std::int64_t i = ilo; i <= ihi; ++i) trydraw(i, j, r, sums);
  }
}

// The same with the roles of spot rows and columns swapped, for grids turned by more than 45
// degrees: along a spot row, the turned centre row moves by s per unturned column.
void spotdrawer::alongrows(std::int32_t r, std::vector<double>& sums) const {
  const double reach = findreach_;
  const span rows = unturnedspan(t_, r - reach, r + reach, -reach, p_.width - 1 + reach, true);
  const std::int64_t ilo = firstindex(rows.least, p_.rowoffset, p_.rowperiod, p_.cover != 0);
  const std::int64_t ihi = lastindex(rows.greatest, p_.rowoffset, p_.rowperiod);
  for (std::int64_t i = ilo; i <= ihi; ++i) {
    const double urow = p_.rowoffset + static_cast<double>(i) * p_.rowperiod;
    const double rest = t_.crow + (urow - t_.crow) * t_.k;
    const double uclo = t_.ccol + (r - reach - rest) / t_.s;
    const double uchi = t_.ccol + (r + reach - rest) / t_.s;
    const std::int64_t jlo =
        firstindex(std::min(uclo, uchi), p_.coloffset, p_.colperiod, p_.cover != 0);
    const std::int64_t jhi = lastindex(std::max(uclo, uchi), p_.coloffset, p_.colperiod);
    for (std::int64_t j = jlo; j <= jhi; ++j) trydraw(i, j, r, sums);
  }
}

void spotdrawer::trydraw(std::int64_t i, std::int64_t j, std::int32_t r,
                         std::vector<double>& sums) const {
  const point c = centreof(p_, t_, i, j);
  const double dr = r - c.row;
  if (dr * dr > maxreach_ * maxreach_) return;
  if (!spotpresent(p_, missingkey_, i, j, c)) return;
  addspot(spotindex(i, j), c, dr, sums);
}

double spotdrawer::peakof(std::uint64_t n) const {
  return p_.peak * ((1 - p_.spread) + 2 * p_.spread * uniform(peakkey_, n));
}

bool spotdrawer::truth(std::int64_t i, std::int64_t j, truespot& spot,
                       std::vector<double>& row) const {
  const point c = centreof(p_, t_, i, j);
  if (!spotpresent(p_, missingkey_, i, j, c)) return false;
  const std::uint64_t n = spotindex(i, j);
  spot = {i, j, c.row, c.column, peakof(n), 0};
  const double first = std::max(0.0, std::ceil(c.row - maxreach_));
  const double last = std::min(p_.height - 1.0, std::floor(c.row + maxreach_));
  const std::int32_t c0 =
      static_cast<std::int32_t>(std::max(0.0, std::floor(c.column - maxreach_)));
  const std::int32_t c1 =
      static_cast<std::int32_t>(std::min(p_.width - 1.0, std::ceil(c.column + maxreach_)));
  for (double r = first; r <= last; ++r) {
    addspot(n, c, r - c.row, row);
    for (std::int32_t col = c0; col <= c1; ++col) {
      spot.volume += row[static_cast<std::size_t>(col)];
      row[static_cast<std::size_t>(col)] = 0;
    }
  }
  return true;
}

void spotdrawer::addspot(std::uint64_t n, point c, double dr, std::vector<double>& sums) const {
  const double top = peakof(n);
  const double radius =
      sized_ ? p_.radius * ((1 - p_.sizespread) + 2 * p_.sizespread * uniform(sizekey_, n))
             : p_.radius;
  const double reach = gauss_ ? 2 * radius : radius;  // in the spot's own measure
  const double reachsq = reach * reach;
  const double holesq = p_.spotshape == shape::ring ? reachsq / 4 : -1;  // a ring's hole
  // In pixels, along any direction.
  const double extent = reach * std::max(1.0, p_.aspect) + (covering_ ? halfdiagonal : 0);
  if (dr * dr > extent * extent) return;
  const double twosigmasq = radius * radius / 2;  // 2 s^2 with s = radius / 2
  const double firstcol = std::max(0.0, std::ceil(c.column - extent));
  const double lastcolumn = std::min(p_.width - 1.0, std::floor(c.column + extent));
  if (firstcol > lastcolumn) return;
  const std::int32_t cend = static_cast<std::int32_t>(lastcolumn);
  for (std::int32_t col = static_cast<std::int32_t>(firstcol); col <= cend; ++col) {
    const double dc = col - c.column;
    if (covering_) {
      sums[static_cast<std::size_t>(col)] += top * covered(dr, dc, reachsq, holesq);
      continue;
    }
    const double dsq = spotdistance(dr, dc);
    if (dsq > reachsq || dsq <= holesq) continue;
    sums[static_cast<std::size_t>(col)] += gauss_ ? top * expminus(dsq / twosigmasq) : top;
  }
}

double spotdrawer::spotdistance(double dr, double dc) const {
  if (!elliptic_) return dr * dr + dc * dc;
  // The offset along the turned grid: its rows shrink by the aspect.
  const double along = (dr * t_.k - dc * t_.s) / p_.aspect;
  const double across = dr * t_.s + dc * t_.k;
  return along * along + across * across;
}

double spotdrawer::covered(double dr, double dc, double reachsq, double holesq) const {
  if (!elliptic_) {
    const double d = std::sqrt(dr * dr + dc * dc), reach = std::sqrt(reachsq);
    const double hole = holesq > 0 ? std::sqrt(holesq) : -halfdiagonal;
    if (d - halfdiagonal > reach || d + halfdiagonal <= hole) return 0;
    if (d + halfdiagonal <= reach && d - halfdiagonal > hole) return 1;
  }
  const std::int32_t n = p_.coverage;
  std::int32_t inside = 0;
  for (std::int32_t a = 0; a < n; ++a) {
    const double row = dr + ((a + 0.5) / n - 0.5);
    for (std::int32_t b = 0; b < n; ++b) {
      const double dsq = spotdistance(row, dc + ((b + 0.5) / n - 0.5));
      inside += dsq <= reachsq && dsq > holesq;
    }
  }
  return static_cast<double>(inside) / (static_cast<double>(n) * n);
}

}  // namespace spotgen
