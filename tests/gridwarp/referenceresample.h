#pragma once
// The resampling and the background level written the plain way: one affine map call, floor,
// clamp and std::lround per pixel; a full copy partitioned by std::nth_element. The measure of
// what the program's kernels must give, value for value.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lattice.h"

std::int32_t referencebackgroundlevel(const std::int32_t* pixels, std::size_t count);

std::vector<std::int32_t> referenceresample(const std::int32_t* scan, std::int32_t scanrows,
                                            std::int32_t scancolumns, const normalframe& frame,
                                            std::int32_t background);
