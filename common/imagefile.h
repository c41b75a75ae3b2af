#pragma once
// A whole plain PGM image in memory, for the programs that read an image once and work on all of
// it: spotmask and gridshow. The path "-" stands for standard input when reading and standard
// output when writing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chars.h"
#include "pgm.h"
#include "textout.h"

struct imagefile {
  pgmheader header;                    // as read
  std::int32_t rows = 0, columns = 0;  // as held (below)
  std::int64_t pixelsread = 0;         // of an image whose data ends early
  // rows x columns values, row-major.
  std::unique_ptr<std::int32_t[], freer> pixels;

  std::size_t size() const {
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  }
  gridview<std::int32_t> view() const { return {pixels.get(), columns}; }
};

// `unreadable`: an image of another format that its reader refuses (common/imageread).
enum class imageload { ok, notp2, toolarge, truncated, unreadable };

// Reads the image at `path` with the PGM reader. A header of no rows, or of rows with no
// columns, gives an empty image (0 rows, or rows of 0 columns). What pixelcount cannot hold, or
// too little memory, is `toolarge`, with the rows and columns as read in `im` (after the rule
// above). Pixel data that ends before the header's count is `truncated`, with the number read in
// im.pixelsread: a regular file too short for its header is refused before the pixels are
// allocated, and other inputs are held in memory that grows with what they deliver, so that a
// header claiming a huge image costs nothing more than the input.
imageload loadimage(const char* path, imagefile& im);

// What went wrong when `im` was loaded from `path` with the result `status` (not `ok`), as one
// line without the program's name; each program maps `toolarge` and the rest to its statuses.
std::string imageloadproblem(imageload status, const char* path, const imagefile& im);

// The output for `path`, created with textout::create, or standard output for "-".
textout createoutput(const char* path);
