#include "binarypgm.h"

#include <algorithm>
#include <cstddef>

namespace {

// The largest one-byte sample; the larger ones take two bytes.
constexpr std::int32_t largestbyte = 255;

// Whether the grid has a row and a column and its values lie from 0 to largestbinarysample, and
// the largest of them, in one pass.
bool binaryrange(gridview<const std::int32_t> grid, std::int32_t rows, std::int32_t columns,
                 std::int32_t& largest) {
  if (rows < 1 || columns < 1) return false;
  largest = 0;
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t least = 0, most = 0;
    valuerange(grid[r], static_cast<std::size_t>(columns), least, most);
    if (least < 0 || most > largestbinarysample) return false;
    largest = std::max(largest, most);
  }
  return true;
}

}  // namespace

bool binaryholds(gridview<const std::int32_t> grid, std::int32_t rows, std::int32_t columns) {
  std::int32_t largest = 0;
  return binaryrange(grid, rows, columns, largest);
}

void writebinaryheader(textout& out, std::int32_t columns, std::int32_t rows,
                       std::int32_t maxgrey) {
  writeheaderas(out, "P5", columns, rows, maxgrey);
}

void writebinaryrow(textout& out, const std::int32_t* row, std::int32_t columns,
                    std::int32_t maxgrey) {
  // Samples are written in pieces between two checks of the buffer.
  constexpr std::int32_t chunk = 1 << 16;
  const bool wide = maxgrey > largestbyte;
  for (std::int32_t c = 0; c < columns;) {
    const std::int32_t stop = columns - c > chunk ? c + chunk : columns;
    char* o = out.claim(static_cast<std::size_t>(stop - c) * (wide ? 2 : 1));
    if (wide) {
      for (; c < stop; ++c) {
        *o++ = static_cast<char>(row[c] >> 8);
        *o++ = static_cast<char>(row[c] & largestbyte);
      }
    } else {
      for (; c < stop; ++c) *o++ = static_cast<char>(row[c]);
    }
    out.commit(o);
  }
}

void writeinttobinary(textout& out, gridview<const std::int32_t> grid, std::int32_t rows,
                      std::int32_t columns) {
  std::int32_t largest = 0;
  if (!binaryrange(grid, rows, columns, largest)) {
    writeinttopgm(out, grid, rows, columns);
    return;
  }
  // As pgmmaxgrey gives it: 255, or the largest value when that is above.
  const std::int32_t maxgrey = std::max(largestbyte, largest);
  writebinaryheader(out, columns, rows, maxgrey);
  for (std::int32_t r = 0; r < rows; ++r) writebinaryrow(out, grid[r], columns, maxgrey);
}
