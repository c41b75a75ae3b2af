#include "spotmask.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "pgm.h"

namespace spotmask {

namespace {

// Levels spanning fewer values than this are counted in a table; wider ones by sorting.
constexpr std::uint64_t tablespan = 1 << 20;

using u128 = unsigned __int128;
using i128 = __int128;

std::uint64_t low(u128 v) {
  return static_cast<std::uint64_t>(v);
}
std::uint64_t high(u128 v) {
  return static_cast<std::uint64_t>(v >> 64);
}

// An unsigned 256-bit number, least significant word first.
struct u256 {
  std::uint64_t w[4];
};

// a * a * c, exact while it stays below 2^256.
u256 squaretimes(u128 a, std::uint64_t c) {
  const std::uint64_t a0 = low(a), a1 = high(a);
  const u128 p00 = static_cast<u128>(a0) * a0, p01 = static_cast<u128>(a0) * a1,
             p11 = static_cast<u128>(a1) * a1;
  u256 s;
  s.w[0] = low(p00);
  const u128 mid = static_cast<u128>(high(p00)) + low(p01) + low(p01);
  s.w[1] = low(mid);
  const u128 upper = static_cast<u128>(high(mid)) + high(p01) + high(p01) + low(p11);
  s.w[2] = low(upper);
  s.w[3] = high(upper) + high(p11);
  std::uint64_t carry = 0;
  for (std::uint64_t& word : s.w) {
    const u128 t = static_cast<u128>(word) * c + carry;
    word = low(t);
    carry = high(t);
  }
  return s;
}

bool greater(const u256& a, const u256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] > b.w[i];
  }
  return false;
}

u128 magnitude(i128 v) {
  return v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v);
}

}  // namespace

std::vector<level> histogram(const std::int32_t* pixels, std::size_t n) {
  std::vector<level> levels;
  if (n == 0) return levels;
  std::int32_t least = 0, most = 0;
  valuerange(pixels, n, least, most);
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(most) - least);
  if (span < tablespan) {
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(span) + 1);
    for (std::size_t i = 0; i < n; ++i) {
      ++counts[static_cast<std::size_t>(static_cast<std::int64_t>(pixels[i]) - least)];
    }
    for (std::size_t v = 0; v < counts.size(); ++v) {
      if (counts[v] != 0) {
        levels.push_back(
            {static_cast<std::int32_t>(least + static_cast<std::int64_t>(v)), counts[v]});
      }
    }
    return levels;
  }
  std::vector<std::int32_t> sorted(pixels, pixels + n);
  std::sort(sorted.begin(), sorted.end());
  for (std::int32_t v : sorted) {
    if (levels.empty() || levels.back().value != v) levels.push_back({v, 0});
    ++levels.back().count;
  }
  return levels;
}

std::int32_t otsuthreshold(const std::vector<level>& levels) {
  if (levels.empty()) return 0;
  if (levels.size() == 1) return levels[0].value;
  // With n0, s0 the count and sum of the background and n, s those of all pixels, the
  // between-class variance is d^2 / (n^2 n0 n1) with d = s0 n - s n0. Splits are compared by
  // d^2 / (n0 n1), cross-multiplied: |d| < 2^94 and n0 n1 < 2^62 keep each side below 2^256.
  std::uint64_t n = 0;
  std::int64_t s = 0;
  for (const level& l : levels) {
    n += l.count;
    s += static_cast<std::int64_t>(l.value) * static_cast<std::int64_t>(l.count);
  }
  std::uint64_t n0 = 0;
  std::int64_t s0 = 0;
  std::size_t best = 0;
  u128 bestd = 0;
  std::uint64_t bestq = 1;
  for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
    n0 += levels[k].count;
    s0 += static_cast<std::int64_t>(levels[k].value) * static_cast<std::int64_t>(levels[k].count);
    const i128 d =
        static_cast<i128>(s0) * static_cast<i128>(n) - static_cast<i128>(s) * static_cast<i128>(n0);
    const std::uint64_t q = n0 * (n - n0);
    const u128 m = magnitude(d);
    if (k == 0 || greater(squaretimes(m, bestq), squaretimes(bestd, q))) {
      best = k;
      bestd = m;
      bestq = q;
    }
  }
  // The smallest t that puts exactly the levels up to `best` below it.
  return levels[best].value + 1;
}

std::vector<level> withouthotlevels(const std::vector<level>& levels) {
  std::uint64_t n = 0;
  for (const level& l : levels) n += l.count;
  const double hot = hotshare * static_cast<double>(n);
  // The level that no more than `hot` pixels exceed, from the top.
  std::size_t top = levels.size();
  std::uint64_t above = 0;
  while (top > 0 && static_cast<double>(above + levels[top - 1].count) <= hot) {
    above += levels[--top].count;
  }
  if (top == 0 || top == levels.size() || levels[top - 1].value <= 0) return levels;
  const double limit = hotfactor * levels[top - 1].value;
  std::vector<level> kept;
  for (const level& l : levels) {
    if (l.value <= limit) kept.push_back(l);
  }
  return kept;
}

