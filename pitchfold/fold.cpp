// The production fold. A fold along one axis alone samples every position of the other axis
// at an integral coordinate, where the bilinear sample reduces to two pixels of one column
// (a row fold) or one row (a column fold) with weights that are the same all along the line:
//   v = float(w0 * a),  then, when w1 != 0,  v = float(double(v) + w1 * b),
// with w0 = 1 - f and w1 = f in double precision, which is bit for bit what lininter computes
// there (its other weight factor is exactly 1 and the terms it skips are the same). So a row
// fold streams two image rows into one row of the folded image, and a column fold streams two
// columns of a transposed copy into one column of a transposed folded image. Samples are taken
// in image order within each block of the copy, which keeps the order of the additions within
// every cell.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "chars.h"
#include "pitchfold.h"

namespace pitchfold {

namespace {

enum class layout { none, rows, columns };
enum class precision { bytes, narrow, single, wide };

}  // namespace

// The working copy of the image: in rows (image rows lines of image columns values) or
// transposed (image columns lines of image rows values), only one of the two at a time. Its
// values are held in the narrowest of bytes (every 8-bit image), 16-bit integers, floats
// (|v| <= 2^24) and doubles that holds each pixel exactly, to stream as little memory as the
// image allows. Every type holds the same numbers, so the samples are the same bits whatever
// the type.
struct streamfold::workingcopy {
  layout shape = layout::none;
  precision values = precision::wide;
  std::unique_ptr<void, freer> data;
  // The copy is held in blocks of whole lines cut to `width` values: block k holds values
  // k w ... k w + w - 1 of every line, line after line. A fold streams one block after the
  // other, so that it reads memory in order while the cells of every folded line for one block
  // stay in the second-level cache, where whole lines of a large image would not.
  std::size_t width = 0;
  std::size_t lines = 0;
  // Lines of doubles, every one 0, that the streaming loops add into. The block is kept from
  // one fold to the next: a fresh one of this size would come from the system and cost a page
  // fault per page on every fold.
  std::unique_ptr<double[], freer> foldstore;
  std::size_t foldstorecount = 0;
};

namespace {

// The block width for lines of n values: blocks of about blockvalues (wider fills the cache
// with the cells of 44 folded lines), in whole cache lines of doubles, as even as they go.
constexpr std::size_t blockvalues = 512;
constexpr std::size_t blockgrain = 64 / sizeof(double);

std::size_t blockwidth(std::size_t n) {
  if (n <= blockgrain) return std::max<std::size_t>(n, 1);
  const std::size_t blocks = (n + blockvalues - 1) / blockvalues;
  const std::size_t each = (n + blocks - 1) / blocks;
  return (each + blockgrain - 1) / blockgrain * blockgrain;
}

// Lines of a page or more lie an odd number of cache lines apart, so that the same stretch of
// many lines falls into different sets of the caches rather than all into one; shorter lines
// are packed.
std::size_t skewedstride(std::size_t n, std::size_t size) {
  constexpr std::size_t page = 4096, cacheline = 64;
  const std::size_t bytes = n * size;
  if (bytes < page) return n;
  std::size_t lines = (bytes + cacheline - 1) / cacheline;
  if (lines % 2 == 0) ++lines;
  return lines * cacheline / size;
}

precision exactprecision(const image& im) {
  std::int32_t low = 0, high = 0;
  for (std::int32_t r = 0; r < im.rows(); ++r) {
    const std::int32_t* row = im[r];
    for (std::int32_t c = 0; c < im.columns(); ++c) {
      low = std::min(low, row[c]);
      high = std::max(high, row[c]);
    }
  }
  // Every integer up to 2^24 in magnitude is a float.
  constexpr std::int32_t largestexactfloat = 1 << 24;
  using bytelimits = std::numeric_limits<std::uint8_t>;
  using narrowlimits = std::numeric_limits<std::int16_t>;
  if (low >= bytelimits::min() && high <= bytelimits::max()) return precision::bytes;
  if (low >= narrowlimits::min() && high <= narrowlimits::max()) return precision::narrow;
  if (low >= -largestexactfloat && high <= largestexactfloat) return precision::single;
  return precision::wide;
}

template <typename T>
void copyimage(const image& im, T* w, layout want, std::size_t width) {
  const std::size_t rows = static_cast<std::size_t>(im.rows()),
                    columns = static_cast<std::size_t>(im.columns());
  if (want == layout::rows) {
    for (std::size_t r = 0; r < rows; ++r) {
      const std::int32_t* in = im[static_cast<std::int32_t>(r)];
      for (std::size_t c0 = 0; c0 < columns; c0 += width) {
        T* line = w + (c0 / width * rows + r) * width;
        const std::size_t c1 = std::min(columns, c0 + width);
        for (std::size_t c = c0; c < c1; ++c) line[c - c0] = static_cast<T>(in[c]);
      }
    }
    return;
  }
  // In tiles, so that both the rows read and the lines written stay in the cache.
  constexpr std::size_t tile = blockgrain;
  for (std::size_t r0 = 0; r0 < rows; r0 += tile) {
    const std::size_t r1 = std::min(rows, r0 + tile);
    for (std::size_t c0 = 0; c0 < columns; c0 += tile) {
      const std::size_t c1 = std::min(columns, c0 + tile);
      for (std::size_t r = r0; r < r1; ++r) {
        const std::int32_t* in = im[static_cast<std::int32_t>(r)];
        T* first = w + r / width * columns * width + r % width;
        for (std::size_t c = c0; c < c1; ++c) first[c * width] = static_cast<T>(in[c]);
      }
    }
  }
}

// Calls f with a null pointer to the type that holds the values of precision p.
template <typename F>
void withvaluetype(precision p, F f) {
  switch (p) {
    case precision::bytes:
      f(static_cast<std::uint8_t*>(nullptr));
      break;
    case precision::narrow:
      f(static_cast<std::int16_t*>(nullptr));
      break;
    case precision::single:
      f(static_cast<float*>(nullptr));
      break;
    case precision::wide:
      f(static_cast<double*>(nullptr));
      break;
  }
}

// Makes the working copy `w` of `im` in `want` layout if it is not there yet; false when it
// cannot be allocated.
bool makeworkingcopy(const image& im, streamfold::workingcopy& w, layout want) {
  if (w.shape == want) return true;
  w = streamfold::workingcopy();
  const precision p = exactprecision(im);
  std::size_t size = 0;
  withvaluetype(p, [&size](auto* type) { size = sizeof(*type); });
  const std::size_t rows = static_cast<std::size_t>(im.rows()),
                    columns = static_cast<std::size_t>(im.columns());
  const std::size_t lines = want == layout::rows ? rows : columns;
  const std::size_t n = want == layout::rows ? columns : rows;
  const std::size_t width = blockwidth(n), blocks = (n + width - 1) / width;
  w.data.reset(std::malloc(blocks * lines * width * size));
  if (!w.data) return false;
  withvaluetype(p, [&im, &w, want, width](auto* type) {
    copyimage(im, static_cast<std::remove_pointer_t<decltype(type)>*>(w.data.get()), want, width);
  });
  w.width = width;
  w.lines = lines;
  w.shape = want;
  w.values = p;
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

// Streams the working copy `w` (blocks `blockstep` values apart, of lines `width` values
// apart) into the lines of `out`, block after block: every position adds the samples between
// its pixel line a and the next line b, with weights 1 - f and f, into the first n values of
// its folded line.
//
// With `fused`, the sample is formed in single precision: w0 * a is exact in double (w0 has at
// most 24 significant bits, being 1 - f with f a multiple of 2^-23 or 0, and a at most 25), so
// its rounding to float is the float product; and float(w0 a) + w1 b, all multiples of 2^-23
// below 2^25, is exact in double too, so its rounding to float is one fused multiply-add.
// Only for values of at most 2^24 in magnitude, that is every working copy but doubles.
template <typename T, bool fused>
[[gnu::always_inline]] inline void addlinesbody(const std::vector<tap>& positions, const T* w,
                                                std::size_t width, std::size_t blockstep,
                                                gridview<double> out, std::size_t n) {
  static_assert(!fused || !std::is_same_v<T, double>, "doubles may exceed 2^24");
  const T* block = w;
  for (std::size_t from = 0; from < n; from += width, block += blockstep) {
    const std::size_t count = std::min(n - from, width);
    for (const tap& t : positions) {
      double* __restrict cells = out[t.line] + from;
      const T* __restrict a = block + static_cast<std::size_t>(t.pixel) * width;
      const T* __restrict b = a + width;
      if (t.fraction == 0) {
        for (std::size_t k = 0; k < count; ++k)
          cells[k] += static_cast<double>(static_cast<float>(a[k]));
      } else if constexpr (fused) {
        const float w0 = 1.0f - t.fraction, w1 = t.fraction;
        for (std::size_t k = 0; k < count; ++k) {
          const float first = w0 * static_cast<float>(a[k]);
          cells[k] += static_cast<double>(std::fma(w1, static_cast<float>(b[k]), first));
        }
      } else {
        const double w0 = 1.0 - static_cast<double>(t.fraction);
        const double w1 = static_cast<double>(t.fraction);
        for (std::size_t k = 0; k < count; ++k) {
          const float first = static_cast<float>(w0 * static_cast<double>(a[k]));
          cells[k] += static_cast<double>(
              static_cast<float>(static_cast<double>(first) + w1 * static_cast<double>(b[k])));
        }
      }
    }
  }
}

// The same loops compiled for the baseline instructions, for AVX2 and for AVX-512; the last
// two form single-precision samples with fused multiply-adds where that is exact. Either way
// every sample and every cell is the same bits.
template <typename T>
void addlinesplain(const std::vector<tap>& positions, const T* w, std::size_t width,
                   std::size_t blockstep, gridview<double> out, std::size_t n) {
  addlinesbody<T, false>(positions, w, width, blockstep, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename T>
__attribute__((target("avx2,fma"))) void addlinesavx2(const std::vector<tap>& positions, const T* w,
                                                      std::size_t width, std::size_t blockstep,
                                                      gridview<double> out, std::size_t n) {
  addlinesbody<T, !std::is_same_v<T, double>>(positions, w, width, blockstep, out, n);
}

// GCC keeps to 256-bit vectors on AVX-512 unless asked; clang takes no such request here.
#if defined(__clang__)
#define AVX512TARGET "avx512f,avx512bw,avx512dq,avx512vl,fma"
#else
#define AVX512TARGET "avx512f,avx512bw,avx512dq,avx512vl,fma,prefer-vector-width=512"
#endif
template <typename T>
__attribute__((target(AVX512TARGET))) void addlinesavx512(const std::vector<tap>& positions,
                                                          const T* w, std::size_t width,
                                                          std::size_t blockstep,
                                                          gridview<double> out, std::size_t n) {
  addlinesbody<T, !std::is_same_v<T, double>>(positions, w, width, blockstep, out, n);
}
#undef AVX512TARGET
#endif

instructions processorlevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return instructions::avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return instructions::avx2;
#endif
  return instructions::baseline;
}

template <typename T>
void addlines(instructions level, const std::vector<tap>& positions, const T* w, std::size_t width,
              std::size_t blockstep, gridview<double> out, std::size_t n) {
  switch (level) {
#if defined(__x86_64__) || defined(__i386__)
    case instructions::avx512:
      addlinesavx512(positions, w, width, blockstep, out, n);
      return;
    case instructions::avx2:
      addlinesavx2(positions, w, width, blockstep, out, n);
      return;
#endif
    default:
      addlinesplain(positions, w, width, blockstep, out, n);
  }
}

void addlines(instructions level, const streamfold::workingcopy& w,
              const std::vector<tap>& positions, gridview<double> out, std::size_t n) {
  withvaluetype(w.values, [&](auto* type) {
    addlines(level, positions,
             static_cast<const std::remove_pointer_t<decltype(type)>*>(w.data.get()), w.width,
             w.lines * w.width, out, n);
  });
}

// Lines of n doubles, every one 0, in the fold store of a working copy, skewed.
struct foldlines {
  double* values = nullptr;
  std::size_t stride = 0;

  bool allocate(streamfold::workingcopy& w, std::size_t lines, std::size_t n) {
    stride = skewedstride(n, sizeof(double));
    const std::size_t count = lines * stride;
    if (count > w.foldstorecount) {
      w.foldstore.reset(static_cast<double*>(std::malloc(count * sizeof(double))));
      w.foldstorecount = w.foldstore ? count : 0;
      if (!w.foldstore) return false;
    }
    values = w.foldstore.get();
    std::fill_n(values, count, 0.0);
    return true;
  }
  gridview<double> view() const {
    return gridview<double>(values, static_cast<std::ptrdiff_t>(stride));
  }
};

// A fold along the rows: `across` columns, each sampled once at its own column. Rows and
// columns past the last one sampled stay as they are.
bool foldrows(const image& im, streamfold::workingcopy& w, instructions level,
              std::vector<tap> down, std::int32_t across, gridview<double> cells) {
  if (!makeworkingcopy(im, w, layout::rows)) return false;
  const std::size_t n = static_cast<std::size_t>(across);
  const std::int32_t lines = down.back().line + 1;
  foldlines folded;
  if (!folded.allocate(w, static_cast<std::size_t>(lines), n)) return false;
  inimageorder(down);
  addlines(level, w, down, folded.view(), n);
  for (std::int32_t i = 0; i < lines; ++i) std::copy_n(folded.view()[i], n, cells[i]);
  return true;
}

// A fold along the columns: `down` rows, each sampled once at its own row. The samples go into
// a transposed folded image first, line by line, and are then put in place; columns past the
// last one sampled stay as they are.
bool foldcolumns(const image& im, streamfold::workingcopy& w, instructions level,
                 std::vector<tap> across, std::int32_t down, gridview<double> cells) {
  if (!makeworkingcopy(im, w, layout::columns)) return false;
  const std::size_t n = static_cast<std::size_t>(down);
  const std::int32_t lines = across.back().line + 1;
  foldlines transposed;
  if (!transposed.allocate(w, static_cast<std::size_t>(lines), n)) return false;
  inimageorder(across);
  addlines(level, w, across, transposed.view(), n);
  for (std::size_t i = 0; i < n; ++i) {
    double* row = cells[static_cast<std::ptrdiff_t>(i)];
    for (std::int32_t j = 0; j < lines; ++j) row[j] = transposed.view()[j][i];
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
void foldeach(const image& im, const std::vector<tap>& down, const std::vector<tap>& across,
              gridview<double> cells) {
  const std::vector<std::size_t> rs = linestarts(down, down.back().line + 1);
  const std::vector<std::size_t> cs = linestarts(across, across.back().line + 1);
  for (std::size_t i = 0; i + 1 < rs.size(); ++i) {
    double* row = cells[static_cast<std::ptrdiff_t>(i)];
    for (std::size_t j = 0; j + 1 < cs.size(); ++j)
      for (std::size_t a = rs[i]; a < rs[i + 1]; ++a)
        for (std::size_t b = cs[j]; b < cs[j + 1]; ++b)
          row[j] += static_cast<double>(lininter(im, down[a].coordinate, across[b].coordinate));
  }
}

}  // namespace

instructions processorinstructions() {
  static const instructions level = processorlevel();
  return level;
}

namespace {

// The positions of both axes and the way they are folded.
struct foldplan {
  std::vector<tap> down, across;
  foldway way = foldway::nothing;
  std::int32_t lines = 0;  // rows: the columns sampled; columns: the rows sampled
};

foldplan makeplan(const image& im, float rowperiod, float columnperiod, std::int32_t rows,
                  std::int32_t columns) {
  foldplan plan;
  plan.down = taps(rowperiod, rows, lastcoordinate(im.rows()));
  plan.across = taps(columnperiod, columns, lastcoordinate(im.columns()));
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

foldway streamway(const image& im, float rowperiod, float columnperiod, std::int32_t rows,
                  std::int32_t columns) {
  return makeplan(im, rowperiod, columnperiod, rows, columns).way;
}

streamfold::streamfold(const image& im, instructions widest)
    : image_(im), widest_(widest), working_(std::make_unique<workingcopy>()) {}

streamfold::~streamfold() = default;

bool streamfold::operator()(float rowperiod, float columnperiod, gridview<double> cells,
                            std::int32_t rows, std::int32_t columns) {
  const instructions level = std::min(widest_, processorinstructions());
  try {
    foldplan plan = makeplan(image_, rowperiod, columnperiod, rows, columns);
    switch (plan.way) {
      case foldway::nothing:
        return true;
      case foldway::rows:
        return foldrows(image_, *working_, level, std::move(plan.down), plan.lines, cells);
      case foldway::columns:
        return foldcolumns(image_, *working_, level, std::move(plan.across), plan.lines, cells);
      case foldway::each:
        foldeach(image_, plan.down, plan.across, cells);
        return true;
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}

}  // namespace pitchfold
