#pragma once
// The two maps between a scan printed as blocks and its blocks' crops: each block's crop with
// only its own cells, and a grid line of a crop carried back into the scan with its block.

#include <cstdint>
#include <optional>
#include <vector>

#include "blocklist.h"
#include "gridfile.h"

namespace blockcut {

// The crop of block `b` out of a scan of `scancolumns` columns, row-major: the scan's values
// on the block's cells (fractional spot rows and columns of its lattice from -0.5 to its count
// - 0.5), and elsewhere the level below which a twentieth of those values lie (the background
// gridwarp fills its frame with), so that no spot of a neighbouring block is seen.
std::vector<std::int32_t> crop(const std::int32_t* scan, std::int32_t scancolumns,
                               const blockcrop& b);

// `line` of the crop of block `b` in the scan of `list`, its position there and its block set;
// nothing when it does not cross the middle of the scan.
std::optional<gridline> inscan(const gridline& line, const blockcrop& b, const blocklist& list);

// Where `line` of the crop of block `b` crosses the block's middle spot column (an h line) or
// middle spot row (a v line): the fractional spot row (column) of the block's lattice there.
// A gap line of the block lies between 0 and its last spot row (column); the crop of a turned
// block holds room beyond them, where the chain may train a line on one row of spots.
double spotplace(const gridline& line, const blockcrop& b);
bool withinblock(const gridline& line, const blockcrop& b);

}  // namespace blockcut
