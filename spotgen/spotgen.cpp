#include "spotgen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "blocks.h"
#include "chars.h"

namespace spotgen {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;
constexpr std::int32_t maxside = 1000000;
constexpr std::int64_t maxpixels = 2147483646;  // what spotbox can still label
constexpr double maxblur = 100;                 // keeps the kernel within 801 weights
constexpr double blurreach = 4;                 // kernel half-width in deviations

// A real is the whole word through strtod, finite.
bool parsereal(const char* s, double& v) {
  if (*s == 0 || iswhite(*s)) return false;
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
    {"aspect", kind::real, nullptr, &params::aspect},
    {"sizespread", kind::real, nullptr, &params::sizespread},
    {"brightspread", kind::real, nullptr, &params::spread},
    {"ramp", kind::real, nullptr, &params::ramp},
    {"rampangle", kind::real, nullptr, &params::rampangle},
    {"blur", kind::real, nullptr, &params::blur},
    {"salt", kind::real, nullptr, &params::salt},
    {"seed", kind::seed, nullptr, nullptr},
    {"blockrows", kind::side, &params::blockrows, nullptr},
    {"blockcols", kind::side, &params::blockcols, nullptr},
    {"blockspotrows", kind::side, &params::blockspotrows, nullptr},
    {"blockspotcols", kind::side, &params::blockspotcols, nullptr},
    {"blockgap", kind::real, nullptr, &params::blockgap},
    {"blockshift", kind::real, nullptr, &params::blockshift},
    {"blockturn", kind::real, nullptr, &params::blockturn},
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
  // A first spot row or column above or left of the image is cut by the border.
  if (!(p.rowoffset > -p.rowperiod && p.rowoffset < p.height))
    return "--rowoffset (half the row period unless given) must be above minus the row period "
           "and less than the height";
  if (!(p.coloffset > -p.colperiod && p.coloffset < p.width))
    return "--coloffset (half the column period unless given) must be above minus the column "
           "period and less than the width";
  if (!(p.radius > 0 && p.radius <= p.rowperiod && p.radius <= p.colperiod))
    return "--radius must be above 0 and at most the smaller period";
  if (!(p.aspect > 0 && p.aspect * p.radius <= p.rowperiod && p.aspect * p.radius <= p.colperiod))
    return "--aspect must be above 0, and times the radius at most the smaller period";
  if (!(p.spread >= 0 && p.spread <= 1)) return "--spread must lie from 0 to 1";
  if (!(p.sizespread >= 0 && p.sizespread < 1)) return "--sizespread must lie from 0 to below 1";
  if (!(p.blur >= 0 && p.blur <= maxblur)) return "--blur must lie from 0 to 100";
  if (!(p.salt >= 0 && p.salt <= 1)) return "--salt must lie from 0 to 1";
  if (!(p.missing >= 0 && p.missing <= 1)) return "--missing must lie from 0 to 1";
  if (!(p.noise >= 0)) return "--noise must be at least 0";
  if (!(p.rotation >= -45 && p.rotation <= 45)) return "--rotation must lie from -45 to 45";
  return checkblocks(p);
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

namespace {

// The range of unturned rows (or columns) of the turned rectangle of rows rowfirst to rowlast
// and columns colfirst to collast: the least and greatest of its four corners undone.
struct span {
  double least, greatest;
};
span unturnedspan(const turn& t, double rowfirst, double rowlast, double colfirst, double collast,
                  bool rows) {
  span s{0, 0};
  bool first = true;
  for (double br : {rowfirst, rowlast}) {
    for (double bc : {colfirst, collast}) {
      const point u = t.backward(br, bc);
      const double v = rows ? u.row : u.col;
      s.least = first || v < s.least ? v : s.least;
      s.greatest = first || v > s.greatest ? v : s.greatest;
      first = false;
    }
  }
  return s;
}

// One less than the index of the spot row (or column) just before an unturned position, at
// least 0; lastindex: one more than it.
std::int64_t firstindex(double position, double offset, double period) {
  return std::max<std::int64_t>(
      0, static_cast<std::int64_t>(std::floor((position - offset) / period)) - 1);
}
std::int64_t lastindex(double position, double offset, double period) {
  return static_cast<std::int64_t>(std::floor((position - offset) / period)) + 1;
}

bool spotmissing(const params& p, std::uint64_t missingkey, std::uint64_t n) {
  return p.missing > 0 && uniform(missingkey, n) < p.missing;
}

// Draws the spots reaching one image row, before blur and noise.
class spotdrawer {
 public:
  explicit spotdrawer(const params& p)
      : p_(p),
        t_(p),
        missingkey_(splitmix(p.seed, 0)),
        peakkey_(splitmix(p.seed, 1)),
        sizekey_(splitmix(p.seed, 3)),
        gauss_(p.spotshape == shape::gauss),
        elliptic_(p.aspect != 1),
        sized_(p.sizespread > 0),
        // The largest spot reaches this far; with aspect 1 and no size spread it is the reach of
        // every spot.
        maxreach_((gauss_ ? 2 * p.radius : p.radius) * (1 + p.sizespread) *
                  std::max(1.0, p.aspect)) {
    if (inblocks(p)) blocks_.emplace(p, maxreach_);
  }

  // Sets `sums` (one per column) to the sum of the spots at row r.
  void draw(std::int32_t r, std::vector<double>& sums) const {
    std::fill(sums.begin(), sums.end(), 0.0);
    if (blocks_) {
      for (const std::uint32_t k : blocks_->near(r)) {
        const blockspots::spot& s = blocks_->at(k);
        addspot(s.index, s.centre, r - s.centre.row, sums);
      }
      return;
    }
    const std::int32_t width = p_.width;
    const double maxreachsq = maxreach_ * maxreach_;
    // The spot columns that can reach row r: those whose unturned centre column lies within the
    // unturned corners of the band of pixels within the reach of the row, and one more on
    // either side.
    const span cols =
        unturnedspan(t_, r - maxreach_, r + maxreach_, -maxreach_, width - 1 + maxreach_, false);
    const std::int64_t jlo = firstindex(cols.least, p_.coloffset, p_.colperiod);
    const std::int64_t jhi = lastindex(cols.greatest, p_.coloffset, p_.colperiod);
    for (std::int64_t j = jlo; j <= jhi; ++j) {
      // The spot rows of this column whose turned centre row lies within the reach of row r,
      // found by undoing the turn, and one more on either side.
      const double ucol = p_.coloffset + static_cast<double>(j) * p_.colperiod;
      const double lean = t_.turned ? (ucol - t_.ccol) * t_.s : 0;
      const double urlo = t_.crossing(r - maxreach_ - lean, t_.crow);
      const double urhi = t_.crossing(r + maxreach_ - lean, t_.crow);
      const std::int64_t ilo = firstindex(urlo, p_.rowoffset, p_.rowperiod);
      const std::int64_t ihi = lastindex(urhi, p_.rowoffset, p_.rowperiod);
      for (std::int64_t i = ilo; i <= ihi; ++i) {
        const point c = centreof(p_, t_, i, j);
        const double dr = r - c.row;
        if (dr * dr > maxreachsq) continue;
        const std::uint64_t n = spotindex(i, j);
        if (spotmissing(p_, missingkey_, n)) continue;
        addspot(n, c, dr, sums);
      }
    }
  }

 private:
  void addspot(std::uint64_t n, point c, double dr, std::vector<double>& sums) const {
    const double top = p_.peak * ((1 - p_.spread) + 2 * p_.spread * uniform(peakkey_, n));
    const double radius =
        sized_ ? p_.radius * ((1 - p_.sizespread) + 2 * p_.sizespread * uniform(sizekey_, n))
               : p_.radius;
    const double reach = gauss_ ? 2 * radius : radius;  // in the spot's own measure
    const double reachsq = reach * reach;
    const double extent = reach * std::max(1.0, p_.aspect);  // in pixels, along any direction
    if (dr * dr > extent * extent) return;
    const double twosigmasq = radius * radius / 2;  // 2 s^2 with s = radius / 2
    const double firstcol = std::max(0.0, std::ceil(c.col - extent));
    const double lastcolumn = std::min(p_.width - 1.0, std::floor(c.col + extent));
    if (firstcol > lastcolumn) return;
    const std::int32_t cend = static_cast<std::int32_t>(lastcolumn);
    for (std::int32_t col = static_cast<std::int32_t>(firstcol); col <= cend; ++col) {
      const double dc = col - c.col;
      double dsq = dr * dr + dc * dc;
      if (elliptic_) {
        // The offset along the turned grid: its rows shrink by the aspect.
        const double along = (dr * t_.k - dc * t_.s) / p_.aspect;
        const double across = dr * t_.s + dc * t_.k;
        dsq = along * along + across * across;
      }
      if (dsq > reachsq) continue;
      sums[static_cast<std::size_t>(col)] += gauss_ ? top * expminus(dsq / twosigmasq) : top;
    }
  }

  const params& p_;
  const turn t_;
  const std::uint64_t missingkey_, peakkey_, sizekey_;
  const bool gauss_, elliptic_, sized_;
  const double maxreach_;
  std::optional<blockspots> blocks_;
};

// exp(-y) where it is above 0 in double, else 0.
double weight(double y) {
  constexpr double farthest = 700;  // e^-700 is still a normal double
  return y > farthest ? 0 : expminus(y);
}

// The spot rows of a spotdrawer, blurred by a separable Gaussian kernel of a deviation above 0. The rows the kernel
// spans are kept in a ring, each drawn once, so rows must be asked for in increasing order.
class blurredrows {
 public:
  blurredrows(const spotdrawer& drawer, double deviation, std::int32_t height, std::int32_t width)
      : drawer_(drawer), height_(height) {
    reach_ = static_cast<std::int32_t>(std::ceil(blurreach * deviation));
    const double twovariance = 2 * deviation * deviation;
    for (std::int32_t k = 0; k <= reach_; ++k) {
      weights_.push_back(weight(static_cast<double>(k) * k / twovariance));
    }
    double total = 0;
    for (std::int32_t k = -reach_; k <= reach_; ++k) total += weights_[index(k)];
    for (double& w : weights_) w /= total;
    ring_.assign(static_cast<std::size_t>(2 * reach_ + 1),
                 std::vector<double>(static_cast<std::size_t>(width)));
    column_.resize(static_cast<std::size_t>(width));
  }

  void draw(std::int32_t r, std::vector<double>& sums) {
    const std::int32_t last = std::min(height_ - 1, r + reach_);
    for (; drawn_ < last; ++drawn_) drawer_.draw(drawn_ + 1, ringrow(drawn_ + 1));
    std::fill(column_.begin(), column_.end(), 0.0);
    for (std::int32_t k = -reach_; k <= reach_; ++k) {
      const std::vector<double>& source = ringrow(std::clamp(r + k, 0, height_ - 1));
      const double w = weights_[index(k)];
      for (std::size_t c = 0; c < column_.size(); ++c) column_[c] += w * source[c];
    }
    const std::int32_t lastcol = static_cast<std::int32_t>(column_.size()) - 1;
    for (std::int32_t c = 0; c <= lastcol; ++c) {
      double s = 0;
      for (std::int32_t k = -reach_; k <= reach_; ++k) {
        s += weights_[index(k)] * column_[static_cast<std::size_t>(std::clamp(c + k, 0, lastcol))];
      }
      sums[static_cast<std::size_t>(c)] = s;
    }
  }

 private:
  static std::size_t index(std::int32_t k) { return static_cast<std::size_t>(k < 0 ? -k : k); }
  std::vector<double>& ringrow(std::int32_t r) {
    return ring_[static_cast<std::size_t>(r) % ring_.size()];
  }

  const spotdrawer& drawer_;
  const std::int32_t height_;
  std::int32_t reach_ = 0;
  std::int32_t drawn_ = -1;      // the last row drawn into the ring
  std::vector<double> weights_;  // for offsets 0 to reach_
  std::vector<std::vector<double>> ring_;
  std::vector<double> column_;  // the ring blurred down the columns
};

// The background ramp: ramp * t with t from 0 at the image corner lowest along the direction to
// 1 at the highest.
class backgroundramp {
 public:
  explicit backgroundramp(const params& p) : amplitude_(p.ramp) {
    double turn = p.rampangle / 360;
    turn -= std::floor(turn);
    const sincos direction = sincosturn(turn < 1 ? turn : 0);
    alongrow_ = direction.sin;
    alongcol_ = direction.cos;
    bool first = true;
    for (double row : {0.0, p.height - 1.0}) {
      for (double col : {0.0, p.width - 1.0}) {
        const double v = along(row, col);
        least_ = first || v < least_ ? v : least_;
        greatest_ = first || v > greatest_ ? v : greatest_;
        first = false;
      }
    }
  }
  double at(double row, double col) const {
    const double length = greatest_ - least_;
    return length > 0 ? amplitude_ * ((along(row, col) - least_) / length) : 0;
  }

 private:
  double along(double row, double col) const { return col * alongcol_ + row * alongrow_; }
  double amplitude_, alongrow_ = 0, alongcol_ = 1, least_ = 0, greatest_ = 0;
};

}  // namespace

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

  const std::uint64_t noisekey = splitmix(p.seed, 2), saltkey = splitmix(p.seed, 4);
  const spotdrawer drawer(p);
  std::optional<blurredrows> blurred;
  if (p.blur > 0) blurred.emplace(drawer, p.blur, height, width);
  const backgroundramp ramp(p);
  constexpr std::int32_t darkest = 0, brightest = 255;

  std::vector<double> spots(static_cast<std::size_t>(width));
  for (std::int32_t r = 0; r < height; ++r) {
    if (blurred) {
      blurred->draw(r, spots);
    } else {
      drawer.draw(r, spots);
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
      const std::uint64_t pix = rowstart + static_cast<std::uint64_t>(col);
      const double ground = p.ramp != 0 ? p.background + ramp.at(r, col) : p.background;
      double v = ground + spots[static_cast<std::size_t>(col)];
      if (p.noise > 0) {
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
      std::int32_t q = !(level > darkest)   ? darkest
                       : level >= brightest ? brightest
                                            : static_cast<std::int32_t>(level);
      if (p.salt > 0) {
        const double u = uniform(saltkey, pix);
        if (u < p.salt) q = u < p.salt / 2 ? darkest : brightest;
      }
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
  if (inblocks(p)) {
    writeblocktruth(out, p);
    return;
  }

  // Which spot rows and columns hold a spot that is there, its centre on the image's pixels
  // (each pixel the square of side 1 about its centre), so at least half of the spot is seen.
  const double top = -0.5, bottom = p.height - 0.5, left = -0.5, right = p.width - 0.5;
  const span rows = unturnedspan(t, top, bottom, left, right, true);
  const span cols = unturnedspan(t, top, bottom, left, right, false);
  const std::int64_t ilo = firstindex(rows.least, p.rowoffset, p.rowperiod);
  const std::int64_t ihi = lastindex(rows.greatest, p.rowoffset, p.rowperiod);
  const std::int64_t jlo = firstindex(cols.least, p.coloffset, p.colperiod);
  const std::int64_t jhi = lastindex(cols.greatest, p.coloffset, p.colperiod);
  std::vector<bool> rowheld(static_cast<std::size_t>(std::max<std::int64_t>(0, ihi - ilo + 1)));
  std::vector<bool> colheld(static_cast<std::size_t>(std::max<std::int64_t>(0, jhi - jlo + 1)));
  const std::uint64_t missingkey = splitmix(p.seed, 0);
  for (std::int64_t i = ilo; i <= ihi; ++i) {
    for (std::int64_t j = jlo; j <= jhi; ++j) {
      const point c = centreof(p, t, i, j);
      if (c.row < top || c.row > bottom || c.col < left || c.col > right) continue;
      if (spotmissing(p, missingkey, spotindex(i, j))) continue;
      rowheld[static_cast<std::size_t>(i - ilo)] = true;
      colheld[static_cast<std::size_t>(j - jlo)] = true;
    }
  }

  auto gapline = [&](char family, double x, double y, double r, double position) {
    out.put(family);
    for (double v : {x, y, r, position}) {
      out.put(' ');
      out.putf(v, 6);
    }
    out.put('\n');
  };
  // Gap i lies midway between spot rows (or columns) i and i + 1; `emit` gets its position.
  auto gaps = [&](const std::vector<bool>& held, std::int64_t first, double offset, double period,
                  double centre, auto emit) {
    for (std::size_t k = 0; k + 1 < held.size(); ++k) {
      if (!held[k] || !held[k + 1]) continue;
      const double di = static_cast<double>(first + static_cast<std::int64_t>(k));
      emit(t.crossing(offset + (di + 0.5) * period, centre));
    }
  };
  // The additions to 0 keep a zero coefficient from being written as -0.
  gaps(rowheld, ilo, p.rowoffset, p.rowperiod, t.crow, [&](double position) {
    // row = position + tilt * (column - ccol)
    gapline('h', 0.0 - tilt, 1, tilt * t.ccol - position, position);
  });
  gaps(colheld, jlo, p.coloffset, p.colperiod, t.ccol, [&](double position) {
    // column = position - tilt * (row - crow)
    gapline('v', 1, tilt + 0.0, (0.0 - tilt * t.crow) - position, position);
  });
}

}  // namespace spotgen
