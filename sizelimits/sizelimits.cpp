#include "sizelimits.h"

#include <algorithm>
#include <cmath>

namespace sizelimits {

limits limitsfrom(double mean, double deviation) {
  const double margin = std::max(sizedeviations * deviation, leastsizemargin);
  return {std::max(mean - margin, 0.0), mean + margin};
}

limits spotsizes(double height, double width) {
  // spotbox measures a box by its steps from the first pixel to the last, one less than the
  // pixels it covers; a spot centred midway between pixel centres covers one pixel more than
  // its extent.
  auto least = [](double extent) { return std::max(extent - 2 * lostpixels, 1.0) - 0.5; };
  return {std::hypot(least(height), least(width)), mostspotshare * std::hypot(height, width)};
}

limits within(const limits& fitted, const limits& spots) {
  const limits both = {std::max(fitted.low, spots.low), std::min(fitted.high, spots.high)};
  return both.low <= both.high ? both : spots;
}

}  // namespace sizelimits
