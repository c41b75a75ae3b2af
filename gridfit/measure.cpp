#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "median.h"

namespace gridfit {

namespace {

// Count, mean, median and sample deviation of grey values; NaN where there are too few.
struct levels {
  std::int64_t count = 0;
  double mean = 0, median = 0, deviation = 0;
};

levels levelsof(std::vector<std::int32_t>& values, std::vector<std::uint32_t>& counts) {
  levels l;
  l.count = static_cast<std::int64_t>(values.size());
  if (values.empty()) {
    l.mean = l.median = l.deviation = std::nan("");
    return l;
  }
  double sum = 0;
  for (const std::int32_t v : values) sum += v;
  l.mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const std::int32_t v : values) squares += (v - l.mean) * (v - l.mean);
  l.deviation = values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1))
                                  : std::nan("");
  l.median = greymedian(values, counts);
  return l;
}

// The measure of one channel from its foreground and background values.
channelmeasure measureof(std::vector<std::int32_t>& fg, std::vector<std::int32_t>& bg,
                         std::int32_t maxgrey, std::vector<std::uint32_t>& counts) {
  channelmeasure m;
  m.saturated = std::count_if(fg.begin(), fg.end(), [&](std::int32_t v) { return v >= maxgrey; });
  const levels f = levelsof(fg, counts), b = levelsof(bg, counts);
  m.fgpixels = f.count;
  m.fgmean = f.mean;
  m.fgmedian = f.median;
  m.fgsd = f.deviation;
  m.bgpixels = b.count;
  m.bgmean = b.mean;
  m.bgmedian = b.median;
  m.bgsd = b.deviation;
  m.net = m.fgmean - m.bgmedian;  // NaN when either is
  m.snr = m.bgsd > 0 ? (m.fgmean - m.bgmean) / m.bgsd : std::nan("");
  return m;
}

// Whether a channel shows the spot clearly above its background: the step between the means
// against the noise of that step, not of one pixel, so that a spot dimmer than the noise in
// each pixel but standing out over its whole disc is not weak.
bool clear(const channelmeasure& m) {
  const double step = m.fgmean - m.bgmean;
  if (std::isnan(step)) return false;
  if (!(m.bgsd > 0)) return step > 0;
  const double spread = 1 / static_cast<double>(m.fgpixels) + 1 / static_cast<double>(m.bgpixels);
  return step >= weakdeviations * m.bgsd * std::sqrt(spread);
}

// The labels of the masked groups that are objects in a ring of pixels (`ring`, on `grey`, the
// image the mask was made from), sorted: those with a pixel of the ring more than
// `objectdeviations` robust deviations (`madscale` times the median distance from the median)
// above the ring's median. On a faint scan the threshold keeps noise too, and leaving out all of
// it would leave the ring its darker pixels only. `levels` and `counts` are buffers.
void ringobjects(const std::vector<std::pair<std::int32_t, std::int32_t>>& ring,
                 gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                 std::vector<std::int32_t>& levels, std::vector<std::uint32_t>& counts,
                 std::vector<std::int32_t>& objects) {
  objects.clear();
  levels.clear();
  for (const auto& [r, c] : ring) levels.push_back(grey[r][c]);
  if (levels.empty()) return;
  // Twice the median is a whole number, and so is twice each distance from it.
  const auto twicemedian = static_cast<std::int32_t>(2 * greymedian(levels, counts));
  for (std::int32_t& v : levels) v = std::abs(2 * v - twicemedian);
  const double deviation = madscale * greymedian(levels, counts) / 2;
  const double limit = twicemedian / 2.0 + objectdeviations * deviation;
  for (const auto& [r, c] : ring) {
    if (labels[r][c] != 0 && grey[r][c] > limit) objects.push_back(labels[r][c]);
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
}

// The share of a distance left as the margin of nearneighbours: rounding moves a squared
// distance by some 1e-16 of it.
constexpr double nearmargin = 1e-9;

}  // namespace

bool clearof(const std::vector<point>& neighbours, const ringsizes& sizes, double dr, double dc) {
  const double reachsq = sizes.ringinner * sizes.ringinner;
  for (const point& n : neighbours) {
    const double nr = dr - n.row, nc = dc - n.column;
    if (nr * nr + nc * nc < reachsq) return false;
  }
  return true;
}

std::vector<point> nearneighbours(const ringsizes& sizes) {
  // An offset within ringouter lies at least |n| - ringouter from a neighbour at n: the
  // diagonal neighbours of a usual ring never come near.
  std::vector<point> near;
  for (const point& n : sizes.neighbours) {
    if (length(n) * (1 - nearmargin) < sizes.ringouter + sizes.ringinner) near.push_back(n);
  }
  return near;
}

