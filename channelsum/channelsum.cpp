/*
 * Adds channels in two passes: scaleof reads every pixel to settle one shift for the whole image,
 * then sumrow adds each row again with it. Call scaleof first, with the same channels, because
 * sumrow checks neither sign nor range.
 */
#include "channelsum.h"

#include <algorithm>

#include "binarypgm.h"

namespace channelsum {

// Three channels of maximum 65535 give top 196605, and two shifts bring it to 49151.
bool scaleof(const std::vector<const imagefile*>& channels, scale& s) {
  s = {};
  for (const imagefile* c : channels) s.top += c->header.maxgrey;
  const std::int32_t rows = channels.front()->rows, columns = channels.front()->columns;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t column = 0; column < columns; ++column) {
      std::int64_t sum = 0;
      for (const imagefile* c : channels) {
        const std::int32_t v = c->view()[row][column];
        if (v < 0) return false;
        sum += v;
      }
      s.top = std::max(s.top, sum);
    }
  }
  while ((s.top >> s.shift) > largestbinarysample) ++s.shift;
  return true;
}

void sumrow(const std::vector<const imagefile*>& channels, std::int32_t row, int shift,
            std::int32_t* out) {
  const std::int32_t columns = channels.front()->columns;
  std::vector<std::int64_t> sums(static_cast<std::size_t>(columns), 0);
  for (const imagefile* c : channels) {
    const std::int32_t* in = c->view()[row];
    for (std::int32_t column = 0; column < columns; ++column) sums[tosize(column)] += in[column];
  }
  for (std::int32_t column = 0; column < columns; ++column) {
    // The narrowing loses nothing, as no sum exceeds the `top` that shift was chosen for.
    out[column] = static_cast<std::int32_t>(sums[tosize(column)] >> shift);
  }
}

}  // namespace channelsum
