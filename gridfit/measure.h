#pragma once
// The measures of the spot table: every cell's (and every clutter object's) foreground and
// background in every channel, and the flags they give.
//
// The foreground is the disc of radius `foreground` about the record's row and column (a pixel
// in it when its centre is), the background the pixels between `ringinner` and `ringouter` of
// it that lie further than `ringinner` from the lattice positions of its eight neighbours and
// that belong to no masked object, so that neither the spot's own edge, a neighbour nor any
// other object enters it, while the noise a faint scan's mask keeps does. Sums are in double,
// row by row.

#include <cstdint>
#include <vector>

#include "gridfit.h"
#include "pgm.h"
#include "spottable.h"

namespace gridfit {

// One channel of the scan: its grey values (the scan's size) and its maximum grey level.
struct channelview {
  gridview<const std::int32_t> grey;
  std::int32_t maxgrey = 0;
};

struct ringsizes {
  double foreground = 0, ringinner = 0, ringouter = 0;
  point neighbours[8];  // the displacements of the eight neighbouring cells
};

// The sizes for a grid found on `grey`: the disc reaches `spotreach` times the spots' scale, at
// most `largestshare` of the smaller period; the ring starts `ringgap` beyond it and ends at half
// the smaller period, or `ringleast` beyond its start when the spots lie closer. A spot's scale is
// sqrt(m / 2), m the mean squared distance from the centre of the grey values above the level of
// the spot's outer cell (the median between `scaleshare` and half the period) within
// `scaleshare` of the period: s for a Gaussian of deviation s, half the radius for a flat disc,
// so that the disc holds all but a thousandth of either. The scale is that of the used spots'
// moments pooled; when the noise of their outer cells (its robust deviation) moves the m of the
// median spot by less than `preciseshare`, the `largescale` quantile of their own scales, so
// that the larger spots of a scan are held whole too, and the disc reaches from `spotreach`
// scales for Gaussian spots to `discreach` scales and `discmargin` pixels for flat ones, by the
// peakedness of the pooled profile, E[d^4] / E[d^2]^2 (2 and 4/3). On a faint scan each spot's m
// is mostly noise, and a quantile of them would reach the cap; its pooled fourth moment is
// noise too, and its disc a Gaussian's.
constexpr double spotreach = 3.5, discreach = 2, discmargin = 1, largestshare = 0.4;
constexpr double scaleshare = 0.4, largescale = 0.9, preciseshare = 0.1;
constexpr double ringgap = 1, ringleast = 2;
ringsizes ringsfor(const gridresult& result, gridview<const std::int32_t> grey, std::int32_t rows,
                   std::int32_t columns);

// The eight neighbours of a lattice of steps a and b.
void setneighbours(ringsizes& sizes, point a, point b);

// Whether the offset (dr, dc) from a cell lies further than `ringinner` from each of
// `neighbours`, the test of a background pixel.
bool clearof(const std::vector<point>& neighbours, const ringsizes& sizes, double dr, double dc);
// The neighbours that can come within `ringinner` of an offset within `ringouter` of the cell,
// with a margin far above any rounding: the test gives the same with these alone.
std::vector<point> nearneighbours(const ringsizes& sizes);

// Measures each record in every channel (records[k].channels gets one measure per channel) and
// sets its weak and saturated flags. A found spot is weak when in every channel its foreground
// mean stands less than `weakdeviations` deviations of the difference of the two means above the
// background mean: bgsd * sqrt(1 / fgpixels + 1 / bgpixels).
// The ring leaves out the masked groups (`labels`: each masked pixel's group number, 0 elsewhere)
// that hold a pixel of it more than `objectdeviations` deviations above its median on `grey`,
// the image the mask was made from; the deviation is `madscale` times the median distance from
// that median, the deviation of Gaussian noise, whatever objects lie in the ring.
constexpr double weakdeviations = 3;
constexpr double objectdeviations = 4, madscale = 1.4826;
void measurerecords(std::vector<spotrecord>& records, const std::vector<channelview>& channels,
                    gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                    std::int32_t rows, std::int32_t columns, const ringsizes& sizes);

}  // namespace gridfit
