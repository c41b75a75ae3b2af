#pragma once
// The block list: for a scan printed as blocks, where each block's own crop lies in the scan
// and the block's lattice in that crop, so that the chain can run on every block alone.
//
// Text, one line per item, numbers separated by single blanks, reals written with "%.17g" so
// that they read back to the same bits. The first line is the scan's size, "ROWS COLUMNS"; a
// scan of one grid has no more lines. Then one line per block, in the order of its number:
//   N TOP LEFT SPOTROWS SPOTCOLUMNS ROWS COLUMNS ORIGINROW ORIGINCOLUMN ROWSTEPROW ROWSTEPCOLUMN
//     COLUMNSTEPROW COLUMNSTEPCOLUMN SPOTHEIGHT SPOTWIDTH
// N the block's number (as in the grid file), TOP and LEFT the scan pixel of the crop's first
// row and column, SPOTROWS and SPOTCOLUMNS the block's spot rows and columns, and from ROWS on
// the block's lattice with the crop as its image (the fields of the lattice file, in its order).

#include <cstdint>
#include <string>
#include <vector>

#include "lattice.h"
#include "textout.h"

struct blockcrop {
  std::int32_t number = 0;
  std::int32_t top = 0, left = 0;
  std::int32_t spotrows = 0, spotcolumns = 0;
  lattice grid;  // in the crop: rows and columns are the crop's size
};

struct blocklist {
  std::int32_t rows = 0, columns = 0;  // the scan's
  std::vector<blockcrop> blocks;
};

void writeblocklist(textout& out, const blocklist& list);

// Parses a whole block list: the size, then every block as above; the numbers whole words
// ("C" strtod for the reals, finite), the crops inside the scan, the counts positive, each
// lattice as parselattice holds it. False with `why` saying what is wrong ("line N: ...").
bool parseblocklist(const std::string& text, blocklist& list, std::string& why);

// Reads and parses the file at `path`; false with `why` = "cannot read PATH: REASON" or
// "PATH: line N: what is wrong".
bool readblocklist(const char* path, blocklist& list, std::string& why);
