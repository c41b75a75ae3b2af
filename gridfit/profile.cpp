#include "profile.h"

#include <array>
#include <cmath>

namespace gridfit {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double sqrthalf = 0.70710678118654752440;
// The fit ends when a step moves the centre and the size by less than `settled` pixels, or when
// no damping up to `mostdamping` lowers the residual (it is then at its least to the precision
// of the sums); it fails when neither happens in `fitrounds` rounds.
constexpr double settled = 1e-4, firstdamping = 1e-3, dampingfactor = 10, mostdamping = 1e10;
constexpr int fitrounds = 40;

// The fit's unknowns: centre, size, volume and base.
constexpr std::size_t unknowns = 4;
using vector4 = std::array<double, unknowns>;
using matrix4 = std::array<vector4, unknowns>;

// The share of a shape of size 1 (a disc of radius 1 seen across one axis, or a gaussian of
// deviation 1) that lies below u, its density at u, and u times that density.
void share(profileshape shape, double u, double& below, double& density, double& moment) {
  if (shape == profileshape::gauss) {
    below = 0.5 * std::erfc(-u * sqrthalf);
    density = std::exp(-u * u / 2) * (sqrthalf / std::sqrt(pi));
  } else if (u <= -1 || u >= 1) {
    below = u <= -1 ? 0 : 1;
    density = 0;
  } else {
    const double root = std::sqrt(1 - u * u);
    below = 0.5 + (u * root + std::asin(u)) / pi;
    density = 2 / pi * root;
  }
  moment = u * density;
}

// The shares at the edges of the pixels first - 0.5, first + 0.5, ..., first + n - 0.5 for the
// shape about `centre` of size `size`.
void edgeshares(std::size_t n, std::int32_t first, profileshape shape, double centre, double size,
                profilework& w) {
  w.below.resize(n + 1);
  w.density.resize(n + 1);
  w.moment.resize(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    const double u = (first + (static_cast<double>(k) - 0.5) - centre) / size;
    share(shape, u, w.below[k], w.density[k], w.moment[k]);
  }
}

// Solves a x = b by elimination with partial pivoting; false when a is singular.
bool solve(matrix4 a, vector4 b, vector4& x) {
  for (std::size_t col = 0; col < unknowns; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < unknowns; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (!(a[pivot][col] != 0)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < unknowns; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t c = col; c < unknowns; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  for (std::size_t r = unknowns; r-- > 0;) {
    double v = b[r];
    for (std::size_t c = r + 1; c < unknowns; ++c) v -= a[r][c] * x[c];
    x[r] = v / a[r][r];
  }
  return true;
}

// The sum of the squared residuals of the profile `p` (centre, size, volume, base), and the
// normal equations of a Gauss-Newton step from it: the products of the derivatives of the
// model's sums, and of the derivatives with the residuals.
double evaluate(const std::vector<double>& values, std::int32_t first, profileshape shape,
                const vector4& p, profilework& w, matrix4& products, vector4& right) {
  edgeshares(values.size(), first, shape, p[0], p[1], w);
  products = {};
  right = {};
  double sum = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double unit = w.below[k + 1] - w.below[k];
    const vector4 d = {-p[2] * (w.density[k + 1] - w.density[k]) / p[1],
                       -p[2] * (w.moment[k + 1] - w.moment[k]) / p[1], unit, 1};
    const double r = values[k] - (p[3] + p[2] * unit);
    sum += r * r;
    for (std::size_t i = 0; i < unknowns; ++i) {
      right[i] += d[i] * r;
      for (std::size_t j = i; j < unknowns; ++j) products[i][j] += d[i] * d[j];
    }
  }
  for (std::size_t i = 1; i < unknowns; ++i) {
    for (std::size_t j = 0; j < i; ++j) products[i][j] = products[j][i];
  }
  return sum;
}

// The volume and base that fit best for the centre and size of `p`, set in `p`.
void linearstart(const std::vector<double>& values, std::int32_t first, profileshape shape,
                 vector4& p, profilework& w) {
  edgeshares(values.size(), first, shape, p[0], p[1], w);
  double uu = 0, u1 = 0, uv = 0, v1 = 0;
  const double n = static_cast<double>(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double unit = w.below[k + 1] - w.below[k];
    uu += unit * unit;
    u1 += unit;
    uv += unit * values[k];
    v1 += values[k];
  }
  const double det = uu * n - u1 * u1;
  if (det != 0) {
    p[2] = (uv * n - u1 * v1) / det;
    p[3] = (uu * v1 - u1 * uv) / det;
  } else {
    p[2] = v1;
    p[3] = 0;
  }
}

}  // namespace

bool fitprofile(const std::vector<double>& values, std::int32_t first, profileshape shape,
                double centre, double size, profilework& work, profilefit& fit) {
  if (values.size() < unknowns || !(size > 0)) return false;
  vector4 p = {centre, size, 0, 0};
  linearstart(values, first, shape, p, work);
  matrix4 products, trialproducts;
  vector4 right, trialright, step;
  double least = evaluate(values, first, shape, p, work, products, right);
  double damping = firstdamping;
  bool done = false;
  for (int round = 0; round < fitrounds && !done; ++round) {
    for (;;) {
      if (damping > mostdamping) {
        done = true;
        break;
      }
      matrix4 damped = products;
      for (std::size_t i = 0; i < unknowns; ++i) damped[i][i] *= 1 + damping;
      vector4 trial = p;
      const bool solved = solve(damped, right, step);
      for (std::size_t i = 0; i < unknowns; ++i) trial[i] += step[i];
      const double r = solved && trial[1] > 0
                           ? evaluate(values, first, shape, trial, work, trialproducts, trialright)
                           : 0;
      if (!solved || !(trial[1] > 0) || !(r <= least)) {
        damping *= dampingfactor;
        continue;
      }
      p = trial;
      least = r;
      products = trialproducts;
      right = trialright;
      damping /= dampingfactor;
      done = std::fabs(step[0]) < settled && std::fabs(step[1]) < settled;
      break;
    }
  }
  const double last = first + static_cast<double>(values.size()) - 1;
  if (!done || !(p[0] >= first && p[0] <= last) || !(p[1] > 0) || !(p[2] > 0)) return false;
  fit = {p[0], p[1], p[2], p[3], least};
  return true;
}

}  // namespace gridfit
