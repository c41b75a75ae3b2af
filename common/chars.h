#pragma once
// Character classes of the "C" locale, the one every program runs in, written out so that no
// call depends on a locale or on the sign of a char; whole-number parsing; the words of each
// line of a text; finite reals; the deleter of memory from malloc; and the checked conversion of
// a count or an index to a size.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// White space as the scan functions and isspace of the "C" locale see it.
constexpr bool iswhite(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool isdecimal(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool ishexdigit(int c) {
  return isdecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A whole word that is an optional sign and decimal digits within 32 bits; false, leaving
// `value` alone, for anything else.
inline bool parseint32(std::string_view word, std::int32_t& value) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
  if (i == word.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < word.size(); ++i) {
    if (!isdecimal(word[i]) || magnitude > INT32_MAX) return false;
    magnitude = magnitude * 10 + (word[i] - '0');
  }
  const std::int64_t signedvalue = negative ? -magnitude : magnitude;
  if (signedvalue < INT32_MIN || signedvalue > INT32_MAX) return false;
  value = static_cast<std::int32_t>(signedvalue);
  return true;
}

// A word that strtod reads whole to a finite number, with no blank before it; false for anything
// else, `value` then unspecified.
inline bool parsefinite(std::string_view word, double& value) {
  const std::string text(word);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && !iswhite(text[0]) && end == text.c_str() + text.size() &&
         std::isfinite(value);
}

// The words of each line of `text` in turn, separated by white space, given to `use`; a last
// line without its newline counts, an empty text has no line.
template <typename F>
void eachwordline(std::string_view text, F use) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    words.clear();
    for (std::size_t i = pos; i < end;) {
      while (i < end && iswhite(text[i])) ++i;
      const std::size_t start = i;
      while (i < end && !iswhite(text[i])) ++i;
      if (i > start) words.push_back(text.substr(start, i - start));
    }
    use(words);
    pos = end + 1;
  }
}

// For std::unique_ptr over memory from malloc, calloc or aligned_alloc.
struct freer {
  void operator()(void* p) const { std::free(p); }
};

// A count or an index that cannot be negative, as a size: the one explicit conversion where a
// signed number meets sizes and indexes. A negative one is a fault of this program, never of
// an input, and stops the process at once instead of becoming a size near 2^64.
template <typename T>
constexpr std::size_t tosize(T v) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>, "a signed count or index");
  if (v < 0) std::abort();
  return static_cast<std::size_t>(v);
}
