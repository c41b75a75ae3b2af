#pragma once
// Binary PGM ("P5"), the form in which the chain's own programs pass whole images to one
// another through pipes and files that no toolkit program reads: each sample one byte, or two
// (most significant first) when the maximum grey level is above 255. common/imageread reads it
// back to the very values written, with the same header, so a reader sees what the plain form
// would have given it, without the text.

#include <cstdint>

#include "pgm.h"
#include "textout.h"

// The largest sample the binary form holds.
constexpr std::int32_t largestbinarysample = 65535;

// Whether the binary form holds the rows x columns grid: at least one row and one column, and
// every value from 0 to largestbinarysample.
bool binaryholds(gridview<const std::int32_t> grid, std::int32_t rows, std::int32_t columns);

// The header, "P5\nCOLUMNS ROWS\nMAXGREY\n"; maxgrey from 1 to largestbinarysample.
void writebinaryheader(textout& out, std::int32_t columns, std::int32_t rows, std::int32_t maxgrey);
// One row of samples, each from 0 to maxgrey, the maxgrey of the header.
void writebinaryrow(textout& out, const std::int32_t* row, std::int32_t columns,
                    std::int32_t maxgrey);

// The grid as writeinttopgm writes it (the same maximum grey level), in the binary form when
// binaryholds, else in the plain one.
void writeinttobinary(textout& out, gridview<const std::int32_t> grid, std::int32_t rows,
                      std::int32_t columns);
