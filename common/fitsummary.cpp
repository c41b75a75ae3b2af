/*
 * Writes a fit's summary as one line of tab-separated fields and parses such a line. The parser
 * splits first, checks the number of fields, then converts them in the order written, stopping at
 * the first that fails; fields converted before it stay stored.
 */
#include "fitsummary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

void writefitsummary(textout& out, const fitsummary& summary) {
  out.putf(summary.rowperiod, 6);
  out.put('\t');
  out.putf(summary.columnperiod, 6);
  out.put('\t');
  out.putf(summary.rotation, 6);
  out.put('\t');
  out.putint(summary.lines);
  out.put('\t');
  out.putf(summary.residual, 6);
  out.put('\t');
  out.putint(summary.warnings);
  out.put('\n');
}

namespace {

bool real(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // On an empty word strtod stops at once on the terminating zero, so emptiness needs its own
  // test.
  return !word.empty() && *end == 0 && std::isfinite(value);
}

bool whole(const std::string& word, std::int64_t& value) {
  char* end = nullptr;
  // strtoll reports overflow through errno but does not reset it on success, so an older error
  // would look like one.
  errno = 0;
  value = std::strtoll(word.c_str(), &end, 10);
  return !word.empty() && *end == 0 && errno == 0 && value >= 0;
}

}  // namespace

bool parsefitsummary(std::string_view text, fitsummary& summary, std::string& why) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = text.find('\t', start);
    // Without a further tab, npos as the length takes the rest of the text.
    fields.emplace_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  constexpr std::size_t count = 6;
  if (fields.size() != count) {
    why = "not one line of 6 tab-separated fields";
    return false;
  }
  if (!real(fields[0], summary.rowperiod) || !real(fields[1], summary.columnperiod) ||
      !real(fields[2], summary.rotation) || !whole(fields[3], summary.lines) ||
      !real(fields[4], summary.residual) || !whole(fields[5], summary.warnings)) {
    why = "a field is not a number";
    return false;
  }
  return true;
}
