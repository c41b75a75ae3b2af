/*
 * Sums into each cell the image samples lying whole periods below and right of it.
 */
#include "referencefold.h"

bool referencefold::operator()(float rowperiod, float columnperiod, gridview<double> cells,
                               std::int32_t rows, std::int32_t columns) const {
  using pitchfold::advance, pitchfold::lastcoordinate, pitchfold::lininter;
  const float lastrow = lastcoordinate(image_.rows());
  const float lastcolumn = lastcoordinate(image_.columns());
  // Cells are added to, not cleared, so they must hold zeros on entry.
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < columns; ++j) {
      // Sample order fixes the rounding of the sum; a start past the last coordinate adds nothing.
      for (float d = static_cast<float>(i); d <= lastrow; d = advance(d, rowperiod))
        for (float e = static_cast<float>(j); e <= lastcolumn; e = advance(e, columnperiod))
          cells[i][j] += static_cast<double>(lininter(image_, d, e));
    }
  }
  return true;
}
