#pragma once
// What a found grid cannot stand behind on its own: cells left empty in numbers or patterns
// that a wrong lattice, or spots too faint for the mask, would leave.

#include <cstdint>
#include <string>
#include <vector>

#include "spottable.h"

namespace gridfit {

// The warnings of a grid's spot table (its cells, missing ones included) over the cells of
// spot rows 0 to rowcount - 1 and columns 0 to columncount - 1, in this order: more
// than a third of the cells empty; the empty cells a checkerboard (a basis turned by 45 degrees
// from the spots' own); every other spot row, or column, empty (a period half the true one).
std::vector<std::string> cellwarnings(const std::vector<spotrecord>& table, std::int32_t rowcount,
                                      std::int32_t columncount);

}  // namespace gridfit
