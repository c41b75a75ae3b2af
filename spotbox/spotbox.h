#pragma once
// The spot detector: labels the 8-connected groups of non-zero pixels of an image, measures the
// bounding box of every group, keeps the nearly square boxes of allowed size, and writes the box
// image and the group list.

#include <cstdint>
#include <memory>
#include <vector>

#include "grouplist.h"
#include "pgm.h"
#include "textout.h"

// Whether the size limits apply, and the limits, held in single precision.
struct sizelimits {
  bool limits = true;
  float minsize = 3;
  float maxsize = 20;
};

// The limits given by the words after GROUPLIST on the command line: the word "-nolimits" alone
// switches them off; two words are MINSIZE and MAXSIZE, each converted by strtod (leading
// blanks, the longest numeric prefix, 0 without one) and narrowed to single precision; anything
// else leaves the defaults 3 and 20.
sizelimits readlimits(int count, const char* const* words);

// Memory mapped straight from the kernel, released with munmap.
struct unmap {
  std::size_t bytes = 0;
  void operator()(void* p) const;
};
template <typename T>
using mapped = std::unique_ptr<T[], unmap>;

// The pixel grids of one image, each with a border of one cell around it so that the fill needs
// no bounds test: the border cells hold 0 and count as visited once the labelling starts.
//
// One 32-bit grid serves three purposes in turn. It holds the image as read; the labelling
// replaces each non-zero pixel by the number of its group (1 for the first group found, and so
// on) as it reaches it, which is safe because a pixel's value is looked at only before the fill
// first reaches it; after the group limits are found the grid is cleared and receives the box
// outlines.
struct spotgrids {
  std::int32_t rows = 0, columns = 0;
  std::ptrdiff_t stride = 0;
  mapped<std::int32_t> cells;
  mapped<std::uint8_t> visited;

  // The image part of `cells`, indexed [row][column].
  gridview<std::int32_t> image() const {
    return {cells ? cells.get() + stride + 1 : nullptr, stride};
  }
};

// Allocates zeroed grids for an image of `rows` rows and `columns` columns, untouched, so that
// they take memory only where pixels are written. False when they
// cannot be allocated: an image that pixelcount cannot hold (its labels would not fit 32 bits),
// or too little memory. With no rows, or rows of no columns, the grids are empty and the
// allocation succeeds.
bool allocategrids(spotgrids& g, std::int32_t rows, std::int32_t columns);

struct grouping {
  std::vector<group> groups;  // in scan order, which is ascending label order
  std::int32_t nextlabel;     // the label counter after the scan
};

// The labelling scan (a group is its label and box until the list is written): visits the pixels
// row by row and, within a row, column by column; every pixel that no fill has reached yet takes
// the next label, whether it is on or off, and a pixel that is on starts the fill of its group.
// Group boxes are left at their initial values.
grouping creategroups(spotgrids& g);

// The limits pass: resets every box to rows `rows`..-1 and columns `columns`..-1, then widens
// it to every pixel of its group.
void findgrouplimits(const spotgrids& g, std::vector<group>& groups);

// Length of the box diagonal in pixel steps, and shorter over longer side counted in pixels,
// both in double precision.
double groupsize(const group& b);
double groupratio(const group& b);

// A group is kept when its ratio is strictly above 0.8 and, with limits, its size lies within
// them, both ends included.
bool accept(const group& b, const sizelimits& s);

// Clears the grid and draws the one-pixel outline of every box, on its own border rows and
// columns, with the value 255.
void drawoutput(spotgrids& g, const std::vector<group>& kept);

// Writes one line per group: label, minrow, mincol, maxrow, maxcol, centrerow, centrecol, size
// and ratio, each followed by one blank; the reals like "%g". The centre, size and ratio are
// measured on the box here.
void writegrouplist(textout& out, const std::vector<group>& kept);
