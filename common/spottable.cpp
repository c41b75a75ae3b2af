/*
 * Turns spot records into tab-separated lines and back, with the column name arrays below naming
 * the fields for both directions. Writing goes record by record, and NaN becomes the absent word
 * on the way out. Reading cuts each line into views of the caller's text: the first line gives the
 * channel names and the field count, and every later line must have that count before its fields
 * are indexed. Reading stops at the first bad line and reports its number, with the records before
 * it still in the table.
 */
#include "spottable.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The order is that of the fields on a line. parsecell takes them by fixed index (9 is the status,
// 10 the flags) and writespottable writes them one by one, so a column moved or added here has to
// change there too.
constexpr std::string_view cellcolumns[] = {"block",  "gridrow", "gridcol", "row",
                                            "column", "minrow",  "mincol",  "maxrow",
                                            "maxcol", "status",  "flags"};
constexpr std::size_t cellfields = std::size(cellcolumns);
// putmeasure and parsemeasure both spell out this order by hand and must change along with it.
constexpr std::string_view measurecolumns[] = {"fgpixels", "fgmean", "fgmedian", "fgsd",
                                               "bgpixels", "bgmean", "bgmedian", "bgsd",
                                               "net",      "snr",    "saturated"};
constexpr std::size_t measurefields = std::size(measurecolumns);
constexpr std::string_view ratiocolumn = "ratio";
// Two channels have a ratio column.
constexpr std::size_t ratiochannels = 2;
constexpr int centredecimals = 4;
constexpr int leveldecimals = 3;
constexpr int ratiodecimals = 4;
// An empty value, as tables of measurements write it.
constexpr std::string_view absent = "NA";

// Indexed by the value of spotstatus, so the words stand in the order of the enum; the assert
// below compares only the counts.
constexpr std::string_view statusnames[] = {"used",    "border",  "odd",
                                            "outlier", "missing", "clutter"};
// The word at k belongs to bit k: weak is 4, which is bit 2, and so the third word.
constexpr std::string_view flagnames[] = {"found", "missing", "weak",   "saturated",
                                          "odd",   "outlier", "border", "clutter"};
static_assert(std::size(statusnames) == spotstatuses && std::size(flagnames) == spotflags);

// Splits `text` at `separator` into `out`, which keeps its room from line to line.
void split(std::string_view text, char separator, std::vector<std::string_view>& out) {
  // There is one field more than there are separators: an empty text gives one empty field, and a
  // separator at the end gives an empty last one. The views point into the text, which has to
  // outlive them.
  out.clear();
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return;
    start = at + 1;
  }
}

// A table holds about thirty numbers a spot: from_chars reads the words it takes whole as
// strtoll and strtod do, without a copy; the rest (a sign "+", a blank before, a value out of
// range) go the plain way, so that every word reads as the plain way reads it.
template <typename Number>
bool readfast(std::string_view word, Number& v) {
  const char* const last = word.data() + word.size();
  const std::from_chars_result r = std::from_chars(word.data(), last, v);
  // from_chars also succeeds on the front of a word, as on the 12 of "12x", so the whole word must
  // be used up.
  return r.ec == std::errc() && r.ptr == last;
}

bool wholenumber(std::string_view word, std::int64_t& v) {
  long long fast = 0;
  if (readfast(word, fast)) {
    v = fast;
    return true;
  }
  const std::string s(word);
  // strtoll would stop at once at the end of an empty string, which the test below would take for
  // a good 0.
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll tells an overflow through errno but never clears it, so an older error would refuse a
  // good number.
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (*end != 0 || errno != 0) return false;
  v = n;
  return true;
}

bool int32number(std::string_view word, std::int32_t& v) {
  std::int64_t n = 0;
  // The range is tested in 64 bits before the cast: 2147483648 is refused and does not wrap to a
  // negative number.
  if (!wholenumber(word, n) || n < INT32_MIN || n > INT32_MAX) return false;
  v = static_cast<std::int32_t>(n);
  return true;
}

// A real, or NA as NaN.
bool realnumber(std::string_view word, double& v) {
  if (word == absent) {
    v = std::nan("");
    return true;
  }
  // from_chars reads "nan" as a number; refusing it here and below leaves NA as the only word for
  // an unknown value.
  if (readfast(word, v)) return !std::isnan(v);
  const std::string s(word);
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // Unlike in wholenumber, errno is not asked: a real out of range is taken as strtod gives it, so
  // "1e999" becomes infinity.
  return *end == 0 && !std::isnan(v);
}

void putreal(textout& out, double v, int decimals) {
  out.put('\t');
  if (std::isnan(v)) {
    out.put(absent);
  } else {
    out.putf(v, decimals);
  }
}

void putflags(textout& out, std::uint32_t flags) {
  bool first = true;
  for (int k = 0; k < spotflags; ++k) {
    if ((flags & (1u << k)) == 0) continue;
    if (!first) out.put(',');
    out.put(flagnames[k]);
    first = false;
  }
}

