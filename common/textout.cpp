#include "textout.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Decimals that the fast fixed format takes: their powers of ten are whole doubles.
constexpr double tenpowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr std::uint64_t wholetenpowers[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
// Below this the scaled value is off the true product by at most 2^-14 (half its last place).
constexpr double fastscaled = 0x1p40;
// A scaled value whose fraction lies this far from a half rounds as the true product does.
constexpr double halfmargin = 0x1p-10;

// v with `decimals` decimals as to_chars writes it (printf's "%.Nf"), written at `o`, when the
// rounding is sure without the exact decimal expansion; nullptr for the rest.
char* fastfixed(char* o, double v, int decimals) {
  if (decimals < 0 || decimals >= static_cast<int>(std::size(tenpowers))) return nullptr;
  const double scaled = std::fabs(v) * tenpowers[decimals];
  if (!(scaled < fastscaled)) return nullptr;  // NaN too
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (std::fabs(fraction - 0.5) < halfmargin) return nullptr;
  const std::uint64_t n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  const std::uint64_t unit = wholetenpowers[decimals];
  if (std::signbit(v)) *o++ = '-';
  o = formatint(o, static_cast<std::int64_t>(n / unit));
  if (decimals == 0) return o;
  *o++ = '.';
  std::uint64_t part = n % unit;
  for (int k = decimals - 1; k >= 0; --k) {
    o[k] = static_cast<char>('0' + part % 10);
    part /= 10;
  }
  return o + decimals;
}

}  // namespace

textout::textout(int fd) : fd_(fd), buf_(new char[capacity]) {}

textout::textout(outfile file) : fd_(file.fd()), file_(std::move(file)), buf_(new char[capacity]) {}

textout textout::create(const char* path) {
  return textout(outfile::open(path));
}

textout::textout(textout&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      file_(std::move(other.file_)),
      error_(other.error_),
      used_(std::exchange(other.used_, 0)),
      buf_(std::move(other.buf_)) {}

textout::~textout() {
  if (file_.isopen()) {
    file_.discard();
  } else {
    finish();
  }
}

void textout::flush() {
  if (fd_ < 0) {  // output to a file that could not be opened goes nowhere
    used_ = 0;
    return;
  }
  const char* p = buf_.get();
  std::size_t left = used_;
  used_ = 0;
  while (left > 0 && error_ == 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void textout::put(std::string_view s) {
  while (!s.empty()) {
    if (used_ == capacity) flush();
    std::size_t n = std::min(s.size(), capacity - used_);
    std::memcpy(buf_.get() + used_, s.data(), n);
    used_ += n;
    s.remove_prefix(n);
  }
}

void textout::putint(std::int64_t v) {
  commit(formatint(claim(20), v));
}

void textout::putg(double v) {
  reserve(numberroom);
  char* first = buf_.get() + used_;
  used_ += static_cast<std::size_t>(
      std::to_chars(first, first + numberroom, v, std::chars_format::general, 6).ptr - first);
}

void textout::putf(double v, int decimals) {
  reserve(numberroom + static_cast<std::size_t>(decimals));
  char* first = buf_.get() + used_;
  char* last = fastfixed(first, v, decimals);
  if (last == nullptr) {
    last =
        std::to_chars(first, first + numberroom + decimals, v, std::chars_format::fixed, decimals)
            .ptr;
  }
  used_ += static_cast<std::size_t>(last - first);
}

bool textout::finish() {
  if (fd_ < 0) return false;
  flush();
  fd_ = -1;
  if (file_.isopen()) {
    if (error_ == 0) {
      error_ = file_.commit();
    } else {
      file_.discard();
    }
  }
  return error_ == 0;
}
