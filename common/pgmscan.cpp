#include "pgmscan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "chars.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A sign, ten digits and the byte after them.
constexpr std::ptrdiff_t plainroom = 12;

// A number of at most ten digits, with its sign, starting at p, where at least `plainroom` bytes
// of the piece are loaded. Returns the byte after it, or nothing when the caller must decide (no
// digit, eleven digits or more, out of range).
const unsigned char* parseplain(const unsigned char* p, std::int32_t& v) {
  const bool negative = *p == '-';
  p += *p == '-' || *p == '+';
  if (!isdecimal(*p)) return nullptr;
  std::uint64_t magnitude = 0;
  const unsigned char* const last = p + 10;
  do {
    magnitude = magnitude * 10 + (*p++ - '0');
  } while (p < last && isdecimal(*p));
  if (isdecimal(*p)) return nullptr;
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return nullptr;
  v = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                         : static_cast<std::int64_t>(magnitude));
  return p;
}

}  // namespace

scanned scanplain(const unsigned char* p, const unsigned char* end, std::int32_t* out,
                  std::int64_t count) {
  std::int64_t n = 0;
  while (n < count) {
    while (iswhite(*p)) ++p;  // the 0 after the piece stops this
    if (end - p < plainroom) break;
    const unsigned char* after = parseplain(p, out[n]);
    if (after == nullptr) break;
    p = after;
    ++n;
  }
  return {p, n};
}

#if defined(__SSE2__)

namespace {

constexpr int blockbytes = 64;
// A block is scanned while the piece holds it and the plain room of a number that starts at its
// last byte, so that every number it finds is one scanplain would read there too.
constexpr std::ptrdiff_t blockroom = blockbytes + plainroom;
// Numbers of up to this many digits are converted from one 8-byte load; all fit 31 bits.
constexpr int shortdigits = 8;
// Numbers handed to scanplain at a time when a block holds a byte of another kind (a sign, a
// long number, junk), so that an image of signed values costs little more than scanplain alone.
constexpr std::int64_t plainbatch = 16;

// A masked image is mostly zeros, one a line, taken eight at a time.
constexpr char zerolines[] = "0\n0\n0\n0\n0\n0\n0\n0\n";
constexpr std::int64_t zerolinecount = 8;

// Reads runs of eight "0\n" at p while more than eight values are wanted, so that the one after
// them is read too and the reading never stops after a line feed that scanplain would leave.
std::int64_t readzerolines(const unsigned char*& p, const unsigned char* end, std::int32_t* out,
                           std::int64_t count) {
  const __m128i zeros = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zerolines));
  std::int64_t n = 0;
  while (count - n > zerolinecount && end - p >= blockroom) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, zeros)) != 0xFFFF) break;
    const __m128i none = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), none);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 4), none);
    n += zerolinecount;
    p += 2 * zerolinecount;
  }
  return n;
}

// Bit i tells of byte i of the block at p.
struct blockkinds {
  std::uint64_t digits;
  std::uint64_t others;  // neither a digit nor whitespace
};

std::uint64_t bitsof(__m128i bytes, int shift) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))) << shift;
}

// A byte b is in [lo, lo + span] when b - lo, wrapped, is at most span.
__m128i inrange(__m128i b, char lo, char span) {
  const __m128i offset = _mm_sub_epi8(b, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
}

blockkinds classify(const unsigned char* p) {
  std::uint64_t digits = 0, regular = 0;
  for (int i = 0; i < blockbytes; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i digit = inrange(b, '0', 9);
    const __m128i white =
        _mm_or_si128(inrange(b, '\t', '\r' - '\t'), _mm_cmpeq_epi8(b, _mm_set1_epi8(' ')));
    digits |= bitsof(digit, i);
    regular |= bitsof(_mm_or_si128(digit, white), i);
  }
  return {digits, ~regular};
}

// The value of the `length` digits (1 to shortdigits) at p, from one 8-byte load: the digits are
// moved to the top of the word, most significant first, and paired up, then the pairs, then the
// fours, each step one multiplication.
std::int32_t shortvalue(const unsigned char* p, int length) {
  if (length <= 4) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    w <<= 8 * (4 - length);
    w = ((w & 0x0F0F0F0F) * 2561) >> 8;
    return static_cast<std::int32_t>(((w & 0x00FF00FF) * 6553601) >> 16);
  }
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  w <<= 8 * (shortdigits - length);
  w = ((w & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  w = ((w & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return static_cast<std::int32_t>(((w & 0x0000FFFF0000FFFF) * 42949672960001) >> 32);
}

int lowestbit(std::uint64_t bits) {
  return __builtin_ctzll(bits);
}

}  // namespace

scanned scanpiece(const unsigned char* p, const unsigned char* end, std::int32_t* out,
                  std::int64_t count) {
  std::int64_t n = 0;
  while (n < count && end - p >= blockroom) {
    n += readzerolines(p, end, out + n, count - n);
    if (end - p < blockroom) break;
    const blockkinds kinds = classify(p);
    // The digit runs before the first byte of another kind; a run that reaches that byte ends
    // there, one that reaches the end of the block may go on after it.
    const int regular = kinds.others != 0 ? lowestbit(kinds.others) : blockbytes;
    const std::uint64_t digits =
        regular < blockbytes ? kinds.digits & ((std::uint64_t{1} << regular) - 1) : kinds.digits;
    std::uint64_t firsts = digits & ~(digits << 1);
    std::uint64_t lasts = digits & ~(digits >> 1);
    int stop = regular;
    bool plain = regular < blockbytes;
    while (firsts != 0) {
      const int first = lowestbit(firsts), last = lowestbit(lasts);
      if (last - first >= shortdigits) {
        stop = first;
        plain = true;
        break;
      }
      if (last == blockbytes - 1) {  // the next block starts with this number
        stop = first;
        break;
      }
      out[n++] = shortvalue(p + first, last - first + 1);
      if (n == count) return {p + last + 1, n};
      firsts &= firsts - 1;
      lasts &= lasts - 1;
    }
    p += stop;
    if (plain) {
      const std::int64_t want = std::min(count - n, plainbatch);
      const scanned some = scanplain(p, end, out + n, want);
      n += some.count;
      p = some.next;
      if (some.count < want) return {p, n};
    }
  }
  const scanned rest = scanplain(p, end, out + n, count - n);
  return {rest.next, n + rest.count};
}

#else

scanned scanpiece(const unsigned char* p, const unsigned char* end, std::int32_t* out,
                  std::int64_t count) {
  return scanplain(p, end, out, count);
}

#endif
