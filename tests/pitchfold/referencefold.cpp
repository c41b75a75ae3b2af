#include "referencefold.h"

bool referencefold(float px, float py, gridview<double> cells, std::int32_t rows,
                   std::int32_t columns) {
  using pitchfold::advance, pitchfold::lastcoordinate, pitchfold::lininter;
  const float lastrow = lastcoordinate(pitchfold::xdim);
  const float lastcolumn = lastcoordinate(pitchfold::ydim);
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < columns; ++j) {
      for (float d = static_cast<float>(i); d <= lastrow; d = advance(d, px))
        for (float e = static_cast<float>(j); e <= lastcolumn; e = advance(e, py))
          cells[i][j] += static_cast<double>(lininter(d, e));
    }
  }
  return true;
}
