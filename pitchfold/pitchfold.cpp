#include "pitchfold.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "chars.h"
#include "periods.h"

namespace pitchfold {

namespace {

// Bytes of memory the machine has; what no allocation of this program may exceed.
std::uint64_t machinememory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pagesize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pagesize <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pagesize);
}

// count values of `size` bytes each, when they fit into the machine's memory.
bool fits(std::uint64_t count, std::uint64_t size) {
  return count <= machinememory() / size;
}

// The number of cells along an axis folded by p: p truncated toward zero, 0 when negative.
// False when that number cannot be held at all.
bool cellcount(float p, std::int32_t& n) {
  if (!(p >= -2147483648.0f && p < 2147483648.0f)) return false;
  n = static_cast<std::int32_t>(p);
  return true;
}

// A folded image of rows x columns cells, every one 0, in one block of rows. Pages of zeros
// come from the system untouched, so cells that a fold never reaches cost no memory.
struct foldedimage {
  std::unique_ptr<double[], freer> cells;
  std::int32_t rows = 0, columns = 0;

  bool allocate(std::int32_t r, std::int32_t c) {
    rows = r;
    columns = c;
    if (r <= 0 || c <= 0) return true;
    const std::uint64_t count = static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(c);
    if (!fits(count, sizeof(double))) return false;
    cells.reset(static_cast<double*>(std::calloc(count, sizeof(double))));
    return cells != nullptr;
  }
  gridview<double> view() const { return gridview<double>(cells.get(), columns); }
};

}  // namespace

bool constantimage(const image& im) {
  for (std::int32_t row = 0; row < im.rows(); ++row) {
    const std::int32_t* values = im[row];
    for (std::int32_t column = 0; column < im.columns(); ++column) {
      if (values[column] != im[0][0]) return false;
    }
  }
  return true;
}

std::optional<image> image::allocate(std::int32_t rows, std::int32_t columns) {
  if (rows <= 0 || columns == 0) return image(rows, columns, nullptr);
  if (columns < 0) return std::nullopt;
  const std::uint64_t count =
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
  // The image and its working copy of doubles are held together.
  if (!fits(count, sizeof(std::int32_t) + sizeof(double))) return std::nullopt;
  auto* values = static_cast<std::int32_t*>(std::calloc(count, sizeof(std::int32_t)));
  if (values == nullptr) return std::nullopt;
  return image(rows, columns, values);
}

float lastcoordinate(std::int32_t extent) {
  const std::int64_t last = static_cast<std::int64_t>(extent) - 1;
  float c = static_cast<float>(last);
  if (static_cast<std::int64_t>(c) > last) c = std::nextafter(c, -1.0f);
  return c;
}

float advance(float coordinate, float period) {
  const float next = coordinate + period;
  return next > coordinate ? next : std::numeric_limits<float>::infinity();
}

float lininter(const image& im, float row, float column) {
  if (!(row >= 0 && column >= 0 && row <= lastcoordinate(im.rows()) &&
        column <= lastcoordinate(im.columns()))) {
    std::fputs("lininter(): Invalid pixel requested\n", stderr);
    return 0;
  }
  const float top = std::floor(row), left = std::floor(column);
  const std::int32_t r = static_cast<std::int32_t>(top), c = static_cast<std::int32_t>(left);
  const float down = row - top, across = column - left;  // distances from the top-left pixel
  const double up = 1.0 - static_cast<double>(down), back = 1.0 - static_cast<double>(across);
  float v = 0;
  if (down != 1 && across != 1)
    v = static_cast<float>(static_cast<double>(v) + up * back * static_cast<double>(im[r][c]));
  if (down != 0 && across != 1)
    v = static_cast<float>(static_cast<double>(v) +
                           static_cast<double>(down) * back * static_cast<double>(im[r + 1][c]));
  if (down != 1 && across != 0)
    v = static_cast<float>(static_cast<double>(v) +
                           up * static_cast<double>(across) * static_cast<double>(im[r][c + 1]));
  if (down != 0 && across != 0) v = v + down * across * static_cast<float>(im[r + 1][c + 1]);
  return v;
}

