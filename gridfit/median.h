#pragma once
// Medians of the values gridfit measures: the middle value, or for an even count the mean of the
// two middle ones. The faster forms give the same bits as the plain selection.

#include <cstdint>
#include <vector>

namespace gridfit {

// The plain selection, 0 for no values.
double selectmedian(std::vector<double> values);

// The same; the values are left reordered and `scratch` is a buffer of any content. Many values
// of 0 or more (residuals) are counted by their top bits first, and only the bucket of the
// middle is selected among.
double medianinplace(std::vector<double>& values, std::vector<double>& scratch);
double medianinplace(std::vector<double>& values);

// The median of grey values, as selectmedian gives it for them as doubles; the values are left
// reordered and `counts` is a buffer of any content. Values spanning a short range (the
// background around a spot) are counted level by level.
double greymedian(std::vector<std::int32_t>& values, std::vector<std::uint32_t>& counts);

}  // namespace gridfit
