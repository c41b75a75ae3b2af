#pragma once
// A whole plain PGM image in memory, for the programs that read an image once and work on all of
// it: spotmask and gridshow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pgm.h"

struct imagefile {
  struct freer {
    void operator()(void* p) const { std::free(p); }
  };

  std::int32_t rows = 0, columns = 0, vmax = 0;
  // rows x columns values, row-major; the pixels a short or malformed file does not give are 0.
  std::unique_ptr<std::int32_t[], freer> pixels;

  std::size_t size() const {
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  }
  gridview<std::int32_t> view() const { return {pixels.get(), columns}; }
};

enum class imageload { ok, notp2, toolarge };

// Reads the image at `path` with readpgmheader (which writes the "Image is" line) and
// readpgmpixels. A header of no rows, or of rows with no columns, gives an empty image; a
// negative column count with rows, 2^31 - 1 pixels or more, or too little memory is `toolarge`,
// with the header's numbers left in `im` (rows and columns as read, after the rules above).
imageload loadimage(const char* path, imagefile& im);
