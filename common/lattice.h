#pragma once
// The lattice file: where the spot lattice of a scan lies, as estimated from its spots, and the
// maths that turns the scan into a frame where that lattice is axis-parallel and its spots are
// round, and lines back out of that frame.
//
// The file is text, one named value per line ("name value\n"), reals written with "%.17g" so that
// they read back to the same bits:
//   rows R                 the image size in pixels
//   columns C
//   originrow r            the centre of spot (0, 0)
//   origincolumn c
//   rowsteprow r           from one spot row to the next (a turned grid has a column change too)
//   rowstepcolumn c
//   columnsteprow r        from one spot column to the next
//   columnstepcolumn c
//   spotheight h           mean spot extent along the row step, in pixels
//   spotwidth w            mean spot extent along the column step
// Rows and columns count from 0 at the top left, at pixel centres.

#include <cstdint>
#include <string>

#include "equation.h"
#include "point.h"
#include "textout.h"

struct lattice {
  std::int32_t rows = 0, columns = 0;
  double originrow = 0, origincolumn = 0;
  double rowsteprow = 0, rowstepcolumn = 0;
  double columnsteprow = 0, columnstepcolumn = 0;
  double spotheight = 0, spotwidth = 0;
};

void writelattice(textout& out, const lattice& grid);

// Parses a whole lattice file. Every name must appear once, in any order, each on its own line
// with one blank before its value; the size is whole and positive, the reals finite, the spot
// extents positive and the two steps not parallel. On failure returns false with `why` saying
// what is wrong (no file name in it), and `grid` is unspecified.
bool parselattice(const std::string& text, lattice& grid, std::string& why);

// Reads and parses the file at `path` ("-": standard input); false with `why` = "cannot read
// PATH: REASON" for a file that cannot be read, "PATH: what is wrong" for one that is malformed.
bool readlattice(const char* path, lattice& grid, std::string& why);

// An affine map of pixel coordinates:
//   row'    = rowfromrow * row + rowfromcolumn * column + rowshift
//   column' = columnfromrow * row + columnfromcolumn * column + columnshift
struct affine {
  double rowfromrow = 1, rowfromcolumn = 0, rowshift = 0;
  double columnfromrow = 0, columnfromcolumn = 1, columnshift = 0;
};

point apply(const affine& map, point p);
// The inverse map; `map` must not be singular.
affine inverse(const affine& map);

// The line of the source frame of `map` made of the points that `map` sends onto `line` of its
// target frame: a line is carried from the target frame back to the source by the map that goes
// the other way, with no inverse to round.
lineequation linebefore(const affine& map, const lineequation& line);

// The normalised frame of a lattice.
struct normalframe {
  affine fromscan;  // scan pixel -> frame pixel
  affine toscan;    // frame pixel -> scan pixel
  std::int32_t rows = 0, columns = 0;
  // In the frame the row step is (rowperiod, 0) and the column step (0, columnperiod), both
  // whole pixels; spot (0, 0) lies at (originrow, origincolumn).
  double rowperiod = 0, columnperiod = 0;
  double originrow = 0, origincolumn = 0;
  // The first spot row at or below the frame's top, less than rowperiod + 1 from it, midway
  // between two pixel rows (a whole number and a half); firstcolumn likewise.
  double firstrow = 0, firstcolumn = 0;
  // The spots' extents in the frame, along its rows and its columns.
  double spotheight = 0, spotwidth = 0;
  // How far along each axis from its spot's centre a pixel of a cell may lie and belong to the
  // spot; a whole number and a half, at most half the period.
  double spotreachrows = 0, spotreachcolumns = 0;
};

// The frame of `grid`: the lattice steps are sent to the axes, each scaled so that the spots
// become round with the area they had, to the nearest whole pixel (a lattice already
// axis-parallel with round spots and whole periods keeps its scale), and the frame just covers
// the scan's pixel centres, shifted by less than a pixel so that every spot centre lies midway
// between pixel centres. The chain trains its lines on whole positions: with whole periods
// every spot sits alike within its pixels (periods off whole pixels slid the spots through them,
// and the chain's lines strayed by up to half a pixel along the frame). Midway between pixel
// centres, a spot box's centre (rounded down) lies half a pixel before the spot and the
// training's midline points (rounded up) half a pixel beyond it, so the lines trained between
// them come out midway between the spot rows; an edge pixel more or less that noise makes moves
// a box centre to the whole position on the other side of the spot's own. False when the frame
// would not fit in 2^31 - 1 pixels or a period would round to 0.
bool normalise(const lattice& grid, normalframe& frame);

// The lattice of the file at `path` and its normalised frame; `why` tells what failed: the file
// as readlattice tells it, or a frame too large for normalise.
enum class frameread { ok, unreadable, toolarge };
frameread readframe(const char* path, lattice& grid, normalframe& frame, std::string& why);

// The six arguments of latticeplot that draw the rough grid of the frame, midway between the
// spot rows and columns, or half a pixel past the middle where whole offsets cannot reach it,
// from a line before the first spot row and column (sidelabel gives the first line of a family
// no midline points before it, and the chain's first line lay half a pixel off; the line
// before the spots has none on one side and trains no line):
// spacing of the vertical lines, offset of the horizontal ones, spacing of the horizontal lines,
// offset of the vertical ones, and the column and row limits.
struct plotargs {
  double columnperiod = 0;
  std::int64_t horizontaloffset = 0;
  double rowperiod = 0;
  std::int64_t verticaloffset = 0;
  std::int32_t columnlimit = 0, rowlimit = 0;
};

plotargs latticeplotargs(const normalframe& frame);
