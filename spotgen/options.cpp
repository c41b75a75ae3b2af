// The command line of spotgen: the option table (also the source of --help), the reading of
// each value and the limits that tie the values together.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blocks.h"
#include "chars.h"
#include "clutter.h"
#include "font.h"
#include "geometry.h"
#include "spotgen.h"

namespace spotgen {

namespace {

// Turns the command line into an `arguments` value or into one error message. One table ties each
// option name to its kind, the params member it sets and its help line; parseargs looks words up
// there, setoption converts the value by its kind, and optionhelp passes the same rows on for
// --help. Each value is first checked alone, while the words are read. Once they are all read,
// offsets that were not given are derived from the periods, and checkparams tests the values
// against each other. The first problem found ends the work, so the order of the tests decides
// which message the user sees.
constexpr std::int32_t maxside = 1000000;
constexpr std::int64_t maxpixels = 2147483646;  // what spotbox can still label
// The blur kernel reaches 4 deviations to each side: ceil(4 * 100) = 400, and 2 * 400 + 1 = 801
// weights. A larger limit also lengthens the ring of rows held while blurring.
constexpr double maxblur = 100;                 // keeps the kernel within 801 weights
constexpr std::int32_t maxcoverage = 64;        // points a side of a pixel, for discs and rings
constexpr std::uint64_t maxcount = 1000000;     // specks, blobs, scratches, spot rows or columns
constexpr std::uint64_t maxgreylimit = 65535;   // the largest maximum grey of a PGM image
constexpr std::size_t maxlabel = 200;           // characters of a label

// A real is the whole word through strtod, finite.
bool parsereal(const char* s, double& v) {
  // strtod would skip leading white space, and would stop at once on an empty word with *end == 0,
  // which looks like success; both are refused beforehand.
  if (*s == 0 || iswhite(*s)) return false;
  char* end = nullptr;
  v = std::strtod(s, &end);
  // Trailing characters, as in "3px", leave *end nonzero. isfinite refuses "inf", "nan" and words
  // that overflow, such as "1e999", all of which strtod accepts. v has been written even when the
  // result is false.
  return *end == 0 && std::isfinite(v);
}

// A whole number is an optional sign and decimal digits up to `limit` in magnitude.
bool parsewhole(const char* s, std::uint64_t limit, bool& negative, std::uint64_t& v) {
  // Taken from the sign alone, so "-0" counts as negative too and is refused by callers that want
  // no negative numbers.
  negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (*s == 0) return false;
  v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    const std::uint64_t d = static_cast<std::uint64_t>(*s - '0');
    // Tests v * 10 + d > limit without computing it, since that could wrap round. The first half
    // keeps limit - d from going below 0. With limit 65535 and v = 6553, the digit 5 passes, as
    // (65535 - 5) / 10 = 6553, but 6 gives 6552 and is refused.
    if (d > limit || v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

// Selects how setoption reads a word and the range it allows: side is 1 to maxside, count 0 to
// maxcount, flag 0 or 1, grey 1 to maxgreylimit. A new kind needs its own case there, or the
// option fails with an empty message.
enum class kind { side, count, flag, grey, real, shapename, seed, text, path };

// One row of the option table. `whole` must be set for side, count, flag and grey, and `real` for
// real, because setoption uses them without a null test. The other kinds leave both null and are
// stored by code that names their destination.
struct option {
  const char* name;
  kind k;
  std::int32_t params::*whole;
  double params::*real;
  const char* help;
};

// Rows appear in the help in this order, and names are held without their dashes. The values in
// parentheses are only text; the starting values come from arguments{}, so the two must be changed
// together. Two names may set one member, as spread and brightspread do; the one later on the
// command line then wins.
const option options[] = {
    {"width", kind::side, &params::width, nullptr, "image width in pixels (512)"},
    {"height", kind::side, &params::height, nullptr, "image height in pixels (512)"},
    {"rowperiod", kind::real, nullptr, &params::rowperiod, "distance between spot rows (16)"},
    {"colperiod", kind::real, nullptr, &params::colperiod, "distance between spot columns (16)"},
    {"rowoffset", kind::real, nullptr, &params::rowoffset,
     "row of the first spot row, its fraction the sub-pixel phase (half the row period)"},
    {"coloffset", kind::real, nullptr, &params::coloffset,
     "column of the first spot column (half the column period)"},
    {"spotrows", kind::count, &params::spotrows, nullptr,
     "number of spot rows, 0 for as many as the image holds (0)"},
    {"spotcols", kind::count, &params::spotcols, nullptr,
     "number of spot columns, 0 for as many as the image holds (0)"},
    {"cover", kind::flag, &params::cover, nullptr,
     "1: spot rows and columns run on above and left of the first, so that a turned lattice "
     "covers the image (0)"},
    {"radius", kind::real, nullptr, &params::radius, "spot radius (3)"},
    {"shape", kind::shapename, nullptr, nullptr, "gauss, disc or ring (gauss)"},
    {"coverage", kind::count, &params::coverage, nullptr,
     "disc and ring spots add the share of each pixel they cover, counted on N x N points in it; "
     "0: the pixel's centre decides (0)"},
    {"peak", kind::real, nullptr, &params::peak, "spot brightness above the background (200)"},
    {"spread", kind::real, nullptr, &params::spread,
     "each peak varies by a random factor within 1 -+ spread (0.2)"},
    {"brightspread", kind::real, nullptr, &params::spread, "the same as --spread"},
    {"sizespread", kind::real, nullptr, &params::sizespread,
     "each radius varies by a random factor within 1 -+ sizespread (0)"},
    {"aspect", kind::real, nullptr, &params::aspect, "spot height over width along the grid (1)"},
    {"missing", kind::real, nullptr, &params::missing, "chance of each spot being left out (0)"},
    {"background", kind::real, nullptr, &params::background, "background level (20)"},
    {"maxgrey", kind::grey, &params::maxgrey, nullptr,
     "maximum grey level of the image, 1 to 65535; brighter pixels saturate (255)"},
    {"noise", kind::real, nullptr, &params::noise,
     "deviation of the Gaussian noise of every pixel (5)"},
    {"ramp", kind::real, nullptr, &params::ramp, "background rise across the image (0)"},
    {"rampangle", kind::real, nullptr, &params::rampangle,
     "direction of the rise in degrees, 0 to the right, 90 downwards (0)"},
    {"blur", kind::real, nullptr, &params::blur, "deviation of the Gaussian blur, in pixels (0)"},
    {"salt", kind::real, nullptr, &params::salt,
     "share of pixels set to 0 or the maximum grey (0)"},
    {"rotation", kind::real, nullptr, &params::rotation,
     "turn of the grid about the image centre, in degrees, -90 to 90 (0)"},
    {"rowbow", kind::real, nullptr, &params::rowbow,
     "sag of every spot row in the middle of the image, in pixels (0)"},
    {"colbow", kind::real, nullptr, &params::colbow,
     "sideways bend of every spot column in the middle of the image, in pixels (0)"},
    {"rowdrift", kind::real, nullptr, &params::rowdrift,
     "share by which the row period grows from the top to the bottom (0)"},
    {"coldrift", kind::real, nullptr, &params::coldrift,
     "share by which the column period grows from the left to the right (0)"},
    {"specks", kind::count, &params::specks, nullptr,
     "number of specks, discs of radius 0.5 to --speckradius (0)"},
    {"speckradius", kind::real, nullptr, &params::speckradius,
     "largest radius of a speck, at least 0.5; debris as large as the spots or larger (1.5)"},
    {"blobs", kind::count, &params::blobs, nullptr,
     "number of blobs of a deviation of one to two spot radii (0)"},
    {"scratches", kind::count, &params::scratches, nullptr,
     "number of thin straight scratches (0)"},
    {"frame", kind::real, nullptr, &params::frame,
     "line width of a frame inside the image border, 0 for none (0)"},
    {"framemargin", kind::real, nullptr, &params::framemargin,
     "distance of the frame from the border (4)"},
    {"fiducials", kind::real, nullptr, &params::fiducials,
     "radius of a mark in each corner of the image, 0 for none (0)"},
    {"intensities", kind::path, nullptr, nullptr,
     "file written with every spot's true centre, peak and volume (none; not for blocks)"},
    {"label", kind::text, nullptr, nullptr,
     "a line of text (letters, digits, - . : /) in the bottom left corner (none)"},
    {"labelsize", kind::real, nullptr, &params::labelsize, "letter height of the label (14)"},
    {"secondperiod", kind::real, nullptr, &params::secondperiod,
     "period of a second lattice of the same spots, 0 for none (0)"},
    {"secondrotation", kind::real, nullptr, &params::secondrotation,
     "turn of the second lattice, in degrees (0)"},
    {"secondfrom", kind::real, nullptr, &params::secondfrom,
     "column from which the second lattice replaces the first, 0 to lay it over (0)"},
    {"blockrows", kind::side, &params::blockrows, nullptr, "blocks of spots down (1)"},
    {"blockcols", kind::side, &params::blockcols, nullptr, "blocks of spots across (1)"},
    {"blockspotrows", kind::side, &params::blockspotrows, nullptr,
     "spot rows of each block (none: no blocks)"},
    {"blockspotcols", kind::side, &params::blockspotcols, nullptr,
     "spot columns of each block (none: no blocks)"},
    {"blockgap", kind::real, nullptr, &params::blockgap,
     "periods from the facing spots of one block to the next (2)"},
    {"blockshift", kind::real, nullptr, &params::blockshift,
     "each block shifted by up to -+ this many pixels each way (0)"},
    {"blockturn", kind::real, nullptr, &params::blockturn,
     "each block turned about its centre by up to -+ this many degrees (0)"},
    {"seed", kind::seed, nullptr, nullptr, "seed of the random numbers (1)"},
};

// A whole number from `least` to `limit`, or false with `error` set.
bool setwhole(const std::string& name, const char* word, std::uint64_t least, std::uint64_t limit,
              std::int32_t& v, std::string& error) {
  bool negative = false;
  std::uint64_t whole = 0;
  // `least` is tested only after parsing, as parsewhole knows just the upper limit. On failure v
  // keeps its former value.
  if (!parsewhole(word, limit, negative, whole) || negative || whole < least) {
    error = name + " must be a whole number from " + std::to_string(least) + " to " +
            std::to_string(limit) + ": " + word;
    return false;
  }
  // The cast loses nothing: the largest limit passed in is 1000000, well inside 32 bits.
  v = static_cast<std::int32_t>(whole);
  return true;
}

// The names must match exactly, in lower case; p is left alone when none does.
bool setshape(const std::string& name, const char* word, params& p, std::string& error) {
  if (std::strcmp(word, "gauss") == 0) {
    p.spotshape = shape::gauss;
  } else if (std::strcmp(word, "disc") == 0) {
    p.spotshape = shape::disc;
  } else if (std::strcmp(word, "ring") == 0) {
    p.spotshape = shape::ring;
  } else {
    error = name + " must be gauss, disc or ring: " + word;
    return false;
  }
  return true;
}

// Sets one option from its word; false with `error` set when the word is not of its kind.
bool setoption(const option& o, const char* word, params& p, std::string& error) {
  const std::string name = std::string("--") + o.name;
  switch (o.k) {
    case kind::side:
      return setwhole(name, word, 1, static_cast<std::uint64_t>(maxside), p.*o.whole, error);
    case kind::count:
      return setwhole(name, word, 0, maxcount, p.*o.whole, error);
    case kind::flag:
      return setwhole(name, word, 0, 1, p.*o.whole, error);
    case kind::grey:
      return setwhole(name, word, 1, maxgreylimit, p.*o.whole, error);
    case kind::real:
      if (!parsereal(word, p.*o.real)) {
        error = name + " must be a finite number: " + word;
        return false;
      }
      // Under IEEE rounding to nearest, -0.0 + 0.0 is +0.0, and every other finite value stays as
      // it was.
      p.*o.real += 0.0;  // -0 is kept as 0, so that it is never written with a sign
      return true;
    case kind::shapename:
      return setshape(name, word, p, error);
    case kind::seed: {
      bool negative = false;
      // The seed uses the full 64 bits, so it cannot go through setwhole, which stores 32. The
      // digits go straight into p.seed, which may hold part of a number after a failure.
      if (!parsewhole(word, UINT64_MAX, negative, p.seed) || negative) {
        error = name + " must be a whole number from 0 to 18446744073709551615: " + word;
        return false;
      }
      return true;
    }
    case kind::text:
      // Any word is taken here; checkextras tests its length and characters later.
      p.label = word;
      return true;
    case kind::path:  // not a parameter of the image: parseargs keeps it
      return false;
  }
  return false;
}

// The limits of the clutter and of the second lattice; the message of the first one broken.
std::string checkextras(const params& p) {
  // Limits are written as !(wanted condition), a form that would also refuse a NaN, for which
  // every comparison is false.
  if (!(p.frame >= 0 && p.framemargin >= 0)) return "--frame and --framemargin must be at least 0";
  if (!(p.fiducials >= 0)) return "--fiducials must be at least 0";
  // The message spells out both bounds as text, so it must be changed along with specksmallest or
  // maxside.
  if (!(p.speckradius >= specksmallest && p.speckradius <= maxside))
    return "--speckradius must lie from 0.5 to 1000000";
  if (!(p.labelsize >= 7)) return "--labelsize must be at least 7";
  if (p.label.size() > maxlabel) return "--label must have at most 200 characters";
  for (char c : p.label) {
    if (!labelglyph(c)) return "--label may hold letters, digits, blanks and - . : / only";
  }
  // 0 switches the second lattice off, so it must pass although it is below the smallest period;
  // 0.5 or -3 is refused.
  if (!(p.secondperiod == 0 || (p.secondperiod >= 1 && p.secondperiod >= p.radius)))
    return "--secondperiod must be 0, or at least 1 and the radius";
  if (!(p.secondrotation >= -90 && p.secondrotation <= 90))
    return "--secondrotation must lie from -90 to 90";
  if (!(p.secondfrom >= 0 && p.secondfrom < p.width))
    return "--secondfrom must be at least 0 and less than the width";
  return checkblocks(p);
}

// The limits that tie the values together; the message of the first one broken, or nothing.
std::string checkparams(const params& p) {
  // The product is formed in 64 bits because two sides of 1000000 give 10^12. A width of 1000000
  // allows a height of 2147 but not 2148.
  if (static_cast<std::int64_t>(p.width) * p.height > maxpixels)
    return "the image must have fewer than 2147483647 pixels";
  // The periods are tested before the offsets, radius and aspect, whose limits are stated in terms
  // of them.
  if (!(p.rowperiod >= 1)) return "--rowperiod must be at least 1";
  if (!(p.colperiod >= 1)) return "--colperiod must be at least 1";
  // A first spot row or column above or left of the image is cut by the border.
  if (!(p.rowoffset > -p.rowperiod && p.rowoffset < p.height))
    return "--rowoffset (half the row period unless given) must be above minus the row period "
           "and less than the height";
  // The default offset is tested as well: a column period of 2000 on a 512 wide image gives 1000
  // and is refused, though the user never typed an offset. That is why the message mentions the
  // default.
  if (!(p.coloffset > -p.colperiod && p.coloffset < p.width))
    return "--coloffset (half the column period unless given) must be above minus the column "
           "period and less than the width";
  if (!(p.radius > 0 && p.radius <= p.rowperiod && p.radius <= p.colperiod))
    return "--radius must be above 0 and at most the smaller period";
  if (p.coverage > maxcoverage) return "--coverage must be at most 64";
  // With periods of 16 and a radius of 6, an aspect of 2.5 gives 15 and passes, while 3 gives 18
  // and fails.
  if (!(p.aspect > 0 && p.aspect * p.radius <= p.rowperiod && p.aspect * p.radius <= p.colperiod))
    return "--aspect must be above 0, and times the radius at most the smaller period";
  if (!(p.spread >= 0 && p.spread <= 1)) return "--spread must lie from 0 to 1";
  // The bound 1 is excluded, unlike for --spread: a radius factor of 1 - sizespread must stay
  // above 0, whereas a peak may fall to 0.
  if (!(p.sizespread >= 0 && p.sizespread < 1)) return "--sizespread must lie from 0 to below 1";
  if (!(p.blur >= 0 && p.blur <= maxblur)) return "--blur must lie from 0 to 100";
  if (!(p.salt >= 0 && p.salt <= 1)) return "--salt must lie from 0 to 1";
  if (!(p.missing >= 0 && p.missing <= 1)) return "--missing must lie from 0 to 1";
  if (!(p.noise >= 0)) return "--noise must be at least 0";
  if (!(p.rotation >= -90 && p.rotation <= 90)) return "--rotation must lie from -90 to 90";
  if (!(std::fabs(p.rowdrift) <= 0.5 && std::fabs(p.coldrift) <= 0.5))
    return "--rowdrift and --coldrift must lie from -0.5 to 0.5";
  if (!(std::fabs(p.rowbow) <= p.height && std::fabs(p.colbow) <= p.width))
    return "--rowbow must be at most the height, --colbow at most the width";
  return checkextras(p);
}

}  // namespace

std::vector<helpline> optionhelp() {
  std::vector<helpline> lines;
  for (const option& o : options) lines.push_back({o.name, o.help});
  return lines;
}

// Returns true only when `a` is complete and has passed the checks, and `error` is then empty.
// After false, `a` may be partly filled and should not be used. An option given twice keeps its
// last value.
bool parseargs(int argc, const char* const* argv, arguments& a, std::string& error) {
  a = arguments{};
  bool rowoffsetgiven = false, coloffsetgiven = false, optionsended = false;
  std::vector<std::string> words;
  for (int n = 1; n < argc; ++n) {
    const char* w = argv[n];
    // Only words starting with two dashes are options, so "-" or "-x" counts as a path. Paths and
    // options may be mixed in any order.
    if (optionsended || std::strncmp(w, "--", 2) != 0) {
      words.emplace_back(w);
      continue;
    }
    // A bare "--" ends the options, which allows paths that start with two dashes themselves.
    if (w[2] == 0) {
      optionsended = true;
      continue;
    }
    const option* o = nullptr;
    for (const option& candidate : options) {
      // Only the whole name matches: neither shortened names nor the form --name=value are
      // recognised.
      if (std::strcmp(w + 2, candidate.name) == 0) o = &candidate;
    }
    if (o == nullptr) {
      error = std::string("unknown option ") + w;
      return false;
    }
    // Must come before argv[++n] below, which would otherwise step to argc. The next word is taken
    // as the value whatever it looks like, so "--ramp -5" works.
    if (n + 1 == argc) {
      error = std::string(w) + " needs a value";
      return false;
    }
    // Handled here because setoption has only params to write to. An empty path has the same
    // effect as leaving the option out.
    if (o->k == kind::path) {
      a.intensities = argv[++n];
    } else if (!setoption(*o, argv[++n], a.p, error)) {
      return false;
    }
    // Notes that an offset was given, whatever its value, so that an explicit 0 is not replaced by
    // the default. Rows whose `real` is null never match.
    rowoffsetgiven |= o->real == &params::rowoffset;
    coloffsetgiven |= o->real == &params::coloffset;
  }
  if (words.size() != 2) {
    error = "expected IMAGE and TRUTH (usage: spotgen [--name value]... IMAGE TRUTH)";
    return false;
  }
  a.image = words[0];
  a.truth = words[1];
  // Has to wait until all words are read, since the period may follow on the command line, and has
  // to precede checkparams, which tests the offset. A row period of 15 gives 7.5.
  if (!rowoffsetgiven) a.p.rowoffset = a.p.rowperiod / 2;
  if (!coloffsetgiven) a.p.coloffset = a.p.colperiod / 2;
  error = checkparams(a.p);
  // Tested only when checkparams found nothing, so that its message is not overwritten.
  if (error.empty() && !a.intensities.empty() && inblocks(a.p)) {
    error = "--intensities is not written for blocks";
  }
  return error.empty();
}

}  // namespace spotgen
