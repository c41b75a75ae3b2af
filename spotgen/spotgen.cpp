#include "spotgen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace spotgen {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;
constexpr std::int32_t maxside = 1000000;
constexpr std::int64_t maxpixels = 2147483646;  // what spotbox can still label

bool isspace_c(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A real is the whole word through strtod, finite.
bool parsereal(const char* s, double& v) {
  if (*s == 0 || isspace_c(*s)) return false;
  char* end = nullptr;
  v = std::strtod(s, &end);
  return *end == 0 && std::isfinite(v);
}

// A whole number is an optional sign and decimal digits up to `limit` in magnitude.
bool parsewhole(const char* s, std::uint64_t limit, bool& negative, std::uint64_t& v) {
  negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (*s == 0) return false;
  v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    const std::uint64_t d = static_cast<std::uint64_t>(*s - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

enum class kind { side, real, shapename, seed };

struct option {
  const char* name;
  kind k;
  std::int32_t params::*side;
  double params::*real;
};

const option options[] = {
    {"width", kind::side, &params::width, nullptr},
    {"height", kind::side, &params::height, nullptr},
    {"rowperiod", kind::real, nullptr, &params::rowperiod},
    {"colperiod", kind::real, nullptr, &params::colperiod},
    {"rowoffset", kind::real, nullptr, &params::rowoffset},
    {"coloffset", kind::real, nullptr, &params::coloffset},
    {"radius", kind::real, nullptr, &params::radius},
    {"shape", kind::shapename, nullptr, nullptr},
    {"peak", kind::real, nullptr, &params::peak},
    {"spread", kind::real, nullptr, &params::spread},
    {"missing", kind::real, nullptr, &params::missing},
    {"background", kind::real, nullptr, &params::background},
    {"noise", kind::real, nullptr, &params::noise},
    {"rotation", kind::real, nullptr, &params::rotation},
    {"seed", kind::seed, nullptr, nullptr},
};

// Sets one option from its word; false with `error` set when the word is not of its kind.
bool setoption(const option& o, const char* word, params& p, std::string& error) {
  const std::string name = std::string("--") + o.name;
  bool negative = false;
  std::uint64_t whole = 0;
  switch (o.k) {
    case kind::side:
      if (!parsewhole(word, static_cast<std::uint64_t>(maxside), negative, whole) || negative ||
          whole == 0) {
        error = name + " must be a whole number from 1 to " + std::to_string(maxside) + ": " + word;
        return false;
      }
      p.*o.side = static_cast<std::int32_t>(whole);
      return true;
    case kind::real:
      if (!parsereal(word, p.*o.real)) {
        error = name + " must be a finite number: " + word;
        return false;
      }
      p.*o.real += 0.0;  // -0 is kept as 0, so that it is never written with a sign
      return true;
    case kind::shapename:
      if (std::strcmp(word, "gauss") == 0) {
        p.spotshape = shape::gauss;
      } else if (std::strcmp(word, "disc") == 0) {
        p.spotshape = shape::disc;
      } else {
        error = name + " must be gauss or disc: " + word;
        return false;
      }
      return true;
    case kind::seed:
      if (!parsewhole(word, UINT64_MAX, negative, whole) || negative) {
        error = name + " must be a whole number from 0 to 18446744073709551615: " + word;
        return false;
      }
      p.seed = whole;
      return true;
  }
  return false;
}

// The limits that tie the values together; the message of the first one broken, or nothing.
std::string checkparams(const params& p) {
  if (static_cast<std::int64_t>(p.width) * p.height > maxpixels)
    return "the image must have fewer than 2147483647 pixels";
  if (!(p.rowperiod >= 1)) return "--rowperiod must be at least 1";
  if (!(p.colperiod >= 1)) return "--colperiod must be at least 1";
  if (!(p.rowoffset >= 0 && p.rowoffset < p.height))
    return "--rowoffset (half the row period unless given) must be at least 0 and less than the "
           "height";
  if (!(p.coloffset >= 0 && p.coloffset < p.width))
    return "--coloffset (half the column period unless given) must be at least 0 and less than "
           "the width";
  if (!(p.radius > 0 && p.radius <= p.rowperiod && p.radius <= p.colperiod))
    return "--radius must be above 0 and at most the smaller period";
  if (!(p.spread >= 0 && p.spread <= 1)) return "--spread must lie from 0 to 1";
  if (!(p.missing >= 0 && p.missing <= 1)) return "--missing must lie from 0 to 1";
  if (!(p.noise >= 0)) return "--noise must be at least 0";
  if (!(p.rotation >= -45 && p.rotation <= 45)) return "--rotation must lie from -45 to 45";
  return {};
}

// The rotation of the grid about the image centre (crow, ccol) by the angle whose sine is s and
// cosine k. Without rotation every position is used as it is, so that an unturned grid is exact.
struct turn {
  double crow, ccol, s, k;
  bool turned;

  explicit turn(const params& p)
      : crow((p.height - 1) / 2.0),
        ccol((p.width - 1) / 2.0),
        s(sincosnear(p.rotation * (pi / 180)).sin),
        k(sincosnear(p.rotation * (pi / 180)).cos),
        turned(p.rotation != 0) {}

  point forward(double row, double col) const {
    if (!turned) return {row, col};
    const double dr = row - crow, dc = col - ccol;
    return {crow + dc * s + dr * k, ccol + dc * k - dr * s};
  }
  point backward(double row, double col) const {
    if (!turned) return {row, col};
    const double dr = row - crow, dc = col - ccol;
    return {crow - dc * s + dr * k, ccol + dc * k + dr * s};
  }
  // Where the turned line of unturned position u (a row, or a column) crosses the middle
  // column (or row), whose unturned position is `centre`.
  double crossing(double u, double centre) const { return turned ? centre + (u - centre) / k : u; }
};

point centreof(const params& p, const turn& t, std::int64_t i, std::int64_t j) {
  return t.forward(p.rowoffset + static_cast<double>(i) * p.rowperiod,
                   p.coloffset + static_cast<double>(j) * p.colperiod);
}

// The counter of spot (i, j) in the streams of missing spots and of peaks.
std::uint64_t spotindex(std::int64_t i, std::int64_t j) {
  return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint64_t>(j);
}

// 1 / k! for k = 0 to 18, each correctly rounded: k! is exact in double up to 18!.
struct factorials {
  double inverse[19];
  constexpr factorials() : inverse() {
    double f = 1;
    for (int k = 0; k < 19; ++k) {
      f *= k > 1 ? k : 1;
      inverse[k] = 1 / f;
    }
  }
};
constexpr factorials taylor;

// 1 / (2k + 1) for k = 0 to 10.
struct oddinverses {
  double inverse[11];
  constexpr oddinverses() : inverse() {
    for (int k = 0; k < 11; ++k) inverse[k] = 1.0 / (2 * k + 1);
  }
};
constexpr oddinverses atanhseries;

// ln 2 in two parts: n * ln2hi is exact for |n| < 2^11.
constexpr double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;

// 2^k for -1022 <= k <= 1023, built from its bits.
double powerof2(int k) {
  const std::uint64_t bits = static_cast<std::uint64_t>(1023 + k) << 52;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// What frexp gives for a positive normal x: m in [1/2, 1) and e with x = m 2^e, from the bits.
double mantissa(double x, int& e) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  e = static_cast<int>(bits >> 52) - 1022;
  bits = (bits & 0x000FFFFFFFFFFFFFu) | 0x3FE0000000000000u;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  return m;
}

// The text of every pixel value 0 to 255 with its line feed, and its length.
struct pixeltexts {
  char text[256][4];
  std::uint8_t length[256];
  constexpr pixeltexts() : text(), length() {
    for (int v = 0; v < 256; ++v) {
      int n = 0;
      if (v >= 100) text[v][n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) text[v][n++] = static_cast<char>('0' + v / 10 % 10);
      text[v][n++] = static_cast<char>('0' + v % 10);
      text[v][n++] = '\n';
      length[v] = static_cast<std::uint8_t>(n);
    }
  }
};
constexpr pixeltexts pixeltext;

}  // namespace

double expminus(double y) {
  // e^-y = 2^-n e^-f with n the integer nearest y / ln 2, so |f| <= ln 2 / 2; e^-f by its
  // Taylor series to the 14th power, whose remainder is below 2^-53.
  const double n = std::floor(y * (1 / 0.69314718055994530942) + 0.5);
  const double x = -((y - n * ln2hi) - n * ln2lo);
  double p = taylor.inverse[14];
  for (int k = 13; k >= 0; --k) p = p * x + taylor.inverse[k];
  return p * powerof2(-static_cast<int>(n));
}

double lognat(double x) {
  // x = m 2^e with sqrt(1/2) <= m < sqrt(2); ln m = 2 atanh(s) with s = (m - 1) / (m + 1),
  // |s| < 0.172, by its series to the 21st power.
  int e = 0;
  double m = x >= 0x1p-1022 ? mantissa(x, e) : std::frexp(x, &e);
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1), z = s * s;
  double p = atanhseries.inverse[10];
  for (int k = 9; k >= 0; --k) p = p * z + atanhseries.inverse[k];
  return e * ln2hi + (e * ln2lo + 2 * s * p);
}

sincos sincosnear(double a) {
  // Taylor series: sin to the 17th power, cos to the 18th; both remainders are below 2^-60.
  const double z = a * a;
  double ps = taylor.inverse[17], pc = taylor.inverse[18];
  for (int k = 7; k >= 0; --k) ps = -ps * z + taylor.inverse[2 * k + 1];
  for (int k = 8; k >= 0; --k) pc = -pc * z + taylor.inverse[2 * k];
  return {a * ps, pc};
}

sincos sincosturn(double u) {
  // 2 pi u = q pi / 2 + a with q the quarter turn nearest 4u and |a| <= pi / 4; 4u and its
  // distance to q are exact.
  const double v = 4 * u;
  const double q = std::floor(v + 0.5);
  const sincos n = sincosnear((v - q) * (pi / 2));
  switch (static_cast<int>(q) & 3) {
    case 1:
      return {n.cos, -n.sin};
    case 2:
      return {-n.sin, -n.cos};
    case 3:
      return {-n.cos, n.sin};
    default:
      return n;
  }
}

bool parseargs(int argc, const char* const* argv, arguments& a, std::string& error) {
  a = arguments{};
  bool rowoffsetgiven = false, coloffsetgiven = false, optionsended = false;
  std::vector<std::string> words;
  for (int n = 1; n < argc; ++n) {
    const char* w = argv[n];
    if (optionsended || std::strncmp(w, "--", 2) != 0) {
      words.emplace_back(w);
      continue;
    }
    if (w[2] == 0) {
      optionsended = true;
      continue;
    }
    const option* o = nullptr;
    for (const option& candidate : options) {
      if (std::strcmp(w + 2, candidate.name) == 0) o = &candidate;
    }
    if (o == nullptr) {
      error = std::string("unknown option ") + w;
      return false;
    }
    if (n + 1 == argc) {
      error = std::string(w) + " needs a value";
      return false;
    }
    if (!setoption(*o, argv[++n], a.p, error)) return false;
    rowoffsetgiven |= o->real == &params::rowoffset;
    coloffsetgiven |= o->real == &params::coloffset;
  }
  if (words.size() != 2) {
    error = "expected IMAGE and TRUTH (usage: spotgen [--name value]... IMAGE TRUTH)";
    return false;
  }
  a.image = words[0];
  a.truth = words[1];
  if (!rowoffsetgiven) a.p.rowoffset = a.p.rowperiod / 2;
  if (!coloffsetgiven) a.p.coloffset = a.p.colperiod / 2;
  error = checkparams(a.p);
  return error.empty();
}

std::uint64_t splitmix(std::uint64_t key, std::uint64_t n) {
  std::uint64_t z = key + (n + 1) * gamma;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double uniform(std::uint64_t key, std::uint64_t n) {
  return static_cast<double>(splitmix(key, n) >> 11) * 0x1p-53;
}

point spotcentre(const params& p, std::int64_t i, std::int64_t j) {
  return centreof(p, turn(p), i, j);
}

void writeimage(textout& out, const params& p) {
  const std::int32_t width = p.width, height = p.height;
  out.put("P2\n");
  out.putint(width);
  out.put(' ');
  out.putint(height);
  out.put("\n255\n");

  const turn t(p);
  const std::uint64_t missingkey = splitmix(p.seed, 0), peakkey = splitmix(p.seed, 1),
                      noisekey = splitmix(p.seed, 2);
  const bool gauss = p.spotshape == shape::gauss;
  const double reach = gauss ? 2 * p.radius : p.radius;  // farthest pixel a spot touches
  const double reachsq = reach * reach;
  const double twosigmasq = p.radius * p.radius / 2;  // 2 s^2 with s = radius / 2

  std::vector<double> spots(static_cast<std::size_t>(width));
  for (std::int32_t r = 0; r < height; ++r) {
    std::fill(spots.begin(), spots.end(), 0.0);
    // The spot columns that can reach row r: those whose unturned centre column lies within the
    // unturned corners of the band of pixels within the reach of the row, and one more on
    // either side.
    double colmin = 0, colmax = 0;
    bool first = true;
    for (double br : {r - reach, r + reach}) {
      for (double bc : {-reach, width - 1 + reach}) {
        const double u = t.backward(br, bc).col;
        colmin = first || u < colmin ? u : colmin;
        colmax = first || u > colmax ? u : colmax;
        first = false;
      }
    }
    const std::int64_t jlo = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor((colmin - p.coloffset) / p.colperiod)) - 1);
    const std::int64_t jhi =
        static_cast<std::int64_t>(std::floor((colmax - p.coloffset) / p.colperiod)) + 1;
    for (std::int64_t j = jlo; j <= jhi; ++j) {
      // The spot rows of this column whose turned centre row lies within the reach of row r,
      // found by undoing the turn, and one more on either side.
      const double ucol = p.coloffset + static_cast<double>(j) * p.colperiod;
      const double lean = t.turned ? (ucol - t.ccol) * t.s : 0;
      const double urlo = t.crossing(r - reach - lean, t.crow);
      const double urhi = t.crossing(r + reach - lean, t.crow);
      const std::int64_t ilo = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(std::floor((urlo - p.rowoffset) / p.rowperiod)) - 1);
      const std::int64_t ihi =
          static_cast<std::int64_t>(std::floor((urhi - p.rowoffset) / p.rowperiod)) + 1;
      for (std::int64_t i = ilo; i <= ihi; ++i) {
        const point c = centreof(p, t, i, j);
        const double dr = r - c.row;
        if (dr * dr > reachsq) continue;
        const std::uint64_t n = spotindex(i, j);
        if (p.missing > 0 && uniform(missingkey, n) < p.missing) continue;
        const double top = p.peak * ((1 - p.spread) + 2 * p.spread * uniform(peakkey, n));
        const double firstcol = std::max(0.0, std::ceil(c.col - reach));
        const double lastcolumn = std::min(width - 1.0, std::floor(c.col + reach));
        if (firstcol > lastcolumn) continue;
        const std::int32_t cend = static_cast<std::int32_t>(lastcolumn);
        for (std::int32_t col = static_cast<std::int32_t>(firstcol); col <= cend; ++col) {
          const double dc = col - c.col;
          const double dsq = dr * dr + dc * dc;
          if (dsq > reachsq) continue;
          spots[static_cast<std::size_t>(col)] += gauss ? top * expminus(dsq / twosigmasq) : top;
        }
      }
    }

    // Pixel p takes part n of Box-Muller pair p / 2: the cosine for even p, the sine for odd.
    constexpr std::int32_t chunk = 1 << 14;  // pixels formatted between two buffer checks
    char* o = nullptr;
    const std::uint64_t rowstart =
        static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(width);
    double zsin = 0;
    for (std::int32_t col = 0; col < width; ++col) {
      if (col % chunk == 0) {
        if (col > 0) out.commit(o);
        o = out.claim(static_cast<std::size_t>(chunk) * 4);  // "255\n" is the longest text
      }
      double v = p.background + spots[static_cast<std::size_t>(col)];
      if (p.noise > 0) {
        const std::uint64_t pix = rowstart + static_cast<std::uint64_t>(col);
        double z = zsin;
        if ((pix & 1) == 0 || col == 0) {
          const std::uint64_t pair = pix >> 1;
          const double u1 = uniform(noisekey, 2 * pair), u2 = uniform(noisekey, 2 * pair + 1);
          const double len = std::sqrt(-2 * lognat(1 - u1));
          const sincos angle = sincosturn(u2);
          zsin = len * angle.sin;
          z = (pix & 1) == 0 ? len * angle.cos : zsin;
        }
        v += p.noise * z;
      }
      const double level = std::floor(v + 0.5);
      const std::int32_t q = !(level > 0)   ? 0
                             : level >= 255 ? 255
                                            : static_cast<std::int32_t>(level);
      std::memcpy(o, pixeltext.text[q], 4);
      o += pixeltext.length[q];
    }
    out.commit(o);
  }
}

