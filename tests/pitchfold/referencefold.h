#pragma once
// The fold as it is defined: one lininter call per sample. The measure of what the production
// kernel must compute, bit for bit.

#include <cstdint>

#include "pitchfold.h"

class referencefold {
 public:
  explicit referencefold(const pitchfold::image& im) : image_(im) {}
  bool operator()(float rowperiod, float columnperiod, gridview<double> cells, std::int32_t rows,
                  std::int32_t columns) const;

 private:
  const pitchfold::image& image_;
};