bool parseflags(std::string_view word, std::uint32_t& flags) {
  flags = 0;
  int last = -1;  // the flags come in their order, each once
  std::vector<std::string_view> names;
  split(word, ',', names);
  for (const std::string_view name : names) {
    int k = 0;
    while (k < spotflags && flagnames[k] != name) ++k;
    // One comparison refuses both repeats and a wrong order: "weak,found" gives index 2 and then
    // 0. Starting from -1 lets index 0 come first.
    if (k == spotflags || k <= last) return false;
    flags |= 1u << k;
    last = k;
  }
  return true;
}

// Each field brings its own tab in front, so the measures can follow directly on the flags or on
// the channel before.
void putmeasure(textout& out, const channelmeasure& m) {
  out.put('\t');
  out.putint(m.fgpixels);
  for (const double v : {m.fgmean, m.fgmedian, m.fgsd}) putreal(out, v, leveldecimals);
  out.put('\t');
  out.putint(m.bgpixels);
  for (const double v : {m.bgmean, m.bgmedian, m.bgsd, m.net, m.snr}) {
    putreal(out, v, leveldecimals);
  }
  out.put('\t');
  out.putint(m.saturated);
}

// `first` is the index of the channel's fgpixels. Nothing here checks the bounds, so the caller
// must have compared the line's field count with the header's.
bool parsemeasure(const std::vector<std::string_view>& f, std::size_t first, channelmeasure& m) {
  return wholenumber(f[first], m.fgpixels) && realnumber(f[first + 1], m.fgmean) &&
         realnumber(f[first + 2], m.fgmedian) && realnumber(f[first + 3], m.fgsd) &&
         wholenumber(f[first + 4], m.bgpixels) && realnumber(f[first + 5], m.bgmean) &&
         realnumber(f[first + 6], m.bgmedian) && realnumber(f[first + 7], m.bgsd) &&
         realnumber(f[first + 8], m.net) && realnumber(f[first + 9], m.snr) &&
         wholenumber(f[first + 10], m.saturated);
}

// The second channel's net signal over the first's; NaN when the first's is 0 or unknown.
double ratio(const spotrecord& s) {
  // Reads two channels without a check, so it may be called only for records of a two-channel
  // table.
  const double first = s.channels[0].net, second = s.channels[1].net;
  return first == 0 || std::isnan(first) || std::isnan(second) ? std::nan("") : second / first;
}

// The cell's fields of one record line; false when one is malformed.
bool parsecell(const std::vector<std::string_view>& f, spotrecord& s) {
  std::size_t n = 0;
  while (n < std::size(statusnames) && f[9] != statusnames[n]) ++n;
  if (n == std::size(statusnames)) return false;
  s.status = static_cast<spotstatus>(n);
  // The block may not be negative, but gridrow and gridcol may. realnumber lets NA through as NaN,
  // so the centre needs the isnan tests to be refused when unknown.
  if (!int32number(f[0], s.block) || s.block < 0 || !int32number(f[1], s.gridrow) ||
      !int32number(f[2], s.gridcol) || !realnumber(f[3], s.row) || !realnumber(f[4], s.column) ||
      std::isnan(s.row) || std::isnan(s.column) || !parseflags(f[10], s.flags)) {
    return false;
  }
  // Only an empty cell lacks a box.
  s.boxed = f[5] != absent;
  // Equal here means a contradiction: a box on a missing spot, or no box on any other status.
  if (s.boxed == (s.status == spotstatus::missing)) return false;
  // The four box fields are NA together or not at all; without a box the record keeps its zeros.
  if (!s.boxed) return f[6] == absent && f[7] == absent && f[8] == absent;
  return int32number(f[5], s.minrow) && int32number(f[6], s.mincol) &&
         int32number(f[7], s.maxrow) && int32number(f[8], s.maxcol);
}