double foldeddeviation(gridview<const double> cells, std::int32_t rows, std::int32_t columns) {
  double n = 0, sum = 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const double* row = cells[i];
    for (std::int32_t j = 0; j < columns; ++j) {
      sum += row[j];
      n += 1;
    }
  }
  const double mean = sum / n;
  double squares = 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const double* row = cells[i];
    for (std::int32_t j = 0; j < columns; ++j) {
      const double d = row[j] - mean;
      squares += d * d;
    }
  }
  return std::sqrt(squares / n);
}

std::int32_t findoffset(gridview<const double> cells, std::int32_t rows, std::int32_t columns) {
  const double m = largestvalue(cells, rows, columns);
  const bool byrow = columns > rows;
  std::vector<double> sums(static_cast<std::size_t>(std::max(byrow ? rows : columns, 0)), 0.0);
  for (std::int32_t i = 0; i < rows; ++i) {
    const double* row = cells[i];
    for (std::int32_t j = 0; j < columns; ++j) {
      sums[static_cast<std::size_t>(byrow ? i : j)] += greylevel(row[j], m);
    }
  }
  std::int32_t best = 0;
  for (std::size_t k = 1; k < sums.size(); ++k)
    if (sums[k] > sums[static_cast<std::size_t>(best)]) best = static_cast<std::int32_t>(k);
  return best;
}

std::string foldname(const char* prefix, float rowperiod, float columnperiod) {
  const char* format = "%s-%f-%f.pgm";
  const double a = static_cast<double>(rowperiod), b = static_cast<double>(columnperiod);
  const int length = std::snprintf(nullptr, 0, format, prefix, a, b);
  if (length < 0) return {};
  std::string name(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(name.data(), name.size(), format, prefix, a, b);
  name.pop_back();
  return name;
}

double repeatevery(const source& from, float rowperiod, float columnperiod, const char* prefix,
                   int offsetflag, textout& out, failure& f) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::int32_t rows = 0, columns = 0;
  foldedimage folded;
  if (!cellcount(rowperiod, rows) || !cellcount(columnperiod, columns) ||
      !folded.allocate(rows, columns) ||
      !from.fold(rowperiod, columnperiod, folded.view(), rows, columns)) {
    f.what = fault::nomemory;
    f.rows = std::trunc(static_cast<double>(rowperiod));
    f.columns = std::trunc(static_cast<double>(columnperiod));
    return nan;
  }
  const gridview<const double> cells = folded.view();
  const double score = foldeddeviation(cells, rows, columns);
  if (prefix != nullptr) {
    const std::string name = foldname(prefix, rowperiod, columnperiod);
    if (writedoubletopgm(name.c_str(), cells, rows, columns) == pgmwrite::failed) {
      f.what = fault::writefailed;
      f.error = errno;
      f.path = name;
      return score;
    }
  }
  if (offsetflag != 0) {
    if (rows > 0 && columns > 0 && largestvalue(cells, rows, columns) == 0) {
      f.what = fault::nooffset;
      return score;
    }
    writeoffset(out, findoffset(cells, rows, columns));
  }
  return score;
}

double rolling_avg(const std::vector<scored>& list, std::int64_t k, std::int64_t h) {
  const std::int64_t size = static_cast<std::int64_t>(list.size());
  double sum = 0;
  std::int64_t n = 0;
  for (std::int64_t i = std::max<std::int64_t>(k - h, 0); i < std::min(k + h, size); ++i) {
    sum += list[static_cast<std::size_t>(i)].score;
    ++n;
  }
  return sum / static_cast<double>(n);
}