void writetruth(textout& out, const params& p) {
  const turn t(p);
  const double tilt = t.turned ? t.s / t.k : 0;  // tan of the rotation
  auto item = [&](const char* name, double v) {
    out.put(name);
    out.put(' ');
    out.putf(v, 6);
    out.put('\n');
  };
  item("rowperiod", p.rowperiod);
  item("colperiod", p.colperiod);
  item("rowoffset", p.rowoffset);
  item("coloffset", p.coloffset);
  item("rotation", p.rotation);

  auto gapline = [&](char family, double x, double y, double r, double position) {
    out.put(family);
    for (double v : {x, y, r, position}) {
      out.put(' ');
      out.putf(v, 6);
    }
    out.put('\n');
  };
  // Gap i lies midway between spot rows (or columns) i and i + 1; `emit` gets its position.
  auto gaps = [&](double offset, double period, double centre, double last, auto emit) {
    for (std::int64_t i = 0;; ++i) {
      const double di = static_cast<double>(i);
      const double here = t.crossing(offset + di * period, centre);
      const double next = t.crossing(offset + (di + 1) * period, centre);
      if (next > last) break;
      if (here >= 0) emit(t.crossing(offset + (di + 0.5) * period, centre));
    }
  };
  // The additions to 0 keep a zero coefficient from being written as -0.
  gaps(p.rowoffset, p.rowperiod, t.crow, p.height - 1.0, [&](double position) {
    // row = position + tilt * (column - ccol)
    gapline('h', 0.0 - tilt, 1, tilt * t.ccol - position, position);
  });
  gaps(p.coloffset, p.colperiod, t.ccol, p.width - 1.0, [&](double position) {
    // column = position - tilt * (row - crow)
    gapline('v', 1, tilt + 0.0, (0.0 - tilt * t.crow) - position, position);
  });
}

}  // namespace spotgen
