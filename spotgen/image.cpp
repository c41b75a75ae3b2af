// The image of spotgen: the lattices' spots and the clutter, blurred, over a background ramp,
// with noise and salt, as a plain PGM image.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "clutter.h"
#include "geometry.h"
#include "spotgen.h"
#include "spots.h"

namespace spotgen {

namespace {

constexpr double blurreach = 4;         // kernel half-width in deviations
constexpr std::size_t longesttext = 6;  // "65535\n"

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

// Writes pixel value q with its line feed at o and returns the end.
char* putpixel(char* o, std::int32_t q) {
  if (q < 256) {
    std::memcpy(o, pixeltext.text[q], 4);
    return o + pixeltext.length[q];
  }
  char digits[longesttext];
  int n = 0;
  for (; q > 0; q /= 10) digits[n++] = static_cast<char>('0' + q % 10);
  while (n > 0) *o++ = digits[--n];
  *o++ = '\n';
  return o;
}

// Everything drawn before blur and noise: the lattice, the second lattice, the clutter.
class scene {
 public:
  explicit scene(const params& p) : first_(firstlattice(p)), clutter_(makeclutter(p)) {
    if (p.secondperiod > 0) second_.emplace(secondlattice(p));
  }
  // Sets `sums` (one per column) to what is drawn at row r.
  void draw(std::int32_t r, std::vector<double>& sums) const {
    std::fill(sums.begin(), sums.end(), 0.0);
    first_.draw(r, sums);
    if (second_) second_->draw(r, sums);
    if (!clutter_.empty()) drawclutter(clutter_, r, sums);
  }

 private:
  spotdrawer first_;
  std::optional<spotdrawer> second_;
  std::vector<clutteritem> clutter_;
};

// exp(-y) where it is above 0 in double, else 0.
double weight(double y) {
  constexpr double farthest = 700;  // e^-700 is still a normal double
  return y > farthest ? 0 : expminus(y);
}

// The rows of a scene, blurred by a separable Gaussian kernel of a deviation above 0. The rows the
// kernel spans are kept in a ring, each drawn once, so rows must be asked for in increasing order.
class blurredrows {
 public:
  blurredrows(const scene& drawer, double deviation, std::int32_t height, std::int32_t width)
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

  const scene& drawer_;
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

void writeimage(textout& out, const params& p) {
  const std::int32_t width = p.width, height = p.height;
  out.put("P2\n");
  out.putint(width);
  out.put(' ');
  out.putint(height);
  out.put('\n');
  out.putint(p.maxgrey);
  out.put('\n');

  const std::uint64_t noisekey = splitmix(p.seed, noisestream);
  const std::uint64_t saltkey = splitmix(p.seed, saltstream);
  const scene drawer(p);
  std::optional<blurredrows> blurred;
  if (p.blur > 0) blurred.emplace(drawer, p.blur, height, width);
  const backgroundramp ramp(p);
  const std::int32_t darkest = 0, brightest = p.maxgrey;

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
        o = out.claim(static_cast<std::size_t>(chunk) * longesttext);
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
      o = putpixel(o, q);
    }
    out.commit(o);
  }
}

}  // namespace spotgen
