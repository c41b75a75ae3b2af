#pragma once
// What the picture of a scan shows, and the colours it shows it in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curvefile.h"
#include "gridfile.h"
#include "lattice.h"
#include "spottable.h"

namespace gridshow {

// A colour as cairo takes it, each part 0..1.
struct shade {
  double red, green, blue;
};

// The Okabe-Ito colours, told apart with the common colour-vision deficiencies, and white.
constexpr shade orangeshade{230 / 255.0, 159 / 255.0, 0};
constexpr shade skyblueshade{86 / 255.0, 180 / 255.0, 233 / 255.0};
constexpr shade bluishgreenshade{0, 158 / 255.0, 115 / 255.0};
constexpr shade yellowshade{240 / 255.0, 228 / 255.0, 66 / 255.0};
constexpr shade blueshade{0, 114 / 255.0, 178 / 255.0};
constexpr shade vermillionshade{213 / 255.0, 94 / 255.0, 0};
constexpr shade reddishpurpleshade{204 / 255.0, 121 / 255.0, 167 / 255.0};
constexpr shade whiteshade{1, 1, 1};

constexpr shade hlineshade = orangeshade;
constexpr shade vlineshade = skyblueshade;
constexpr shade referenceshade = reddishpurpleshade;  // the chain's lines, dashed
constexpr shade warningshade{1, 0.15, 0.15};
constexpr shade rejectedshade = vermillionshade;  // the cells of a lattice that was refused
// Objects that are not the array's (a label, a fiducial, debris): told apart from spots off
// their cells, which are the array's.
constexpr shade clutteredshade = reddishpurpleshade;

// The colour of a spot's mark by its status.
shade statusshade(spotstatus status);
// The status as the legend names it.
const char* statusword(spotstatus status);

// A place the comparison of the two grids warns about, numbered from 1 in the order given.
struct warningplace {
  double row = 0, column = 0;
};

struct scene {
  std::string name;             // of the scan, for the caption
  std::vector<gridline> lines;  // the grid found
  // The lines of a warped lattice as they follow the spots, drawn in place of the straight
  // lines of the same family and position.
  std::vector<gridcurve> curves;
  std::vector<gridline> reference;  // a second grid, dashed
  std::vector<spotrecord> spots;
  std::optional<lattice> grid;     // the lattice: periods and rotation, the cells of a failure
  std::optional<double> residual;  // of the lattice fit, in pixels
  std::vector<warningplace> warnings;
  std::string failure;  // why the scan has no grid; empty when it has one
  bool legend = false;
};

}  // namespace gridshow
