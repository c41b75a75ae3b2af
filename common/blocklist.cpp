/*
 * Writes and parses the text that lists a scan's size and its blocks. Parsing goes line by line:
 * each line is cut at single blanks, the first gives the scan's size, and every later one is
 * checked as a block against that size, so the first line has to be read before the others. The
 * first problem ends the parse, and its text travels up with the line number added, then the path
 * when the text came from a file.
 */
#include "blocklist.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "textfile.h"

namespace {

// Room for any "%.17g" of a double.
constexpr std::size_t realroom = 32;
// The words of a block's line: five whole numbers and the ten fields of its lattice.
constexpr std::size_t blockwords = 15;

// Seventeen significant digits identify a double exactly. The digits go straight into the room
// claimed from the buffer, and the commit hands back the end that to_chars reached, so only the
// written part counts.
void putreal(textout& out, double value) {
  out.put(' ');
  char* at = out.claim(realroom);
  out.commit(std::to_chars(at, at + realroom, value, std::chars_format::general, 17).ptr);
}

void putwhole(textout& out, std::int32_t value, bool first = false) {
  if (!first) out.put(' ');
  out.putint(value);
}

// Cuts at every single blank, so two blanks in a row or a blank at the end give an empty word,
// which the number parsers refuse. An empty line gives one empty word, not none. The words are
// views into `line` and live no longer than its text.
std::vector<std::string_view> wordsof(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at <= line.size();) {
    std::size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// A whole number from `least` up, below 2^31, the whole word, digits only.
bool parsewhole(std::string_view word, std::int32_t least, std::int32_t& value) {
  // from_chars accepts a minus sign but neither a plus sign nor a leading blank; the test for '-'
  // also turns away "-0", which `least` would let through.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return !word.empty() && word[0] != '-' && ec == std::errc() && end == word.data() + word.size() &&
         value >= least;
}

// A finite real through "C" strtod, the whole word.
bool parsereal(std::string_view word, double& value) {
  if (word.empty() || word[0] == ' ' || word[0] == '\t' || word[0] == '\n') return false;
  // strtod needs a terminating zero, which a view into the middle of a line does not have.
  const std::string text(word);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

// The block of `words`, or what is wrong with it.
std::string parseblock(const std::vector<std::string_view>& words, const blocklist& list,
                       blockcrop& b) {
  if (words.size() != blockwords) return "a block is " + std::to_string(blockwords) + " numbers";
  lattice& g = b.grid;
  // Seven whole numbers, then eight reals, in the order in which writeblocklist puts them; the two
  // orders must change together.
  std::int32_t* wholes[] = {&b.number,      &b.top,  &b.left,   &b.spotrows,
                            &b.spotcolumns, &g.rows, &g.columns};
  for (std::size_t n = 0; n < std::size(wholes); ++n) {
    // The number, top and left may be 0; the four counts after them start at 1.
    if (!parsewhole(words[n], n < 3 ? 0 : 1, *wholes[n]))
      return "not a whole number: " + std::string(words[n]);
  }
  double* reals[] = {&g.originrow,     &g.origincolumn,     &g.rowsteprow, &g.rowstepcolumn,
                     &g.columnsteprow, &g.columnstepcolumn, &g.spotheight, &g.spotwidth};
  for (std::size_t n = 0; n < std::size(reals); ++n) {
    if (!parsereal(words[std::size(wholes) + n], *reals[n]))
      return "not a finite number: " + std::string(words[std::size(wholes) + n]);
  }
  // The sum is taken in 64 bits because two 32-bit values can overflow. In a scan of 100 rows, a
  // crop with top 60 may have 40 rows but not 41.
  if (std::int64_t{b.top} + g.rows > list.rows || std::int64_t{b.left} + g.columns > list.columns)
    return "the crop of block " + std::to_string(b.number) + " is not inside the scan";
  if (!(g.spotheight > 0 && g.spotwidth > 0)) return "the spot height and width must be above 0";
  // Finite steps can still overflow in the products, so an infinite or NaN determinant is refused
  // along with zero.
  const double determinant = g.rowsteprow * g.columnstepcolumn - g.columnsteprow * g.rowstepcolumn;
  if (!(std::isfinite(determinant) && determinant != 0))
    return "the row and column steps are parallel";
  return "";
}

}  // namespace

void writeblocklist(textout& out, const blocklist& list) {
  putwhole(out, list.rows, true);
  putwhole(out, list.columns);
  out.put('\n');
  for (const blockcrop& b : list.blocks) {
    const lattice& g = b.grid;
    putwhole(out, b.number, true);
    for (const std::int32_t v : {b.top, b.left, b.spotrows, b.spotcolumns, g.rows, g.columns})
      putwhole(out, v);
    for (const double v : {g.originrow, g.origincolumn, g.rowsteprow, g.rowstepcolumn,
                           g.columnsteprow, g.columnstepcolumn, g.spotheight, g.spotwidth})
      putreal(out, v);
    out.put('\n');
  }
}

bool parseblocklist(const std::string& text, blocklist& list, std::string& why) {
  list = blocklist();
  std::size_t at = 0;
  for (int lineno = 1; at < text.size(); ++lineno) {
    const std::size_t newline = text.find('\n', at);
    const std::string where = "line " + std::to_string(lineno) + ": ";
    if (newline == std::string::npos) {
      why = where + "does not end with a newline";
      return false;
    }
    const std::vector<std::string_view> words =
        wordsof(std::string_view(text).substr(at, newline - at));
    // Moved on before the first line's `continue`, which would otherwise read the same line again.
    at = newline + 1;
    if (lineno == 1) {
      if (words.size() != 2 || !parsewhole(words[0], 1, list.rows) ||
          !parsewhole(words[1], 1, list.columns)) {
        why = where + "not the scan's rows and columns";
        return false;
      }
      continue;
    }
    blockcrop b;
    const std::string problem = parseblock(words, list, b);
    if (!problem.empty()) {
      why = where + problem;
      return false;
    }
    list.blocks.push_back(b);
  }
  // Each line read moves `at` past its newline, so it is still 0 only for an empty text.
  if (at == 0) {
    why = "line 1: not the scan's rows and columns";
    return false;
  }
  return true;
}

bool readblocklist(const char* path, blocklist& list, std::string& why) {
  std::string text;
  if (!readtextfile(path, text, why)) return false;
  if (parseblocklist(text, list, why)) return true;
  why = std::string(path) + ": " + why;
  return false;
}
