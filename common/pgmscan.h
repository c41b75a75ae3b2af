#pragma once
// The number scanners of the PGM reader, which read the pixel values lying wholly inside one
// loaded piece of the file, and the reader parameterised by its scanner, so that the plain
// scanner can stand beside the fast one in tests and benchmarks. A piece is the bytes
// [p, end) followed by a 0 byte.

#include <cstdint>

#include "pgm.h"

struct scanned {
  const unsigned char* next;  // where the reading stopped
  std::int64_t count;         // how many values were read
};

// Reads whitespace-separated numbers from p into out[0 ...], at most `count`. Each number is an
// optional sign and at most ten digits within 32 bits, and it is read only when its sign, ten
// digits and the byte after them would fit in the piece, so that a number cut by the end of the
// piece is never taken whole. Stops before the first number it cannot read, after the whitespace
// before it; the caller's exact reading decides there. After `count` numbers it stops right
// after the last.
scanned scanplain(const unsigned char* p, const unsigned char* end, std::int32_t* out,
                  std::int64_t count);

// The same result as scanplain, faster on unsigned numbers of a few digits between whitespace:
// they are found 64 bytes at a time, and what is anything else goes through scanplain.
scanned scanpiece(const unsigned char* p, const unsigned char* end, std::int32_t* out,
                  std::int64_t count);

using piecescanner = scanned (*)(const unsigned char*, const unsigned char*, std::int32_t*,
                                 std::int64_t);

// readpgmvalues with `scan` for the numbers inside each piece; readpgmvalues uses scanpiece.
std::int64_t readpgmvalueswith(pgminput& in, std::int32_t* out, std::int64_t count,
                               piecescanner scan);
