#pragma once
// The centres of a scan's spots from the profiles of their windows (profile.h): one shape for all
// the scan's spots, a disc's or a gaussian's, whichever fits a sample of them better; then on a
// scan of discs each spot's centre from a disc fitted along both axes.

#include <cstdint>
#include <vector>

#include "profile.h"
#include "spots.h"

namespace gridfit {

// The shape of a scan's spots, and the sizes along rows and columns that their fits start from.
struct spotform {
  profileshape shape = profileshape::gauss;
  double rowsize = 0, columnsize = 0;
};

// Of a disc's and a gaussian's profile, the one that most of the first `shapesample` spots that
// both fit say fits better (a gaussian on a tie), with the median sizes they fitted; a gaussian
// of no size when no spot fits. A spot's say is the difference of its two residuals over their
// sum: a clear spot says which shape it has, a faint one, whose residuals are mostly the noise's,
// hardly anything. A plain sum of residuals was ruled by a few bright specks, sharp discs that a
// gaussian fits badly, over every gaussian spot of a scan; a count of spots by faint ones. One
// shape for all spots: on a faint spot noise rather than shape decides which fits better, and
// the wrong shape pulls its centre with the pixel grid.
constexpr std::size_t shapesample = 200;
spotform formofspots(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                     std::int32_t rows, std::int32_t columns, const std::vector<spot>& spots);

// Moves the centre of each spot of a scan of discs (spots[n] the group labelled n + 1 in
// `labels`) from its window's centre to the centre of its fitted profiles. A sharp edge sampled
// by whole pixels is what pulls a window's centre with the pixel grid (by up to 0.018 px for
// discs of radius 1.5 to 4); a gaussian's window centre stays within 0.008 px at every phase and
// is more precise on a noisy spot than a fit of its sums, so the spots of a scan of gaussians
// keep theirs. The sums of a profile reach `profilemargin` pixels beyond the spot's box along
// the profile and `crossmargin` across it, so that the edge of a disc that the mask's threshold
// cut off counts. Pixels of other groups count as background. A spot whose window would leave
// the image, whose fits fail, whose fitted centre lies further than `profilereach` from its
// window's, or whose fitted size differs from the sample's median by more than `sizestray` of it
// keeps its window's centre: on a faint spot noise shapes the fit (a two-channel sum of peaks
// 0.1 to 1.9 times the usual put lines 0.029 px off, 0.004 px with the window's centres there).
constexpr std::int32_t profilemargin = 2, crossmargin = 1;
constexpr double profilereach = 0.5, sizestray = 0.3;
void fitcentres(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                std::int32_t rows, std::int32_t columns, std::vector<spot>& spots);

}  // namespace gridfit
