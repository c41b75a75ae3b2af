#pragma once
// The fold as it is defined: one lininter call per sample. The measure of what the production
// kernel must compute, bit for bit.

#include <cstdint>

#include "pitchfold.h"

bool referencefold(float px, float py, gridview<double> cells, std::int32_t rows,
                   std::int32_t columns);
