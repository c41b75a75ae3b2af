#pragma once
// The sum of the channels of one slide, pixel by pixel, in whole numbers, brought into the range
// of a binary PGM (at most 65535) by the fewest halvings.

#include <cstdint>
#include <vector>

#include "imagefile.h"

namespace channelsum {

// How the sum is scaled: every sum, and `top`, shifted right by `shift` bits (halved that many
// times, rounding down).
struct scale {
  std::int64_t top = 0;  // the sum's maximum grey level before the shift
  int shift = 0;
  std::int32_t maxgrey() const { return static_cast<std::int32_t>(top >> shift); }
};

// The scale of the sum of `channels` (at least one, all of one size): `top` is the larger of the
// sum of their maximum grey levels and the largest sum met (a PNM sample may exceed its
// header's maximum), and `shift` the fewest bits that bring it to 65535 or below. False when a
// sample is negative, which a sum of light cannot hold.
bool scaleof(const std::vector<const imagefile*>& channels, scale& s);

// Row `row` of the sum of `channels`, each sum shifted right by `shift`, into `out` (a row's
// columns).
void sumrow(const std::vector<const imagefile*>& channels, std::int32_t row, int shift,
            std::int32_t* out);

}  // namespace channelsum
