#pragma once
// A position in pixel coordinates: a row and a column, 0 at the centre of the top left pixel,
// fractions between pixels.

struct point {
  double row = 0, column = 0;
};
