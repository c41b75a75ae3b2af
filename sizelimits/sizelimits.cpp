#include "sizelimits.h"

#include <algorithm>

namespace sizelimits {

limits limitsfrom(double mean, double deviation) {
  const double margin = std::max(sizedeviations * deviation, leastsizemargin);
  return {std::max(mean - margin, 0.0), mean + margin};
}

}  // namespace sizelimits