// The channels' names from the header's words; false when they are not a spot table's.
bool parseheader(const std::vector<std::string_view>& words, std::vector<std::string>& names) {
  if (words.size() < cellfields + measurefields) return false;
  for (std::size_t k = 0; k < cellfields; ++k) {
    if (words[k] != cellcolumns[k]) return false;
  }
  std::size_t rest = words.size() - cellfields;
  // With 11 cell columns and 11 measures, two channels and a ratio make 34 words: 23 are left
  // after the cell's, and 23 % 11 is 1.
  const bool ratioed = rest % measurefields == 1 && words.back() == ratiocolumn;
  if (ratioed) --rest;
  if (rest % measurefields != 0) return false;
  const std::size_t channels = rest / measurefields;
  // The ratio column is required with two channels and refused with any other number.
  if (ratioed != (channels == ratiochannels)) return false;
  for (std::size_t c = 0; c < channels; ++c) {
    const std::string_view first = words[cellfields + c * measurefields];
    // Keeps the subtraction below from wrapping round on a short word.
    if (first.size() < measurecolumns[0].size()) return false;
    // The prefix keeps its dot: "cy5.fgpixels" gives "cy5.", which all the channel's other columns
    // must then start with.
    const std::string_view prefix = first.substr(0, first.size() - measurecolumns[0].size());
    // One channel stands alone; several have a name each.
    if (prefix.empty() != (channels == 1) || (!prefix.empty() && prefix.back() != '.')) {
      return false;
    }
    for (std::size_t k = 0; k < measurefields; ++k) {
      const std::string_view w = words[cellfields + c * measurefields + k];
      // The order matters: a word shorter than the prefix already differs in the first test, so
      // the second substr never starts past the word's end, where it would throw.
      if (w.substr(0, prefix.size()) != prefix || w.substr(prefix.size()) != measurecolumns[k]) {
        return false;
      }
    }
    names.emplace_back(prefix.substr(0, prefix.empty() ? 0 : prefix.size() - 1));
  }
  return true;
}

}  // namespace

std::string_view statusname(spotstatus s) {
  return statusnames[static_cast<int>(s)];
}

bool hasflag(std::uint32_t flags, spotflag f) {
  return (flags & static_cast<std::uint32_t>(f)) != 0;
}

std::string_view flagname(spotflag f) {
  // Counts the shifts that bring the single bit down to 1: saturated is 8, takes three, and gives
  // index 3.
  int k = 0;
  while ((static_cast<std::uint32_t>(f) >> k) > 1) ++k;
  return flagnames[k];
}

void setflag(std::uint32_t& flags, spotflag f) {
  flags |= static_cast<std::uint32_t>(f);
}

void writespottable(textout& out, const spottable& table) {
  // A single channel is written without its name, so it reads back with an empty one.
  const bool named = table.channels.size() > 1;
  for (std::size_t k = 0; k < cellfields; ++k) {
    if (k > 0) out.put('\t');
    out.put(cellcolumns[k]);
  }
  for (const std::string& name : table.channels) {
    for (const std::string_view m : measurecolumns) {
      out.put('\t');
      if (named) {
        out.put(name);
        out.put('.');
      }
      out.put(m);
    }
  }
  const bool ratioed = table.channels.size() == ratiochannels;
  if (ratioed) {
    out.put('\t');
    out.put(ratiocolumn);
  }
  out.put('\n');
  for (const spotrecord& s : table.spots) {
    for (const std::int32_t v : {s.block, s.gridrow, s.gridcol}) {
      out.putint(v);
      out.put('\t');
    }
    out.putf(s.row, centredecimals);
    out.put('\t');
    out.putf(s.column, centredecimals);
    for (const std::int32_t v : {s.minrow, s.mincol, s.maxrow, s.maxcol}) {
      out.put('\t');
      if (s.boxed) {
        out.putint(v);
      } else {
        out.put(absent);
      }
    }
    out.put('\t');
    out.put(statusname(s.status));
    out.put('\t');
    putflags(out, s.flags);
    // The header counts the table's channels but this loop the record's own; if they differ, the
    // line no longer fits the header and readspottable refuses it.
    for (const channelmeasure& m : s.channels) putmeasure(out, m);
    if (ratioed) putreal(out, ratio(s), ratiodecimals);
    out.put('\n');
  }
}

spottableread readspottable(std::string_view text) {
  spottableread result;
  std::size_t number = 0, fieldcount = 0;
  std::vector<std::string_view> f;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ++number;
    // The last line needs its newline too, as a number cut short could still pass for a whole one.
    if (end == std::string_view::npos) {
      result.problem = "line " + std::to_string(number) + ": no line end";
      return result;
    }
    split(text.substr(start, end - start), '\t', f);
    start = end + 1;
    if (number == 1) {
      if (!parseheader(f, result.table.channels)) {
        result.problem = "line 1: not the spot table header";
        return result;
      }
      fieldcount = f.size();
      continue;
    }
    spotrecord s;
    // The field count is compared first, because the parsers index without checks; once `good` is
    // false, no measure is parsed.
    bool good = f.size() == fieldcount && parsecell(f, s);
    s.channels.resize(result.table.channels.size());
    for (std::size_t c = 0; good && c < s.channels.size(); ++c) {
      good = parsemeasure(f, cellfields + c * measurefields, s.channels[c]);
    }
    double r = 0;
    // The ratio only has to be a number or NA. Its value is dropped, since writing works it out
    // again from the net signals.
    if (good && s.channels.size() == ratiochannels) good = realnumber(f.back(), r);
    if (!good) {
      result.problem = "line " + std::to_string(number) + ": not a spot record";
      return result;
    }
    result.table.spots.push_back(std::move(s));
  }
  // An empty text never enters the loop and is reported here as lacking its header.
  if (number == 0) result.problem = "line 1: not the spot table header";
  return result;
}
