#pragma once
// Reading the sizes out of a group list: records scanned the way repeated fscanf calls with the
// group-list pattern scan them (see grouplist.h), so that records may break across lines
// anywhere and the first text that is not a record ends the reading.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace sizefit {

// Where sizes are taken: strictly between `lower` and `upper` when `on`, everywhere otherwise.
struct bounds {
  bool on = false;
  double lower = 0;
  double upper = 0;
};

// What reading a group list gave.
struct takensizes {
  std::vector<double> sizes;  // the sizes taken, in input order
  std::int64_t sized = 0;     // records that carried a size, taken or not
  int readerror = 0;          // errno of a failed read, 0 when the input was read to its end
};

// Reads records until a scan matches no field, taking the size of every record whose scan got
// as far as the size field and whose size lies inside the bounds. A record cut short before its
// size adds nothing, and the next scan goes on from where that one stopped.
takensizes takesizes(int fd, const bounds& where);

// The same reading done with fscanf on a stream: the plain way, kept as the reference that the
// fast reading is checked and measured against.
takensizes takesizes(std::FILE* in, const bounds& where);

}  // namespace sizefit
