// The production fold. A fold along one axis alone samples every position of the other axis
// at an integral coordinate, where the bilinear sample reduces to two pixels of one column
// (a row fold) or one row (a column fold) with weights that are the same all along the line:
//   v = float(w0 * a),  then, when w1 != 0,  v = float(double(v) + w1 * b),
// with w0 = 1 - f and w1 = f in double precision, which is bit for bit what lininter computes
// there (its other weight factor is exactly 1 and the terms it skips are the same). So a row
// fold streams two image rows into one row of the folded image, and a column fold streams two
// columns of a transposed copy into one column of a transposed folded image. Samples are taken
// in image order, which keeps the order of the additions within every cell.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "pitchfold.h"

namespace pitchfold {

namespace {

struct freer {
  void operator()(void* p) const { std::free(p); }
};

// The working copy of the image: in rows (xdim lines of ydim values) or transposed (ydim lines
// of xdim values), only one of the two at a time. Its values are held in the narrowest of
// 16-bit integers (every 8-bit image), floats (|v| <= 2^24) and doubles that holds each pixel
// exactly, to stream as little memory as the image allows. Each value is widened to double
// before it is multiplied, so the samples are the same bits whatever the type.
enum class layout { none, rows, columns };
enum class precision { narrow, single, wide };
layout workinglayout = layout::none;
precision workingprecision = precision::wide;
std::unique_ptr<void, freer> working;

precision exactprecision() {
  std::int32_t low = 0, high = 0;
  for (std::int32_t r = 0; r < xdim; ++r) {
    const std::int32_t* row = image[r];
    for (std::int32_t c = 0; c < ydim; ++c) {
      low = std::min(low, row[c]);
      high = std::max(high, row[c]);
    }
  }
  if (low >= -32768 && high <= 32767) return precision::narrow;
  if (low >= -(1 << 24) && high <= (1 << 24)) return precision::single;
  return precision::wide;
}

template <typename T>
void copyimage(T* w, layout want) {
  const std::size_t rows = static_cast<std::size_t>(xdim), columns = static_cast<std::size_t>(ydim);
  if (want == layout::rows) {
    for (std::size_t r = 0; r < rows; ++r) {
      const std::int32_t* in = image[static_cast<std::ptrdiff_t>(r)];
      T* line = w + r * columns;
      for (std::size_t c = 0; c < columns; ++c) line[c] = static_cast<T>(in[c]);
    }
    return;
  }
  // In blocks, so that both the rows read and the lines written stay in the cache.
  constexpr std::size_t block = 64;
  for (std::size_t r0 = 0; r0 < rows; r0 += block) {
    const std::size_t r1 = std::min(rows, r0 + block);
    for (std::size_t c0 = 0; c0 < columns; c0 += block) {
      const std::size_t c1 = std::min(columns, c0 + block);
      for (std::size_t r = r0; r < r1; ++r) {
        const std::int32_t* in = image[static_cast<std::ptrdiff_t>(r)];
        for (std::size_t c = c0; c < c1; ++c) w[c * rows + r] = static_cast<T>(in[c]);
      }
    }
  }
}

// Makes the working copy in `want` layout if it is not there yet; false when it cannot be
// allocated.
bool makeworkingcopy(layout want) {
  if (workinglayout == want) return true;
  forgetworkingcopy();
  const precision p = exactprecision();
  const std::size_t count = static_cast<std::size_t>(xdim) * static_cast<std::size_t>(ydim);
  const std::size_t size = p == precision::narrow   ? sizeof(std::int16_t)
                           : p == precision::single ? sizeof(float)
                                                    : sizeof(double);
  working.reset(std::malloc(count * size));
  if (!working) return false;
  switch (p) {
    case precision::narrow:
      copyimage(static_cast<std::int16_t*>(working.get()), want);
      break;
    case precision::single:
      copyimage(static_cast<float*>(working.get()), want);
      break;
    case precision::wide:
      copyimage(static_cast<double*>(working.get()), want);
      break;
  }
  workinglayout = want;
  workingprecision = p;
  return true;
}

// A sample position on one axis: the folded line it goes into, the pixel at or before it, its
// distance from that pixel and the coordinate itself.
struct tap {
  std::int32_t line;
  std::int32_t pixel;
  float fraction;
  float coordinate;
};

// The positions of an axis folded by p into `count` lines, line after line and in order
// within a line: k, advance(k, p), ... up to `last`.
std::vector<tap> taps(float p, std::int32_t count, float last) {
  std::vector<tap> t;
  for (std::int32_t k = 0; k < count; ++k) {
    for (float d = static_cast<float>(k); d <= last; d = advance(d, p)) {
      const float whole = std::floor(d);
      t.push_back({k, static_cast<std::int32_t>(whole), d - whole, d});
    }
  }
  return t;
}

// The number of lines when every line k holds at most one position, at pixel k itself, and
// those that hold one come first; -1 otherwise. Such an axis is not folded.
std::int32_t unfolded(const std::vector<tap>& t) {
  for (std::size_t k = 0; k < t.size(); ++k)
    if (t[k].line != static_cast<std::int32_t>(k) || t[k].pixel != t[k].line || t[k].fraction != 0)
      return -1;
  return static_cast<std::int32_t>(t.size());
}

// The folded positions in image order; positions of one line keep their order.
void inimageorder(std::vector<tap>& t) {
  std::stable_sort(t.begin(), t.end(),
                   [](const tap& a, const tap& b) { return a.pixel < b.pixel; });
}

// Streams the lines of the working copy `w`, `stride` values apart, into the lines of `out`:
// every position adds the samples between its pixel line a and the next line b, with weights
// 1 - f and f, into the first n values of its folded line.
template <typename T>
[[gnu::always_inline]] inline void addlinesbody(const std::vector<tap>& positions, const T* w,
                                                std::size_t stride, gridview<double> out,
                                                std::size_t n) {
  for (const tap& t : positions) {
    double* __restrict cells = out[t.line];
    const T* __restrict a = w + static_cast<std::size_t>(t.pixel) * stride;
    const T* __restrict b = a + stride;
    const double w0 = 1.0 - static_cast<double>(t.fraction), w1 = static_cast<double>(t.fraction);
    if (t.fraction == 0) {
      for (std::size_t k = 0; k < n; ++k)
        cells[k] += static_cast<double>(static_cast<float>(w0 * static_cast<double>(a[k])));
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        const float first = static_cast<float>(w0 * static_cast<double>(a[k]));
        cells[k] += static_cast<double>(
            static_cast<float>(static_cast<double>(first) + w1 * static_cast<double>(b[k])));
      }
    }
  }
}

// The same loops compiled for the baseline instructions and for AVX2. Without fused
// multiply-adds, both perform the same IEEE operations on every value.
template <typename T>
void addlinesplain(const std::vector<tap>& positions, const T* w, std::size_t stride,
                   gridview<double> out, std::size_t n) {
  addlinesbody(positions, w, stride, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename T>
__attribute__((target("avx2"))) void addlineswide(const std::vector<tap>& positions, const T* w,
                                                  std::size_t stride, gridview<double> out,
                                                  std::size_t n) {
  addlinesbody(positions, w, stride, out, n);
}

bool processorhaswidevectors() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return has;
}
#endif

bool widevectorsallowed = true;

template <typename T>
void addlines(const std::vector<tap>& positions, const T* w, std::size_t stride,
              gridview<double> out, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (widevectorsallowed && processorhaswidevectors()) {
    addlineswide(positions, w, stride, out, n);
    return;
  }
#endif
  addlinesplain(positions, w, stride, out, n);
}

void addlines(const std::vector<tap>& positions, std::size_t stride, gridview<double> out,
              std::size_t n) {
  switch (workingprecision) {
    case precision::narrow:
      addlines(positions, static_cast<const std::int16_t*>(working.get()), stride, out, n);
      break;
    case precision::single:
      addlines(positions, static_cast<const float*>(working.get()), stride, out, n);
      break;
    case precision::wide:
      addlines(positions, static_cast<const double*>(working.get()), stride, out, n);
      break;
  }
}

// A fold along the rows: `across` columns, each sampled once at its own column.
bool foldrows(std::vector<tap> down, std::int32_t across, gridview<double> cells) {
  if (!makeworkingcopy(layout::rows)) return false;
  inimageorder(down);
  addlines(down, static_cast<std::size_t>(ydim), cells, static_cast<std::size_t>(across));
  return true;
}

// A fold along the columns: `down` rows, each sampled once at its own row. The samples go into
// a transposed folded image first, line by line, and are then put in place; columns past the
// last one sampled stay as they are.
bool foldcolumns(std::vector<tap> across, std::int32_t down, gridview<double> cells) {
  if (!makeworkingcopy(layout::columns)) return false;
  const std::size_t n = static_cast<std::size_t>(down);
  const std::size_t lines = static_cast<std::size_t>(across.back().line) + 1;
  std::unique_ptr<double[], freer> transposed(
      static_cast<double*>(std::calloc(lines * n, sizeof(double))));
  if (!transposed) return false;
  inimageorder(across);
  addlines(across, static_cast<std::size_t>(xdim),
           gridview<double>(transposed.get(), static_cast<std::ptrdiff_t>(n)), n);
  for (std::size_t i = 0; i < n; ++i) {
    double* row = cells[static_cast<std::ptrdiff_t>(i)];
    for (std::size_t j = 0; j < lines; ++j) row[j] = transposed[j * n + i];
  }
  return true;
}

// Where the positions of each of `lines` lines begin in `t`, and one past the last. The lines
// of no position (only those past the image) begin where the next one does.
std::vector<std::size_t> linestarts(const std::vector<tap>& t, std::int32_t lines) {
  std::vector<std::size_t> starts(static_cast<std::size_t>(lines) + 1, t.size());
  for (std::size_t k = t.size(); k-- > 0;) starts[static_cast<std::size_t>(t[k].line)] = k;
  for (std::size_t k = starts.size() - 1; k-- > 0;) starts[k] = std::min(starts[k], starts[k + 1]);
  return starts;
}

// Any other pair of periods: one bilinear sample at a time.
void foldeach(const std::vector<tap>& down, const std::vector<tap>& across,
              gridview<double> cells) {
  const std::vector<std::size_t> rs = linestarts(down, down.back().line + 1);
  const std::vector<std::size_t> cs = linestarts(across, across.back().line + 1);
  for (std::size_t i = 0; i + 1 < rs.size(); ++i) {
    double* row = cells[static_cast<std::ptrdiff_t>(i)];
    for (std::size_t j = 0; j + 1 < cs.size(); ++j)
      for (std::size_t a = rs[i]; a < rs[i + 1]; ++a)
        for (std::size_t b = cs[j]; b < cs[j + 1]; ++b)
          row[j] += static_cast<double>(lininter(down[a].coordinate, across[b].coordinate));
  }
}

}  // namespace

void allowwidevectors(bool allow) {
  widevectorsallowed = allow;
}

void forgetworkingcopy() {
  working.reset();
  workinglayout = layout::none;
  workingprecision = precision::wide;
}

namespace {

// The positions of both axes and the way they are folded.
struct foldplan {
  std::vector<tap> down, across;
  foldway way = foldway::nothing;
  std::int32_t lines = 0;  // rows: the columns sampled; columns: the rows sampled
};

foldplan makeplan(float px, float py, std::int32_t rows, std::int32_t columns) {
  foldplan plan;
  plan.down = taps(px, rows, lastcoordinate(xdim));
  plan.across = taps(py, columns, lastcoordinate(ydim));
  if (plan.down.empty() || plan.across.empty()) return plan;
  if ((plan.lines = unfolded(plan.across)) >= 0) {
    plan.way = foldway::rows;
  } else if ((plan.lines = unfolded(plan.down)) >= 0) {
    plan.way = foldway::columns;
  } else {
    plan.way = foldway::each;
  }
  return plan;
}

}  // namespace

foldway streamway(float px, float py, std::int32_t rows, std::int32_t columns) {
  return makeplan(px, py, rows, columns).way;
}

bool streamfold(float px, float py, gridview<double> cells, std::int32_t rows,
                std::int32_t columns) {
  try {
    foldplan plan = makeplan(px, py, rows, columns);
    switch (plan.way) {
      case foldway::nothing:
        return true;
      case foldway::rows:
        return foldrows(std::move(plan.down), plan.lines, cells);
      case foldway::columns:
        return foldcolumns(std::move(plan.across), plan.lines, cells);
      case foldway::each:
        foldeach(plan.down, plan.across, cells);
        return true;
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}

}  // namespace pitchfold
