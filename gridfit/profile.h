#pragma once
// The centre of a spot along one axis from its profile: the sums of the pixels of a window about
// the spot across the other axis, above the background. The profile of a disc or of a gaussian,
// each integrated over the pixels, is fitted to those sums by least squares. A weighted mean of
// the pixels, however it is windowed, is pulled with the spot's place on the pixel grid where the
// grid samples a sharp edge; a fitted profile that includes the pixels' integration is not.

#include <cstdint>
#include <vector>

namespace gridfit {

enum class profileshape { disc, gauss };

struct profilefit {
  double centre = 0;    // in pixels along the axis
  double size = 0;      // the disc's radius or the gaussian's deviation, in pixels
  double volume = 0;    // the sum of the profile above its base
  double base = 0;      // a level under every sum, from a background a little off
  double residual = 0;  // the sum of the squared differences from the sums
};

// Reusable room for the fit's sums, so that fitting many spots allocates once.
struct profilework {
  std::vector<double> below, density, moment;  // at the pixels' edges
};

// Fits `shape` to values[k], the sum at pixel `first + k`, by damped Gauss-Newton steps from the
// centre `centre` and the size `size`. False when the fit does not settle, when its centre leaves
// the values' span or its size or volume is not positive; `fit` is then undefined.
bool fitprofile(const std::vector<double>& values, std::int32_t first, profileshape shape,
                double centre, double size, profilework& work, profilefit& fit);

}  // namespace gridfit
