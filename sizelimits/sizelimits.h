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

}  // namespace sizelimits
