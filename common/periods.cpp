/*
 * Prints periods and offsets one per line and reads the four back. The reader assigns each word by
 * its line number, and the first problem found decides the result.
 */
#include "periods.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "chars.h"

namespace {

constexpr std::size_t linecount = 4;  // row period, row offset, column period, column offset

bool parseperiod(std::string_view word, double& v) {
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string s(word);
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // Trailing characters leave end short of the word's end, so "1.5x" fails; "inf", "nan" and an
  // overflowing "1e999" fail as not finite.
  return end == s.c_str() + s.size() && std::isfinite(v);
}

}  // namespace

void writeperiod(textout& out, double period) {
  out.putf(period, 6);
  out.put('\n');
}

void writeoffset(textout& out, std::int32_t offset) {
  out.putint(offset);
  out.put('\n');
}

periodsread readperiods(std::string_view text) {
  periodsread result{};
  periods& p = result.values;
  std::size_t number = 0;
  eachwordline(text, [&](const std::vector<std::string_view>& words) {
    ++number;
    // After a problem, later lines are only counted, so the first message stays.
    if (!result.problem.empty()) return;
    const auto fail = [&](const char* reason) {
      result.problem = "line " + std::to_string(number) + ": " + reason;
    };
    if (number > linecount) return fail("more than four lines");
    if (words.size() != 1) return fail("not one word");
    const bool period = number % 2 == 1;
    const bool read = period ? parseperiod(words[0], number == 1 ? p.rowperiod : p.columnperiod)
                             : parseint32(words[0], number == 2 ? p.rowoffset : p.columnoffset);
    if (!read) fail(period ? "the period is no finite number" : "the offset is no whole number");
  });
  if (result.problem.empty() && number < linecount) {
    result.problem = "only " + std::to_string(number) + " of the four lines";
  }
  // Values stored before the failure are zeroed, so no partial set gets out.
  if (!result.problem.empty()) result.values = {};
  return result;
}
