#pragma once
// (Not named png.h: that is libpng's header.)
// The picture as a PNG image, through libpng.

#include "gridshow.h"
#include "textout.h"

namespace gridshow {

// Whether `path` names a PNG picture: it ends in ".png", in any case.
bool namespng(const char* path);

// The picture as an 8-bit RGB PNG, compressed fast: a picture is for looking at, and the slower
// levels save little on a scan's noise. False when libpng fails (out of memory); what was put
// into `out` is then incomplete.
bool writepng(textout& out, const picture& p);

}  // namespace gridshow