namespace {

// The coarse scan: coarsecount candidates from coarsefirst (the smallest period searched) by
// coarsestep, each peak judged against the mean of the window of windowhalfwidth around it.
constexpr float coarsefirst = 4;
constexpr float coarsestep = 0.125f;
constexpr int coarsecount = 320;
constexpr std::int64_t windowhalfwidth = 10;
// The fine scan: by finestep from finehalfwidth below the best up to finehalfwidth above the
// best so far, and never up to finelimit, one step past the largest coarse candidate.
constexpr double finestep = 1.0 / 256;
constexpr double finehalfwidth = 0.5;
constexpr double finelimit = 44;

// The periods of the fold of candidate p along `axis`: p there, the full extent on the other.
finecandidate foldperiods(const image& im, foldaxis axis, float p) {
  return axis == foldaxis::rows ? finecandidate{p, static_cast<float>(im.columns()), 0}
                                : finecandidate{static_cast<float>(im.rows()), p, 0};
}

// floor(p), taken in single precision, times the deviation of the fold of p along the axis.
double periodscore(const source& from, foldaxis axis, float p, textout& out, failure& f) {
  const finecandidate periods = foldperiods(from.pixels, axis, p);
  const double deviation =
      repeatevery(from, periods.rowperiod, periods.columnperiod, nullptr, 0, out, f);
  return static_cast<double>(std::floor(p)) * deviation;
}

// The coarse scan's choice: among the peaks (entries above both neighbours and the mean of
// their window), the one whose score stands highest above that mean; the smaller period on
// equal ratios. False when there is no peak.
bool coarsebest(const std::vector<scored>& coarse, float& best, double& bestscore) {
  double bestratio = 0;
  bool found = false;
  for (std::size_t k = 1; k + 1 < coarse.size(); ++k) {
    const double s = coarse[k].score;
    const double mean = rolling_avg(coarse, static_cast<std::int64_t>(k), windowhalfwidth);
    if (!(s > coarse[k - 1].score && s > coarse[k + 1].score && s > mean)) continue;
    const double ratio = s / mean;
    if (ratio > bestratio) {
      bestratio = ratio;
      best = coarse[k].period;
      bestscore = s;
      found = true;
    }
  }
  return found;
}

}  // namespace

double calcper(const source& from, foldaxis axis, float hint, const candidatelog& logged,
               textout& out, failure& f) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  f.axis = axis;
  float best = hint;
  double bestscore = 0;
  if (hint != 0) {
    bestscore = periodscore(from, axis, hint, out, f);
    if (f) return nan;
  } else {
    std::vector<scored> coarse;
    float p = coarsefirst;
    for (int k = 0; k < coarsecount; ++k) {
      const double s = periodscore(from, axis, p, out, f);
      if (f) return nan;
      coarse.push_back({p, s});
      p = p + coarsestep;
    }
    if (!coarsebest(coarse, best, bestscore)) {
      f.what = fault::nopeak;
      return nan;
    }
  }

  // The start's fold is scored already; the fine candidate of the same period reuses it.
  const float startperiod = best;
  const double startscore = bestscore;
  const double start = static_cast<double>(best) - finehalfwidth;
  float p = start >= static_cast<double>(coarsefirst) ? static_cast<float>(start) : coarsefirst;
  double bestperiod = static_cast<double>(best);
  while (static_cast<double>(p) < std::min(finelimit, bestperiod + finehalfwidth)) {
    finecandidate candidate = foldperiods(from.pixels, axis, p);
    candidate.score = p == startperiod ? startscore : periodscore(from, axis, p, out, f);
    if (f) return nan;
    logged(candidate);
    if (candidate.score > bestscore) {
      bestscore = candidate.score;
      bestperiod = static_cast<double>(p);
    }
    p = static_cast<float>(static_cast<double>(p) + finestep);
  }
  writeperiod(out, bestperiod);
  return bestperiod;
}

failure estimate(const source& from, float hint, const char* prefix, const candidatelog& logged,
                 textout& out) {
  failure f;
  // Without a hint a constant image would still score some fold highest; it has no period, as
  // a blank one has none.
  if (hint == 0 && constantimage(from.pixels)) {
    f.what = fault::nopeak;
    f.axis = foldaxis::rows;
    return f;
  }
  const float rows = static_cast<float>(from.pixels.rows());
  const float columns = static_cast<float>(from.pixels.columns());
  const float rowperiod = static_cast<float>(calcper(from, foldaxis::rows, hint, logged, out, f));
  if (!f) repeatevery(from, rowperiod, columns, prefix, 1, out, f);
  if (f) return f;
  const float columnperiod =
      static_cast<float>(calcper(from, foldaxis::columns, hint, logged, out, f));
  if (!f) repeatevery(from, rows, columnperiod, prefix, 1, out, f);
  return f;
}

}  // namespace pitchfold