void applythreshold(std::int32_t* pixels, std::size_t n, std::int32_t t) {
  // Lanes of a count known when compiling, which the compiler vectorises at -O2, then the rest.
  constexpr std::size_t lane = 64;
  std::size_t i = 0;
  for (; i + lane <= n; i += lane) {
    for (std::size_t k = i; k < i + lane; ++k) pixels[k] = pixels[k] < t ? 0 : pixels[k];
  }
  for (; i < n; ++i) pixels[i] = pixels[i] < t ? 0 : pixels[i];
}

namespace {

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The running minimum (or maximum) over windows of 2 * radius + 1 values of lines of `length`
// values `stride` apart, the window cut off at the ends of the line, by van Herk and
// Gil-Werman: the line, padded with `identity` by radius on both sides, is cut into blocks of
// one window; a window meets at most two blocks, so it is the better of a suffix of one and a
// prefix of the next.
template <typename Better>
class windowfilter {
 public:
  windowfilter(std::int32_t length, std::int32_t radius, std::int32_t identity)
      : radius_(radius),
        window_(2 * static_cast<std::size_t>(radius) + 1),
        identity_(identity),
        padded_(static_cast<std::size_t>(length) + 2 * static_cast<std::size_t>(radius)),
        prefix_(padded_.size()),
        suffix_(padded_.size()) {}

  void apply(std::int32_t* line, std::size_t stride) {
    const Better better;
    const std::size_t length = padded_.size() - 2 * static_cast<std::size_t>(radius_);
    std::fill(padded_.begin(), padded_.end(), identity_);
    for (std::size_t i = 0; i < length; ++i)
      padded_[i + static_cast<std::size_t>(radius_)] = line[i * stride];
    const std::size_t m = padded_.size();
    for (std::size_t j = 0; j < m; ++j) {
      prefix_[j] = j % window_ == 0 ? padded_[j] : pick(better, prefix_[j - 1], padded_[j]);
    }
    for (std::size_t j = m; j-- > 0;) {
      suffix_[j] = j + 1 == m || (j + 1) % window_ == 0 ? padded_[j]
                                                        : pick(better, suffix_[j + 1], padded_[j]);
    }
    for (std::size_t i = 0; i < length; ++i) {
      line[i * stride] = pick(better, suffix_[i], prefix_[i + window_ - 1]);
    }
  }

 private:
  static std::int32_t pick(const Better& better, std::int32_t a, std::int32_t b) {
    return better(a, b) ? a : b;
  }
  std::int32_t radius_;
  std::size_t window_;
  std::int32_t identity_;
  std::vector<std::int32_t> padded_, prefix_, suffix_;
};

// Filters every row, then every column, of the image in place.
template <typename Better>
void filtersquare(std::vector<std::int32_t>& image, std::int32_t rows, std::int32_t columns,
                  std::int32_t radius, std::int32_t identity) {
  const std::size_t width = static_cast<std::size_t>(columns);
  windowfilter<Better> alongrow(columns, radius, identity);
  for (std::int32_t r = 0; r < rows; ++r) {
    alongrow.apply(image.data() + static_cast<std::size_t>(r) * width, 1);
  }
  windowfilter<Better> alongcolumn(rows, radius, identity);
  for (std::size_t c = 0; c < width; ++c) alongcolumn.apply(image.data() + c, width);
}

}  // namespace

void invert(std::int32_t* pixels, std::size_t n, std::int32_t vmax) {
  for (std::size_t i = 0; i < n; ++i) {
    pixels[i] = clamp32(static_cast<std::int64_t>(vmax) - pixels[i]);
  }
}

std::vector<std::int32_t> opening(const std::int32_t* pixels, std::int32_t rows,
                                  std::int32_t columns, std::int32_t radius) {
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  std::vector<std::int32_t> image(pixels, pixels + n);
  if (n == 0) return image;
  // A window wider than the image sees the whole of it, as one just as wide does.
  radius = std::min(radius, std::max(rows, columns));
  filtersquare<std::less<std::int32_t>>(image, rows, columns, radius, INT32_MAX);
  filtersquare<std::greater<std::int32_t>>(image, rows, columns, radius, INT32_MIN);
  return image;
}

void subtractbackground(std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
                        std::int32_t radius) {
  const std::vector<std::int32_t> background = opening(pixels, rows, columns, radius);
  for (std::size_t i = 0; i < background.size(); ++i) {
    pixels[i] = clamp32(static_cast<std::int64_t>(pixels[i]) - background[i]);
  }
}

}  // namespace spotmask
