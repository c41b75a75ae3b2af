#include "spottable.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view header =
    "gridrow\tgridcol\trow\tcolumn\tminrow\tmincol\tmaxrow\tmaxcol\tpixels\tintensity\t"
    "background\tstatus\n";
// A table of blocks names a last column, each spot's block.
constexpr std::string_view blockcolumn = "\tblock";
constexpr std::size_t recordfields = 12;
constexpr int centredecimals = 4;
constexpr int leveldecimals = 2;
// An empty value, as tables of measurements write it.
constexpr std::string_view absent = "NA";

constexpr std::string_view statusnames[] = {"used",    "border",  "odd",
                                            "outlier", "missing", "clutter"};

// Splits `line` at tabs.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

bool wholenumber(std::string_view word, std::int64_t& v) {
  const std::string s(word);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (*end != 0 || errno != 0) return false;
  v = n;
  return true;
}

bool int32number(std::string_view word, std::int32_t& v) {
  std::int64_t n = 0;
  if (!wholenumber(word, n) || n < INT32_MIN || n > INT32_MAX) return false;
  v = static_cast<std::int32_t>(n);
  return true;
}

bool realnumber(std::string_view word, double& v) {
  const std::string s(word);
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == 0;
}

// The fields of one record line; false when one is malformed.
bool parserecord(const std::vector<std::string_view>& f, spotrecord& s) {
  bool known = false;
  for (std::size_t n = 0; n < std::size(statusnames); ++n) {
    if (f[11] == statusnames[n]) {
      s.status = static_cast<spotstatus>(n);
      known = true;
    }
  }
  if (!known || !int32number(f[0], s.gridrow) || !int32number(f[1], s.gridcol) ||
      !realnumber(f[2], s.row) || !realnumber(f[3], s.column)) {
    return false;
  }
  if (s.status == spotstatus::missing) {
    for (std::size_t n = 4; n <= 10; ++n) {
      if (f[n] != absent) return false;
    }
    return true;
  }
  return int32number(f[4], s.minrow) && int32number(f[5], s.mincol) &&
         int32number(f[6], s.maxrow) && int32number(f[7], s.maxcol) &&
         wholenumber(f[8], s.pixels) && realnumber(f[9], s.intensity) &&
         realnumber(f[10], s.background);
}

}  // namespace

std::string_view statusname(spotstatus s) {
  return statusnames[static_cast<int>(s)];
}

void writespottable(textout& out, const std::vector<spotrecord>& spots) {
  const bool blocks = !spots.empty() && spots.front().block >= 0;
  out.put(header.substr(0, header.size() - 1));
  if (blocks) out.put(blockcolumn);
  out.put('\n');
  for (const spotrecord& s : spots) {
    out.putint(s.gridrow);
    out.put('\t');
    out.putint(s.gridcol);
    out.put('\t');
    out.putf(s.row, centredecimals);
    out.put('\t');
    out.putf(s.column, centredecimals);
    if (s.status == spotstatus::missing) {
      for (int n = 0; n < 7; ++n) {
        out.put('\t');
        out.put(absent);
      }
    } else {
      for (const std::int64_t v : {std::int64_t{s.minrow}, std::int64_t{s.mincol},
                                   std::int64_t{s.maxrow}, std::int64_t{s.maxcol}, s.pixels}) {
        out.put('\t');
        out.putint(v);
      }
      out.put('\t');
      out.putf(s.intensity, leveldecimals);
      out.put('\t');
      out.putf(s.background, leveldecimals);
    }
    out.put('\t');
    out.put(statusname(s.status));
    if (blocks) {
      out.put('\t');
      out.putint(s.block);
    }
    out.put('\n');
  }
}

spottableread readspottable(std::string_view text) {
  spottableread result;
  std::size_t number = 0;
  bool blocks = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ++number;
    if (end == std::string_view::npos) {
      result.problem = "line " + std::to_string(number) + ": no line end";
      return result;
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (number == 1) {
      const std::string_view plain = header.substr(0, header.size() - 1);
      blocks = line.size() == plain.size() + blockcolumn.size() &&
               line.substr(0, plain.size()) == plain && line.substr(plain.size()) == blockcolumn;
      if (line != plain && !blocks) {
        result.problem = "line 1: not the spot table header";
        return result;
      }
      continue;
    }
    const std::vector<std::string_view> f = fields(line);
    spotrecord s;
    if (f.size() != recordfields + blocks || !parserecord(f, s) ||
        (blocks && (!int32number(f[recordfields], s.block) || s.block < 0))) {
      result.problem = "line " + std::to_string(number) + ": not a spot record";
      return result;
    }
    result.spots.push_back(s);
  }
  if (number == 0) result.problem = "line 1: not the spot table header";
  return result;
}