ringsizes ringsfor(const gridresult& result, gridview<const std::int32_t> grey, std::int32_t rows,
                   std::int32_t columns) {
  double period = std::min(result.rowperiod(), result.columnperiod());
  for (const gridblock& b : result.blocks) {
    period = std::min({period, length(b.grid.rowstep), length(b.grid.columnstep)});
  }
  const double inner = scaleshare * period, outer = period / 2;
  std::vector<double> scales;
  std::vector<std::int32_t> edge;
  std::vector<std::uint32_t> counts;
  // The pixels within `inner`, row by row: their grey values and squared distances, summed
  // once the level of the edge is known.
  std::vector<std::int32_t> held;
  std::vector<double> distances, columnsquares;
  for (const spotrecord& s : result.table) {
    if (s.status != spotstatus::used) continue;
    edge.clear();
    held.clear();
    distances.clear();
    const std::int32_t r0 = std::max(0, static_cast<std::int32_t>(std::ceil(s.row - outer)));
    const std::int32_t r1 =
        std::min(rows - 1, static_cast<std::int32_t>(std::floor(s.row + outer)));
    const std::int32_t c0 = std::max(0, static_cast<std::int32_t>(std::ceil(s.column - outer)));
    const std::int32_t c1 =
        std::min(columns - 1, static_cast<std::int32_t>(std::floor(s.column + outer)));
    columnsquares.clear();
    for (std::int32_t c = c0; c <= c1; ++c)
      columnsquares.push_back((c - s.column) * (c - s.column));
    for (std::int32_t r = r0; r <= r1; ++r) {
      const double rowsquare = (r - s.row) * (r - s.row);
      for (std::int32_t c = c0; c <= c1; ++c) {
        const double dsq = rowsquare + columnsquares[static_cast<std::size_t>(c - c0)];
        if (dsq >= inner * inner && dsq <= outer * outer) {
          edge.push_back(grey[r][c]);
        } else if (dsq < inner * inner) {
          held.push_back(grey[r][c]);
          distances.push_back(dsq);
        }
      }
    }
    if (edge.empty()) continue;
    const double level = greymedian(edge, counts);
    double weight = 0, moment = 0;
    for (std::size_t k = 0; k < held.size(); ++k) {
      weight += held[k] - level;
      moment += (held[k] - level) * distances[k];
    }
    if (weight > 0 && moment > 0) scales.push_back(std::sqrt(moment / weight / 2));
  }
  ringsizes sizes;
  double scale = (result.spotheight + result.spotwidth) / 4;
  if (!scales.empty()) {
    const auto at = scales.begin() + static_cast<std::ptrdiff_t>(std::floor(
                                         largescale * static_cast<double>(scales.size() - 1)));
    std::nth_element(scales.begin(), at, scales.end());
    scale = *at;
  }
  sizes.foreground = std::min(spotreach * scale, largestshare * period);
  sizes.ringinner = sizes.foreground + ringgap;
  sizes.ringouter = std::max(period / 2, sizes.ringinner + ringleast);
  setneighbours(sizes, result.grid.rowstep, result.grid.columnstep);
  return sizes;
}

void setneighbours(ringsizes& sizes, point a, point b) {
  const point neighbours[8] = {a,
                               b,
                               {-a.row, -a.column},
                               {-b.row, -b.column},
                               {a.row + b.row, a.column + b.column},
                               {a.row - b.row, a.column - b.column},
                               {b.row - a.row, b.column - a.column},
                               {-a.row - b.row, -a.column - b.column}};
  std::copy(std::begin(neighbours), std::end(neighbours), sizes.neighbours);
}

void measurerecords(std::vector<spotrecord>& records, const std::vector<channelview>& channels,
                    gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                    std::int32_t rows, std::int32_t columns, const ringsizes& sizes) {
  const double fgsq = sizes.foreground * sizes.foreground;
  const double innersq = sizes.ringinner * sizes.ringinner;
  const double outersq = sizes.ringouter * sizes.ringouter;
  const std::vector<point> near = nearneighbours(sizes);
  std::vector<std::vector<std::int32_t>> fg(channels.size()), bg(channels.size());
  std::vector<std::uint32_t> counts;
  std::vector<std::pair<std::int32_t, std::int32_t>> ring;  // row, column
  std::vector<std::int32_t> levels, objects;
  for (spotrecord& s : records) {
    for (std::size_t k = 0; k < channels.size(); ++k) {
      fg[k].clear();
      bg[k].clear();
    }
    ring.clear();
    const auto first = [](double v) { return static_cast<std::int32_t>(std::ceil(v)); };
    const auto last = [](double v) { return static_cast<std::int32_t>(std::floor(v)); };
    const std::int32_t r0 = std::max(0, first(s.row - sizes.ringouter));
    const std::int32_t r1 = std::min(rows - 1, last(s.row + sizes.ringouter));
    const std::int32_t c0 = std::max(0, first(s.column - sizes.ringouter));
    const std::int32_t c1 = std::min(columns - 1, last(s.column + sizes.ringouter));
    for (std::int32_t r = r0; r <= r1; ++r) {
      const double dr = r - s.row;
      for (std::int32_t c = c0; c <= c1; ++c) {
        const double dc = c - s.column;
        const double dsq = dr * dr + dc * dc;
        if (dsq <= fgsq) {
          for (std::size_t k = 0; k < channels.size(); ++k) fg[k].push_back(channels[k].grey[r][c]);
        } else if (dsq >= innersq && dsq <= outersq && clearof(near, sizes, dr, dc)) {
          ring.emplace_back(r, c);
        }
      }
    }
    ringobjects(ring, grey, labels, levels, counts, objects);
    for (const auto& [r, c] : ring) {
      if (labels[r][c] != 0 && std::binary_search(objects.begin(), objects.end(), labels[r][c])) {
        continue;
      }
      for (std::size_t k = 0; k < channels.size(); ++k) bg[k].push_back(channels[k].grey[r][c]);
    }
    s.channels.clear();
    bool shown = false;
    for (std::size_t k = 0; k < channels.size(); ++k) {
      s.channels.push_back(measureof(fg[k], bg[k], channels[k].maxgrey, counts));
      shown |= clear(s.channels.back());
      if (s.channels.back().saturated > 0) setflag(s.flags, spotflag::saturated);
    }
    if (hasflag(s.flags, spotflag::found) && !shown) setflag(s.flags, spotflag::weak);
  }
}

}  // namespace gridfit
