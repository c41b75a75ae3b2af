#pragma once
// The rough grid: a family of vertical segments spaced by one period and a family of horizontal
// segments spaced by the other, each starting half of the other period beyond an offset and
// ending at the last member of its series that does not pass a limit. Positions, spacings and
// the derived ends are single precision; the few steps done in double precision say so.

#include <cstdint>

#include "textout.h"

namespace latticeplot {

// A real argument: converted in double precision by strtod (leading blanks, longest numeric
// prefix, exponents, "inf" and "nan"), then narrowed to single precision. Text that does not
// begin with a number gives 0.
float realargument(const char* text);

// An integer argument: base 10 like strtol (leading blanks and a sign; the conversion stops at
// the first character that is not a digit, so "12.7" gives 12). A value outside the 32-bit range
// gives the nearest 32-bit value rather than wrapping round. Text that does not begin with a
// number gives 0.
std::int32_t integerargument(const char* text);

// offset + 0.5 * period in double precision, narrowed: the first position of a family.
float firstposition(std::int32_t offset, float period);

// The last member of first, first + step, first + 2 step, ... that does not pass `limit`:
// k = floor((limit - first) / step), all in single precision, then k * step + first in double
// precision, narrowed. Not a number when step is 0 or not a number.
float lastposition(std::int32_t limit, float first, float step);

// One family of segments. Its running position starts at `first` and advances by `step` in
// single precision while floor(position + 0.5) is not greater than floor(last + 0.5), both in
// double precision; a position or limit that is not a number fails the test.
struct family {
  float first;
  float step;
  float last;
};

// Whether the running position of `f` comes to a position that fails the stop test. It does
// not when the position stops changing (a step too small for its magnitude, or a position
// that has become infinite) or moves backwards while the test still holds, since from there
// the test holds for ever.
bool ends(const family& f);

// Writes one line-list line per position of `f` that passes the stop test: vertical segments
// from (x, from) to (x, to), or horizontal ones from (from, y) to (to, y). Returns the first
// position that failed the test. `f` must end.
float writevertical(textout& out, const family& f, float from, float to);
float writehorizontal(textout& out, const family& f, float from, float to);

}  // namespace latticeplot
