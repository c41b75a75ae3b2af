#pragma once
// The spot table: one line per spot found and per grid cell inside the image where none was
// found. A header line names the tab-separated columns:
//
//   gridrow gridcol row column minrow mincol maxrow maxcol pixels intensity background status
//
// gridrow and gridcol count the grid's spot rows and columns from 0; row and column are the
// sub-pixel centre ("%.4f"; for a missing spot the cell's lattice position); the box and the
// pixel count are whole numbers; intensity (the sum of the grey values above the background)
// and background are "%.2f". A missing spot has "NA" (no value) in the box, pixel, intensity and
// background columns. The status says how the spot entered the fit. A table of a scan printed as
// blocks has a last column, "block", each record's block number (as in the grid file); a table of
// one grid has none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textout.h"

enum class spotstatus {
  used,     // in the lattice and line fits
  border,   // its group touches the border: only the coordinate the border does not cut is used
  odd,      // far from the usual spot size (a merged blob or a speck): not used
  outlier,  // far from its lattice cell: not used
  missing,  // a grid cell inside the image without a spot
  clutter,  // an object of the clutter table: in no cell, or in one that has its spot
};

// How many statuses there are, and the word of each in the table.
constexpr int spotstatuses = 6;
std::string_view statusname(spotstatus s);

struct spotrecord {
  std::int32_t gridrow = 0, gridcol = 0;
  double row = 0, column = 0;
  std::int32_t minrow = 0, mincol = 0, maxrow = 0, maxcol = 0;
  std::int64_t pixels = 0;
  double intensity = 0, background = 0;
  spotstatus status = spotstatus::used;
  std::int32_t block = -1;  // the spot's block, -1 when the scan is one grid
};

// The header line, then one line per record, in the order given; with the block column when the
// first record has a block.
void writespottable(textout& out, const std::vector<spotrecord>& spots);

struct spottableread {
  std::vector<spotrecord> spots;
  // Empty when the table was read; otherwise "line N: what is wrong" of the first bad line.
  std::string problem;
};

// The records of a spot table written by writespottable.
spottableread readspottable(std::string_view text);
