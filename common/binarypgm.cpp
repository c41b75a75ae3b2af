#include "binarypgm.h"

#include <cstddef>

namespace {

// The largest one-byte sample; the larger ones take two bytes.
constexpr std::int32_t largestbyte = 255;

}  // namespace

bool binaryholds(gridview<const std::int32_t> grid, std::int32_t rows, std::int32_t columns) {
  if (rows < 1 || columns < 1) return false;
  bool inside = true;
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::int32_t* row = grid[r];
    // No early exit inside the row, so that the loop stays one of vector instructions.
    for (std::int32_t c = 0; c < columns; ++c)
      inside &= row[c] >= 0 && row[c] <= largestbinarysample;
    if (!inside) return false;
  }
  return true;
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
  if (!binaryholds(grid, rows, columns)) {
    writeinttopgm(out, grid, rows, columns);
    return;
  }
  const std::int32_t maxgrey = pgmmaxgrey(grid, rows, columns);
  writebinaryheader(out, columns, rows, maxgrey);
  for (std::int32_t r = 0; r < rows; ++r) writebinaryrow(out, grid[r], columns, maxgrey);
}
