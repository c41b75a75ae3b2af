/*
 * Rounds positions to whole lattice periods and turns frame line equations into scaled scan lines.
 */
#include "gridwarp.h"

#include <cmath>

#include "linecompare.h"

namespace gridwarp {

// Ties go up: with first 2 and period 4, position 4 gives floor(0.5 + 0.5) = 1, hence 6.
double cellcentre(double position, double first, double period) {
  return first + std::floor((position - first) / period + 0.5) * period;
}

std::optional<gridline> lineinscan(const gridline& inframe, const normalframe& frame,
                                   std::int32_t scanrows, std::int32_t scancolumns) {
  const lineequation line = linebefore(frame.fromscan, {inframe.x, inframe.y, inframe.r});
  const double own = inframe.family == linefamily::horizontal ? line.y : line.x;
  // The scaling below divides by this coefficient, so zero must leave first.
  if (own == 0) return std::nullopt;
  return placeline(inframe.family, {line.x / own, line.y / own, line.r / own}, scanrows,
                   scancolumns);
}

}  // namespace gridwarp
