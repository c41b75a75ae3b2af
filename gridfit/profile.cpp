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
// model's sums, and of the derivatives with the residuals. The shares at the pixels' edges are
// those of p's centre and size.
double evaluate(const std::vector<double>& values, const vector4& p, const profilework& w,
                matrix4& products, vector4& right) {
  // The derivatives by volume and base are the unit profile and 1: their sums are kept apart.
  const double scale = -p[2] / p[1];
  double cc = 0, cs = 0, cu = 0, c1 = 0, ss = 0, su = 0, s1 = 0, uu = 0, u1 = 0;
  double cr = 0, sr = 0, ur = 0, r1 = 0, sum = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double unit = w.below[k + 1] - w.below[k];
    const double dc = scale * (w.density[k + 1] - w.density[k]);
    const double ds = scale * (w.moment[k + 1] - w.moment[k]);
    const double r = values[k] - (p[3] + p[2] * unit);
    sum += r * r;
    cc += dc * dc;
    cs += dc * ds;
    cu += dc * unit;
    c1 += dc;
    ss += ds * ds;
    su += ds * unit;
    s1 += ds;
    uu += unit * unit;
    u1 += unit;
    cr += dc * r;
    sr += ds * r;
    ur += unit * r;
    r1 += r;
  }
  const double n = static_cast<double>(values.size());
  products = {{{cc, cs, cu, c1}, {cs, ss, su, s1}, {cu, su, uu, u1}, {c1, s1, u1, n}}};
  right = {cr, sr, ur, r1};
  return sum;
}

// The volume and base that fit best for the centre and size of `p`, whose shares the pixels'
// edges hold, set in `p`.
void linearstart(const std::vector<double>& values, vector4& p, const profilework& w) {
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
  edgeshares(values.size(), first, shape, p[0], p[1], work);
  linearstart(values, p, work);
  matrix4 products, trialproducts;
  vector4 right, trialright, step;
  double least = evaluate(values, p, work, products, right);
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
      // A step this small is taken without a look at the residual after it.
      done = solved && trial[1] > 0 && std::fabs(step[0]) < settled && std::fabs(step[1]) < settled;
      if (done) {
        p = trial;
        break;
      }
      double r = 0;
      if (solved && trial[1] > 0) {
        edgeshares(values.size(), first, shape, trial[0], trial[1], work);
        r = evaluate(values, trial, work, trialproducts, trialright);
      }
      if (!solved || !(trial[1] > 0) || !(r <= least)) {
        damping *= dampingfactor;
        continue;
      }
      p = trial;
      least = r;
      products = trialproducts;
      right = trialright;
      damping /= dampingfactor;
      break;
    }
  }
  const double last = first + static_cast<double>(values.size()) - 1;
  if (!done || !(p[0] >= first && p[0] <= last) || !(p[1] > 0) || !(p[2] > 0)) return false;
  fit = {p[0], p[1], p[2], p[3], least};
  return true;
}

}  // namespace gridfit
