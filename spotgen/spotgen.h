#pragma once
// The spot-array generator: a plain PGM image of a regular grid of bright spots on a noisy
// background, and the true grid as text, both fixed by the options and the seed alone.
//
// Geometry. Rows count from 0 at the top, columns from 0 at the left; a pixel's value is taken
// at its centre, the integer (row, column). Before rotation, spot row i (i = 0, 1, ...) has its
// centres on row rowoffset + i * rowperiod and spot column j (j = 0, 1, ...) on column
// coloffset + j * colperiod, so the grid starts at the offsets and runs on past the bottom and
// right edges. The whole grid is then turned by `rotation` degrees about the image centre
// ((height - 1) / 2, (width - 1) / 2); a positive angle turns it clockwise as seen on the screen
// (rows grow downwards), so a spot right of the centre moves down.
//
// Randomness comes from splitmix64 used as a counter-based generator: value n of a stream with
// key k is mix(k + (n + 1) * 0x9E3779B97F4A7C15), the n-th output of splitmix64 started at k.
// The keys of the five streams (missing spots, spot peaks, pixel noise, spot sizes, salt) are the
// first five outputs of splitmix64 started at the seed. A spot's draws are indexed by (i, j) and a
// pixel's by its place in the image, so a spot looks the same whatever the size of the image.

#include <cstdint>
#include <string>
#include <vector>

#include "point.h"
#include "textout.h"

