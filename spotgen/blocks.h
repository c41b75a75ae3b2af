#pragma once
// Arrays printed as blocks: a layout of blockrows x blockcols blocks, each of blockspotrows x
// blockspotcols spots on the grid's periods, neighbouring blocks `blockgap` periods apart from
// the facing spot rows (columns) of one to those of the next. Each block is turned about its own
// centre by a uniform draw within +-blockturn degrees and shifted by uniform draws within
// +-blockshift pixels along the rows and the columns, before the whole grid is turned about the
// image centre. Block n = a * blockcols + b (block row a, block column b) takes draws 3n, 3n + 1
// and 3n + 2 (row shift, column shift, turn) of the sixth stream, keyed by the sixth output of
// splitmix64 started at the seed; its spot (i, j) takes the draws of spot
// (a * blockspotrows + i, b * blockspotcols + j) in the other streams.

#include <cstdint>
#include <vector>

#include "spotgen.h"
#include "textout.h"

namespace spotgen {

// Whether the options ask for blocks.
bool inblocks(const params& p);

// The limits of the block options; the message of the first one broken, or nothing.
std::string checkblocks(const params& p);

// The spots of all blocks that are not missing, each with its draw index, found by image row.
class blockspots {
 public:
  struct spot {
    point centre;
    std::uint64_t index;
  };
  // `reach`: how far a spot reaches from its centre, in pixels.
  blockspots(const params& p, double reach);
  // The spots that can reach image row r, in the order of their spot column, then spot row.
  const std::vector<std::uint32_t>& near(std::int32_t r) const {
    return rows_[static_cast<std::size_t>(r)];
  }
  const spot& at(std::uint32_t k) const { return spots_[k]; }

 private:
  std::vector<spot> spots_;
  std::vector<std::vector<std::uint32_t>> rows_;
};

// Writes the true grid of the blocks, after the five named values: one line per block,
// "block N blockrow A blockcolumn B rowshift S colshift T turn U", then the gap lines of each
// block, h then v, each with N as a sixth field. A block's gap is listed when both of its spot
// rows (columns) hold a spot that is not missing with its centre on the image.
void writeblocktruth(textout& out, const params& p);

}  // namespace spotgen
