#pragma once
// The spot sizes spotbox keeps for the chain, from sizefit's fit of their distribution.

namespace sizelimits {

// The mean plus or minus three deviations, at least one pixel step either way, the low limit
// not below 0. A speck of noise kept between two spot rows is a support vector of the line
// between them and pulls it off; three deviations keep the spots of a normal spread and drop
// such specks.
constexpr double sizedeviations = 3;
constexpr double leastsizemargin = 1;

struct limits {
  double low, high;
};
limits limitsfrom(double mean, double deviation);

// The sizes a spot of the lattice may have in the normalised frame, for spots `height` by
// `width` pixels there: a box that lost up to lostpixels on either side of the spot (faint
// edges the mask drops; at least one step left), half a step below that, up to mostspotshare
// times the box of the whole spot. sizefit's fit of a scan whose spots the mask keeps only in
// part (an uneven background, a saturated half) spans specks and crumbs of spots; the lattice
// knows how large its spots are.
constexpr double lostpixels = 2;
constexpr double mostspotshare = 1.5;
limits spotsizes(double height, double width);

// The limits within both, or `spots` alone where they do not meet.
limits within(const limits& fitted, const limits& spots);

}  // namespace sizelimits