namespace spotgen {

enum class shape { gauss, disc, ring };

struct params {
  std::int32_t width = 512, height = 512;
  double rowperiod = 16, colperiod = 16;
  double rowoffset = 8, coloffset = 8;  // half the period unless given
  double radius = 3;
  shape spotshape = shape::gauss;
  // Disc and ring spots add their share of each pixel, from coverage x coverage points spread
  // evenly over it; 0: the pixel's centre alone decides.
  std::int32_t coverage = 0;
  double peak = 200;
  double spread = 0.2;
  double missing = 0;
  double background = 20;
  double noise = 5;
  double rotation = 0;    // degrees
  double aspect = 1;      // spot height over spot width, along the turned grid
  double sizespread = 0;  // each spot's radius times a factor from 1 - sizespread to 1 + sizespread
  double ramp = 0;        // background rise from one end of the image to the other
  double rampangle = 0;   // its direction in degrees: 0 to the right, 90 downwards
  double blur = 0;        // deviation of the Gaussian blur of the spots, in pixels
  double salt = 0;        // share of pixels set to 0 or the maximum grey
  // Blocks (blocks.h): none while the spot counts of a block are 0.
  std::int32_t blockrows = 1, blockcols = 1, blockspotrows = 0, blockspotcols = 0;
  double blockgap = 2, blockshift = 0, blockturn = 0;
  std::uint64_t seed = 1;
  std::int32_t maxgrey = 255;  // the image's maximum grey level; brighter pixels saturate
  // The lattice bent and stretched smoothly (see unturnedcentre in geometry.h).
  double rowbow = 0, colbow = 0, rowdrift = 0, coldrift = 0;
  std::int32_t spotrows = 0, spotcols = 0;  // the array's size in spots, 0: the whole image
  std::int32_t cover = 0;  // 1: the lattice also runs up and left of its first spot
  // Clutter that is not part of the grid (see clutter.h).
  std::int32_t specks = 0, blobs = 0, scratches = 0;
  double speckradius = 1.5;  // the largest speck's radius; the smallest is 0.5
  double frame = 0;          // line width of a frame inside the image border, 0: none
  double framemargin = 4;    // its distance from the border
  double fiducials = 0;      // radius of a mark in each image corner, 0: none
  std::string label;         // a line of text drawn in the bottom left corner
  double labelsize = 14;     // its letter height in pixels
  // A second lattice of the same spots: its period (0: none) and turn, and the column from which
  // it replaces the first (0: laid over the whole image).
  double secondperiod = 0, secondrotation = 0, secondfrom = 0;
  // The columns of the image where this lattice's spot centres may lie, set for a second lattice.
  double fromcol = -1e300, tocol = 1e300;
};

struct arguments {
  params p;
  std::string image, truth;
  std::string intensities;  // the true spots' file, empty for none
};

// One line of --help per option, from the option table: name and what it sets.
struct helpline {
  const char* name;
  const char* what;
};
std::vector<helpline> optionhelp();

// Reads the command line (argv[1] on): options "--name value" in any order and place, "--"
// ending the options, and exactly two other words, IMAGE and TRUTH. Every value is checked
// once all are read, since some limits depend on others. On a fault returns false and sets
// `error` to a one-line message without the program name or a line feed.
bool parseargs(int argc, const char* const* argv, arguments& a, std::string& error);

// The transcendental functions the image needs, built from additions, multiplications and
// divisions alone, so that the image is the same to the last bit on every machine (the C
// library picks different kernels on different processors). Each is within a few units in the
// last place of the exact value.
//   expminus(y) = e^-y for 0 <= y <= 700;
//   lognat(x) = the natural logarithm of x for 0 < x <= 1;
//   sincosturn(u) = sin and cos of 2 pi u for 0 <= u < 1;
//   sincosnear(a) = sin and cos of a for |a| <= pi / 4.
struct sincos {
  double sin, cos;
};
double expminus(double y);
double lognat(double x);
sincos sincosturn(double u);
sincos sincosnear(double a);

// The n-th output of splitmix64 started at `key`.
std::uint64_t splitmix(std::uint64_t key, std::uint64_t n);
// That output as a uniform real in [0, 1): its top 53 bits times 2^-53.
double uniform(std::uint64_t key, std::uint64_t n);

// The centre of spot (i, j) after rotation.
point spotcentre(const params& p, std::int64_t i, std::int64_t j);

// Writes the image: "P2", "<width> <height>", the maximum grey, then one value per line, rows
// from the top, each row from the left. A pixel is background + ramp * t + the sum of the spots
// reaching it (in the order of j, then i, ascending; of i, then j, for turns beyond 45 degrees),
// then the spots of the second lattice and the clutter (clutter.h), all blurred when blur > 0,
// + noise * z, where z is a standard normal drawn by the Box-Muller transform, then rounded to
// the nearest integer (halves up) and clamped to 0..maxgrey; a pixel whose draw u in the salt
// stream is below `salt` then becomes 0 when u < salt / 2 and maxgrey otherwise. t runs from 0
// at the image corner lowest along the ramp direction to 1 at the highest.
// A gauss spot adds peak * f * exp(-d^2 / (2 s^2)) with s = R / 2 at every pixel whose distance
// d from its centre is at most 2 * R; a disc spot adds peak * f where d is at most R; a ring
// spot where d is above R / 2 and at most R. With a coverage N above 0, a disc or ring spot adds
// peak * f * k / N^2 instead, k being the number of the points (row + (a + 1/2) / N - 1/2,
// column + (b + 1/2) / N - 1/2), a and b from 0 to N - 1, where it would add peak * f; with
// aspect 1, a pixel whose centre lies more than half a diagonal (0.7072) within the spot's edges
// takes all, and one beyond its edges by as much none, without its points counted. R is the radius
// times the spot's uniform factor in [1 - sizespread, 1 + sizespread); with an aspect other than 1,
// d is measured with the distance along the turned grid's rows divided by the aspect. f is the
// spot's uniform factor in [1 - spread, 1 + spread); a spot whose draw in the missing stream is
// below `missing`, or beyond the array's spot rows and columns, is left out.
void writeimage(textout& out, const params& p);

// Writes the true grid: rowperiod, colperiod, rowoffset, coloffset and rotation, then every
// gap line midway between two adjacent spot rows (h) or spot columns (v) that both hold a spot
// that is not missing with its centre on the image (rows -0.5 to height - 0.5, columns -0.5 to
// width - 0.5, the borders included). Each line as "h x y r position" or "v x y r position", the
// line x * column + y * row + r = 0 with y = 1 for h and x = 1 for v, and position the row where an
// h line crosses the middle column, or the column where a v line crosses the middle row. A
// lattice that is warped or turned beyond 45 degrees has each gap as the least-squares line
// through the midpoints of its neighbouring spots on the image, in the family of the direction
// it runs closer to. Then one line per piece of clutter (clutter.h).
void writetruth(textout& out, const params& p);

// Writes the true spots (spottruth.h) of a lattice not printed as blocks: every spot drawn with
// its centre on the image, in the order of its spot row, then its column. The second lattice and
// the clutter are left out.
void writeintensities(textout& out, const params& p);

}  // namespace spotgen
