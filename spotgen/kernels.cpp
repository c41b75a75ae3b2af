// The arithmetic kernels of spotgen: splitmix64 and the transcendental functions built from
// additions, multiplications and divisions alone.

#include <cmath>
#include <cstring>

#include "geometry.h"
#include "spotgen.h"

namespace spotgen {

namespace {

constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;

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

std::uint64_t splitmix(std::uint64_t key, std::uint64_t n) {
  std::uint64_t z = key + (n + 1) * gamma;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double uniform(std::uint64_t key, std::uint64_t n) {
  return static_cast<double>(splitmix(key, n) >> 11) * 0x1p-53;
}

}  // namespace spotgen
