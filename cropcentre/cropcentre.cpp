/*
 * Sizes a window along each axis separately, then halves the leftover pixels to place it.
 */
#include "cropcentre.h"

#include <algorithm>
#include <cmath>

namespace cropcentre {

namespace {

// ceil(periods * period) pixels, at most `size`.
std::int32_t span(double periods, double period, std::int32_t size) {
  const double wanted = std::ceil(periods * period);
  // Compared as doubles before the cast, so a product beyond 32 bits yields size, not an
  // overflowing conversion.
  return wanted >= size ? size : static_cast<std::int32_t>(wanted);
}

}  // namespace

window centred(double periods, double columnperiod, double rowperiod, std::int32_t rows,
               std::int32_t columns) {
  window w{};
  w.rows = span(periods, rowperiod, rows);
  w.columns = span(periods, columnperiod, columns);
  // 101 rows less 48 leave 53: 26 above, 27 below.
  w.top = (rows - w.rows) / 2;
  w.left = (columns - w.columns) / 2;
  return w;
}

}  // namespace cropcentre
