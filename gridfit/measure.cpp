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

// The robust deviation of grey values about their median: `madscale` times the median distance
// from it. `values` are left reordered; `counts` is a buffer.
double robustdeviation(std::vector<std::int32_t>& values, double median,
                       std::vector<std::uint32_t>& counts) {
  // Twice the median is a whole number, and so is twice each distance from it.
  const auto twicemedian = static_cast<std::int32_t>(2 * median);
  for (std::int32_t& v : values) v = std::abs(2 * v - twicemedian);
  return madscale * greymedian(values, counts) / 2;
}

// The sums of grey values above a level over a spot's pixels, and of them times the squared
// distance from the centre and its square.
struct moments {
  double weight = 0, second = 0, fourth = 0;
};

// What the noise of a spot's outer cell (its robust deviation) does to its second moment over
// its weight: the spot's pixels, the sums of their squared distances and of their squares, and
// its weight.
struct noiseof {
  double deviation = 0, pixels = 0, squares = 0, fourths = 0, weight = 0;
  // The variance of second / weight over its square, for a spot of `scale`: its second moment
  // taken as 2 scale^2 weight, so that the noise of the moment does not decide its own share.
  double share(double scale) const {
    const double second = 2 * scale * scale * weight;
    return deviation * deviation *
           (fourths / (second * second) + pixels / (weight * weight) -
            2 * squares / (second * weight));
  }
};

// The reach of the foreground for spots of `scale` whose pooled moments are `pooled`: by their
// profile's peakedness fourth * weight / second^2, 2 for a Gaussian and 4/3 for a flat disc,
// from `spotreach` scales (all but a thousandth of a Gaussian) to the disc's radius, 2 scales,
// and `discmargin` for its edge pixels; a Gaussian's when the fourth moment is not positive.
double reachof(const moments& pooled, double scale) {
  constexpr double gaussian = 2, flat = 4.0 / 3;
  if (!(pooled.fourth > 0)) return spotreach * scale;
  const double peakedness = pooled.fourth * pooled.weight / (pooled.second * pooled.second);
  // The share of the way from a flat disc to a Gaussian.
  const double share = std::clamp((peakedness - flat) / (gaussian - flat), 0.0, 1.0);
  return share * spotreach * scale + (1 - share) * (discreach * scale + discmargin);
}

// The reach of the foreground for the used spots of `scales` and `spreads` (one each, their own
// scales and noise) whose moments pooled are `pooled`; `fallback` the scale when those give none.
double reachfor(const moments& pooled, std::vector<double>& scales,
                const std::vector<noiseof>& spreads, double fallback) {
  if (!(pooled.weight > 0 && pooled.second > 0)) return spotreach * fallback;
  const double scale = std::sqrt(pooled.second / pooled.weight / 2);
  std::vector<double> shares;
  for (const noiseof& n : spreads) shares.push_back(n.share(scale));
  if (shares.empty() || !(medianinplace(shares) < preciseshare * preciseshare)) {
    return spotreach * scale;
  }
  const auto at =
      scales.begin() +
      static_cast<std::ptrdiff_t>(std::floor(largescale * static_cast<double>(scales.size() - 1)));
  std::nth_element(scales.begin(), at, scales.end());
  return reachof(pooled, *at);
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
  // Only a masked pixel can be an object's: a ring that holds none needs no medians.
  if (std::none_of(ring.begin(), ring.end(),
                   [&](const auto& p) { return labels[p.first][p.second] != 0; })) {
    return;
  }
  for (const auto& [r, c] : ring) levels.push_back(grey[r][c]);
  if (levels.empty()) return;
  const double median = greymedian(levels, counts);
  const double limit = median + objectdeviations * robustdeviation(levels, median, counts);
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
  moments pooled;
  std::vector<noiseof> spreads;  // of each spot of `scales`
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
    moments m;
    noiseof spread;
    spread.deviation = robustdeviation(edge, level, counts);
    spread.pixels = static_cast<double>(held.size());
    for (std::size_t k = 0; k < held.size(); ++k) {
      const double w = held[k] - level, dsq = distances[k];
      m.weight += w;
      m.second += w * dsq;
      m.fourth += w * dsq * dsq;
      spread.squares += dsq;
      spread.fourths += dsq * dsq;
    }
    pooled.weight += m.weight;
    pooled.second += m.second;
    pooled.fourth += m.fourth;
    if (!(m.weight > 0 && m.second > 0)) continue;
    scales.push_back(std::sqrt(m.second / m.weight / 2));
    spread.weight = m.weight;
    spreads.push_back(spread);
  }
  ringsizes sizes;
  const double reach =
      reachfor(pooled, scales, spreads, (result.spotheight + result.spotwidth) / 4);
  sizes.foreground = std::min(reach, largestshare * period);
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
