#pragma once
// The curves file: the gap lines of a grid whose lattice is warped (rows that bow, periods that
// drift), as they follow the spots. One line per gap line, in the grid file's order:
//
//   F POSITION N ROW COLUMN ROW COLUMN ...
//
// the family ('h' or 'v') and position of the grid file's line, then the number N of points, at
// least 2, and the N points (row, column) where the gap lies midway between the spots of its two
// spot rows (or columns), cell by cell along it, the position with "%.6f" and the points with
// "%.4f". Between two points the gap runs straight. A grid of a straight lattice has none: its
// file is empty.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gridfile.h"
#include "textout.h"

struct curvepoint {
  double row = 0, column = 0;
};

struct gridcurve {
  linefamily family = linefamily::horizontal;
  double position = 0;
  std::vector<curvepoint> points;
};

void writegridcurve(textout& out, const gridcurve& curve);

struct curvesread {
  std::vector<gridcurve> curves;
  // Empty when the text was read; otherwise "line N: what is wrong" of the first bad line.
  std::string problem;
};

// The curves of `text`, as writegridcurve writes them: words separated by "C" white space, the
// numbers finite, N a whole number from 2 with exactly N points after it.
curvesread readcurves(std::string_view text);
