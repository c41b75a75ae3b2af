/*
 * Writes and reads the blank-separated number lines of a size report; both writers go through one
 * formatter, so the summary and the bins share one number format.
 */
#include "sizereport.h"

#include <initializer_list>
#include <vector>

#include "chars.h"

namespace {

constexpr int decimals = 6;  // "%f"

void putnumbers(textout& out, std::initializer_list<double> numbers) {
  bool first = true;
  for (double number : numbers) {
    if (!first) out.put(' ');
    out.putf(number, decimals);
    first = false;
  }
  out.put('\n');
}

}  // namespace

void writesizesummary(textout& out, const sizesummary& summary) {
  putnumbers(out, {summary.mean, summary.deviation});
}

void writesizebin(textout& out, const sizebin& bin) {
  putnumbers(out, {bin.size, bin.share, bin.density, bin.running, bin.cumulative, bin.gap});
}

bool readsizesummary(std::string_view report, sizesummary& summary) {
  bool parsed = false;
  eachwordline(report.substr(0, report.find('\n')),
               [&](const std::vector<std::string_view>& words) {
                 // The tests stop at the first that fails, so the mean may already be changed when
                 // the second word is refused; use the summary only after a true result.
                 parsed = words.size() == 2 && parsefinite(words[0], summary.mean) &&
                          parsefinite(words[1], summary.deviation);
               });
  return parsed;
}
