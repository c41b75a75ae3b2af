// The resampling kernel and the background level, the two passes over every pixel of a scan.
// Both give what the plain formulation gives, value for value: the per-pixel arithmetic is the
// same expressions in the same order, only work that cannot change a bit is hoisted or replaced;
// the resampling takes two pixels at a time in the lanes of SSE2, each lane the same operations.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gridwarp.h"

namespace gridwarp {

namespace {

// Scans of up to 16-bit grey levels are counted in a table of this many entries at most; a wider
// range of values is partitioned instead.
constexpr std::int64_t mostcountedlevels = std::int64_t{1} << 16;

// The value at `rank` in ascending order, counted: the least value with more than `rank` values
// at or below it, the same value nth_element puts there.
std::int32_t rankbycounting(const std::int32_t* pixels, std::size_t count, std::size_t rank,
                            std::int32_t least, std::size_t levels) {
  std::vector<std::size_t> counts(levels, 0);
  for (std::size_t i = 0; i < count; ++i)
    ++counts[static_cast<std::size_t>(std::int64_t{pixels[i]} - least)];
  std::size_t seen = 0;
  for (std::size_t level = 0;; ++level) {
    seen += counts[level];
    if (seen > rank) return static_cast<std::int32_t>(least + static_cast<std::int64_t>(level));
  }
}

// The value at `rank` in ascending order, by partitioning a copy.
std::int32_t rankbypartition(const std::int32_t* pixels, std::size_t count, std::size_t rank) {
  std::vector<std::int32_t> values(pixels, pixels + count);
  auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

std::int64_t roundhalfaway(double value) {
  auto whole = static_cast<std::int64_t>(value);
  // Exact: the two share a sign and the truncation is at least half of |value| unless it is 0.
  double fraction = value - static_cast<double>(whole);
  // Added as numbers rather than branched on: pixel values make the branches unpredictable.
  return whole + static_cast<std::int64_t>(fraction >= 0.5) -
         static_cast<std::int64_t>(fraction <= -0.5);
}

std::int32_t backgroundlevel(const std::int32_t* pixels, std::size_t count) {
  if (count == 0) return 0;
  auto rank = static_cast<std::size_t>(backgroundshare * static_cast<double>(count - 1));
  std::int32_t least = pixels[0], most = pixels[0];
  for (std::size_t i = 1; i < count; ++i) {
    least = std::min(least, pixels[i]);
    most = std::max(most, pixels[i]);
  }
  std::int64_t levels = std::int64_t{most} - least + 1;
  return levels <= mostcountedlevels
             ? rankbycounting(pixels, count, rank, least, static_cast<std::size_t>(levels))
             : rankbypartition(pixels, count, rank);
}

resampler::resampler(const std::int32_t* scan, std::int32_t scanrows, std::int32_t scancolumns,
                     const normalframe& frame, std::int32_t background)
    : scan_(scan),
      frame_(frame),
      background_(background),
      lastrow_(scanrows - 1),
      lastcolumn_(scancolumns - 1),
      highestrow_(lastrow_ + edgeslack),
      highestcolumn_(lastcolumn_ + edgeslack),
      stride_(static_cast<std::size_t>(scancolumns)),
      // The top left of the four neighbours is at most one step in from the last row and
      // column, so that a position on them takes weight 1 there; a scan of one row or column
      // has no step.
      lasttop_(scanrows > 1 ? static_cast<std::size_t>(scanrows - 2) : 0),
      lastleft_(scancolumns > 1 ? static_cast<std::size_t>(scancolumns - 2) : 0),
      downstep_(scanrows > 1 ? stride_ : 0),
      rightstep_(scancolumns > 1 ? 1 : 0),
      mirrorcolumns_(static_cast<std::size_t>(frame.columns)),
      spotcolumns_(static_cast<std::size_t>(frame.columns)) {
  for (std::int32_t c = 0; c < frame.columns; ++c) {
    const double centre = cellcentre(c, frame.firstcolumn, frame.columnperiod);
    mirrorcolumns_[static_cast<std::size_t>(c)] = 2 * centre - c;
    spotcolumns_[static_cast<std::size_t>(c)] = std::fabs(c - centre) <= frame.spotreachcolumns;
  }
}

std::int32_t resampler::pixel(double rowat, double columnat) const {
  if (!(rowat >= -edgeslack && rowat <= highestrow_ && columnat >= -edgeslack &&
        columnat <= highestcolumn_)) {
    return background_;
  }
  double row = std::clamp(rowat, 0.0, lastrow_), column = std::clamp(columnat, 0.0, lastcolumn_);
  // Truncation is the floor of these non-negative positions. A top or left of 0 comes back
  // as +0 where the floor of -0 is -0: the sign of a zero weight never reaches the rounded
  // value.
  std::size_t top = std::min(static_cast<std::size_t>(row), lasttop_);
  std::size_t left = std::min(static_cast<std::size_t>(column), lastleft_);
  double down = row - static_cast<double>(top), right = column - static_cast<double>(left);
  const std::int32_t* upper = scan_ + top * stride_ + left;
  const std::int32_t* lower = upper + downstep_;
  double above = upper[0] * (1 - right) + upper[rightstep_] * right;
  double below = lower[0] * (1 - right) + lower[rightstep_] * right;
  return static_cast<std::int32_t>(roundhalfaway(above * (1 - down) + below * down));
}

#if defined(__SSE2__)

namespace {

double lowlane(__m128d v) {
  return _mm_cvtsd_f64(v);
}
double highlane(__m128d v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}
std::int32_t lane(__m128i v, int k) {
  return _mm_cvtsi128_si32(k == 0 ? v : _mm_shuffle_epi32(v, 1));
}

}  // namespace

// Each lane does what pixel() does, operation for operation. Positions and pixel values fit 32
// bits (frames and scans have fewer than 2^31 rows and columns, pixels are 32-bit), so the
// truncations to 32 bits are those to 64; the clamps keep a -0 as std::clamp does (maxpd and
// minpd give their second operand on a tie); a pair with a lane outside the scan, where
// nothing may be read, goes through pixel().
std::int32_t resampler::pairs(double rowfromrow, double columnfromrow, std::int32_t* out) const {
  const affine& map = frame_.toscan;
  const __m128d rowterm = _mm_set1_pd(rowfromrow), rowstep = _mm_set1_pd(map.rowfromcolumn);
  const __m128d rowshift = _mm_set1_pd(map.rowshift);
  const __m128d columnterm = _mm_set1_pd(columnfromrow);
  const __m128d columnstep = _mm_set1_pd(map.columnfromcolumn);
  const __m128d columnshift = _mm_set1_pd(map.columnshift);
  const __m128d lowest = _mm_set1_pd(-edgeslack), highestrow = _mm_set1_pd(highestrow_);
  const __m128d highestcolumn = _mm_set1_pd(highestcolumn_);
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1);
  const __m128d lastrow = _mm_set1_pd(lastrow_), lastcolumn = _mm_set1_pd(lastcolumn_);
  const __m128d lasttop = _mm_set1_pd(static_cast<double>(lasttop_));
  const __m128d lastleft = _mm_set1_pd(static_cast<double>(lastleft_));
  const __m128d half = _mm_set1_pd(0.5), minushalf = _mm_set1_pd(-0.5), two = _mm_set1_pd(2);
  __m128d framecolumn = _mm_set_pd(1, 0);
  std::int32_t c = 0;
  for (; c + 1 < frame_.columns; c += 2, framecolumn = _mm_add_pd(framecolumn, two)) {
    const __m128d rowat =
        _mm_add_pd(_mm_add_pd(rowterm, _mm_mul_pd(rowstep, framecolumn)), rowshift);
    const __m128d columnat =
        _mm_add_pd(_mm_add_pd(columnterm, _mm_mul_pd(columnstep, framecolumn)), columnshift);
    const __m128d inside = _mm_and_pd(
        _mm_and_pd(_mm_cmpge_pd(rowat, lowest), _mm_cmple_pd(rowat, highestrow)),
        _mm_and_pd(_mm_cmpge_pd(columnat, lowest), _mm_cmple_pd(columnat, highestcolumn)));
    if (_mm_movemask_pd(inside) != 3) {
      out[c] = pixel(lowlane(rowat), lowlane(columnat));
      out[c + 1] = pixel(highlane(rowat), highlane(columnat));
      continue;
    }
    const __m128d row = _mm_min_pd(lastrow, _mm_max_pd(zero, rowat));
    const __m128d column = _mm_min_pd(lastcolumn, _mm_max_pd(zero, columnat));
    const __m128d top = _mm_min_pd(lasttop, _mm_cvtepi32_pd(_mm_cvttpd_epi32(row)));
    const __m128d left = _mm_min_pd(lastleft, _mm_cvtepi32_pd(_mm_cvttpd_epi32(column)));
    const __m128d down = _mm_sub_pd(row, top), right = _mm_sub_pd(column, left);
    const __m128i tops = _mm_cvttpd_epi32(top), lefts = _mm_cvttpd_epi32(left);
    const std::int32_t* upper[2];
    for (int k = 0; k < 2; ++k) {
      upper[k] = scan_ + static_cast<std::size_t>(lane(tops, k)) * stride_ +
                 static_cast<std::size_t>(lane(lefts, k));
    }
    const std::int32_t* lower[2] = {upper[0] + downstep_, upper[1] + downstep_};
    auto pairof = [](const std::int32_t* const at[2], std::size_t step) {
      return _mm_set_pd(at[1][step], at[0][step]);
    };
    const __m128d stay = _mm_sub_pd(one, right);
    const __m128d above = _mm_add_pd(_mm_mul_pd(pairof(upper, 0), stay),
                                     _mm_mul_pd(pairof(upper, rightstep_), right));
    const __m128d below = _mm_add_pd(_mm_mul_pd(pairof(lower, 0), stay),
                                     _mm_mul_pd(pairof(lower, rightstep_), right));
    const __m128d value =
        _mm_add_pd(_mm_mul_pd(above, _mm_sub_pd(one, down)), _mm_mul_pd(below, down));
    // roundhalfaway: the truncation, one step away from 0 when the part dropped is a half or
    // more; each comparison is all ones (-1) in the 32-bit halves of its lane.
    const __m128i whole = _mm_cvttpd_epi32(value);
    const __m128d fraction = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
    const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(fraction, half));
    const __m128i away = _mm_castpd_si128(_mm_cmple_pd(fraction, minushalf));
    const __m128i steps = _mm_shuffle_epi32(_mm_sub_epi32(away, up), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i rounded = _mm_add_epi32(whole, steps);
    out[c] = lane(rounded, 0);
    out[c + 1] = lane(rounded, 1);
  }
  return c;
}

#endif

void resampler::row(std::int32_t r, std::int32_t* out) const {
  const double centre = cellcentre(r, frame_.firstrow, frame_.rowperiod);
  if (!(std::fabs(r - centre) <= frame_.spotreachrows)) {
    std::fill(out, out + frame_.columns, background_);
    return;
  }
  const affine& map = frame_.toscan;
  // The row's terms of the map, the first products of its sums.
  const double rowfromrow = map.rowfromrow * r, columnfromrow = map.columnfromrow * r;
#if defined(__SSE2__)
  const std::int32_t first = pairs(rowfromrow, columnfromrow, out);
#else
  const std::int32_t first = 0;
#endif
  // The column counts in a double, exact for every column: no conversion per pixel.
  double framecolumn = first;
  for (std::int32_t c = first; c < frame_.columns; ++c, framecolumn += 1) {
    out[c] = pixel(rowfromrow + map.rowfromcolumn * framecolumn + map.rowshift,
                   columnfromrow + map.columnfromcolumn * framecolumn + map.columnshift);
  }
  cutcells(r, centre, out);
}

void resampler::cutcells(std::int32_t r, double centre, std::int32_t* out) const {
  const affine& map = frame_.toscan;
  const double mirrorrow = 2 * centre - r;
  const double rowfromrow = map.rowfromrow * mirrorrow,
               columnfromrow = map.columnfromrow * mirrorrow;
  for (std::int32_t c = 0; c < frame_.columns; ++c) {
    const double mirrorcolumn = mirrorcolumns_[static_cast<std::size_t>(c)];
    const double rowat = rowfromrow + map.rowfromcolumn * mirrorcolumn + map.rowshift;
    const double columnat = columnfromrow + map.columnfromcolumn * mirrorcolumn + map.columnshift;
    if (!(spotcolumns_[static_cast<std::size_t>(c)] && rowat >= -edgeslack &&
          rowat <= highestrow_ && columnat >= -edgeslack && columnat <= highestcolumn_)) {
      out[c] = background_;
    }
  }
}

std::vector<std::int32_t> resample(const std::int32_t* scan, std::int32_t scanrows,
                                   std::int32_t scancolumns, const normalframe& frame,
                                   std::int32_t background) {
  std::vector<std::int32_t> out(static_cast<std::size_t>(frame.rows) *
                                static_cast<std::size_t>(frame.columns));
  const resampler sample(scan, scanrows, scancolumns, frame, background);
  for (std::int32_t r = 0; r < frame.rows; ++r) {
    sample.row(r,
               out.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns));
  }
  return out;
}

}  // namespace gridwarp
