#include "gridtrain.h"

#include <algorithm>
#include <cmath>

#include "trainingset.h"

namespace gridtrain {

bool bothclasses(std::string_view text) {
  bool seen[2] = {false, false};
  while (!text.empty() && !(seen[0] && seen[1])) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    trainingpoint p{};
    if (readpoint(text.substr(0, end), p)) seen[p.label == pointlabel::plus] = true;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return seen[0] && seen[1];
}

bool position(linefamily side, double x, double y, double r, std::int32_t rows, std::int32_t columns,
              double& where) {
  if (side == linefamily::horizontal) {
    if (y == 0) return false;
    where = -(x * (columns - 1) / 2 + r) / y;
  } else {
    if (x == 0) return false;
    where = -(y * (rows - 1) / 2 + r) / x;
  }
  return std::isfinite(where);
}

}  // namespace gridtrain
