#include "scan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "chars.h"

namespace {

// Decimal digits a plain %d takes: nine always fit into an int.
constexpr std::ptrdiff_t plainintegerdigits = 9;

const char* skipwhite(const char* p) {
  while (iswhite(static_cast<unsigned char>(*p))) ++p;
  return p;
}

const char* skipdigits(const char* p) {
  while (isdecimal(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Whether a token that stops at `p` ends there for every conversion: at white space or at the
// true end of the input.
bool tokenends(const char* p, const char* stop, bool eof) {
  return p == stop ? eof : iswhite(static_cast<unsigned char>(*p));
}

// Converts the real in [first, last) as strtof or strtod would; from_chars rounds the same
// way but takes no "+" and reports a value out of range instead of giving it.
template <typename Real>
Real convertreal(const char* first, const char* last) {
  const char* from = *first == '+' ? first + 1 : first;
  Real v{};
  const std::from_chars_result r = std::from_chars(from, last, v);
  if (r.ec == std::errc() && r.ptr == last) return v;
  const std::string text(first, last);
  if constexpr (std::is_same_v<Real, float>) {
    return std::strtof(text.c_str(), nullptr);
  } else {
    return std::strtod(text.c_str(), nullptr);
  }
}

}  // namespace

recordscanner::recordscanner(int fd, std::FILE* in, const char* pattern, std::size_t chunk)
    : fd_(fd),
      in_(in),
      chunk_(chunk),
      buf_(new char[chunk + 1]),
      at_(buf_.get()),
      stop_(buf_.get()) {
  *stop_ = '\0';
  for (const char* p = pattern; *p != '\0';) {
    if (std::strncmp(p, "%d", 2) == 0) {
      fields_.push_back(conversion::integer), p += 2;
    } else if (std::strncmp(p, "%f", 2) == 0) {
      fields_.push_back(conversion::single), p += 2;
    } else if (std::strncmp(p, "%lf", 3) == 0) {
      fields_.push_back(conversion::real), p += 3;
    } else {
      throw std::invalid_argument("recordscanner: unknown pattern");
    }
    if (*p == ' ') ++p;
  }
}

recordscanner::recordscanner(int fd, const char* pattern, std::size_t chunk)
    : recordscanner(fd, nullptr, pattern, chunk) {}

recordscanner::recordscanner(std::FILE* in, const char* pattern, std::size_t chunk)
    : recordscanner(-1, in, pattern, chunk) {}

recordscanner::recordscanner(std::FILE* in, const char* pattern, byfscanf)
    : recordscanner(-1, in, pattern, 0) {
  plainonly_ = true;
}

recordscanner::~recordscanner() {
  if (fallback_ != nullptr) std::fclose(fallback_);
}

std::size_t recordscanner::readsource(char* to, std::size_t size) {
  if (in_ != nullptr) {
    const std::size_t n = std::fread(to, 1, size, in_);
    if (n == 0 && std::ferror(in_)) error_ = errno != 0 ? errno : EIO;
    return n;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, to, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
}

// Keeps the bytes from at_ on, moved to the front, and reads more after them; false when no
// byte came (the end of the input, a read error, or a full buffer).
bool recordscanner::fill() {
  if (eof_) return false;
  const std::size_t kept = static_cast<std::size_t>(stop_ - at_);
  if (kept == chunk_) return false;
  std::memmove(buf_.get(), at_, kept);
  at_ = buf_.get();
  stop_ = at_ + kept;
  const std::size_t n = readsource(stop_, chunk_ - kept);
  if (n == 0) eof_ = true;
  stop_ += n;
  *stop_ = '\0';
  return n > 0;
}

// A whole record of plain tokens from at_: after white space, each an optional sign and
// decimal digits (at most nine for %d; for a real perhaps with a point among them), ended by
// white space or the end of the input. Every conversion reads such a token the one obvious
// way. The loops stop at the '\0' kept after the buffered bytes.
bool recordscanner::plainrecord(scanvalue* values, std::size_t used, const char*& next) {
  const char* p = at_;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    p = skipwhite(p);
    const char* first = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    p = skipdigits(p);
    std::ptrdiff_t count = p - digits;
    if (fields_[k] == conversion::integer) {
      if (count == 0 || count > plainintegerdigits || !tokenends(p, stop_, eof_)) return false;
      int magnitude = 0;
      for (const char* d = digits; d != p; ++d) magnitude = magnitude * 10 + (*d - '0');
      values[k].integer = *first == '-' ? -magnitude : magnitude;
      continue;
    }
    if (*p == '.') {
      const char* fraction = ++p;
      p = skipdigits(p);
      count += p - fraction;
    }
    if (count == 0 || !tokenends(p, stop_, eof_)) return false;
    if (k >= used) continue;
    if (fields_[k] == conversion::single) {
      values[k].single = convertreal<float>(first, p);
    } else {
      values[k].real = convertreal<double>(first, p);
    }
  }
  next = p;
  return true;
}

ssize_t recordscanner::readcookie(void* cookie, char* to, std::size_t size) {
  recordscanner& s = *static_cast<recordscanner*>(cookie);
  if (s.at_ != s.stop_) {
    const std::size_t n = std::min(size, static_cast<std::size_t>(s.stop_ - s.at_));
    std::memcpy(to, s.at_, n);
    s.at_ += n;
    return static_cast<ssize_t>(n);
  }
  if (s.eof_) return 0;
  const std::size_t n = s.readsource(to, size);
  if (n == 0) {
    s.eof_ = true;
    if (s.error_ != 0) return -1;
  }
  return static_cast<ssize_t>(n);
}

bool recordscanner::openfallback() {
  const cookie_io_functions_t io{readcookie, nullptr, nullptr, nullptr};
  fallback_ = fopencookie(this, "r", io);
  if (fallback_ == nullptr) error_ = errno != 0 ? errno : ENOMEM;
  return fallback_ != nullptr;
}

// One fscanf call per conversion does what one call with the whole pattern does: a conversion
// skips the white space that the blank before it stands for, and the character that ends a
// field is pushed back into the stream for the next one.
int recordscanner::scanbystream(scanvalue* values) {
  std::FILE* in = plainonly_ ? in_ : fallback_;
  int converted = 0;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    int r = 0;
    switch (fields_[k]) {
      case conversion::integer:
        r = std::fscanf(in, "%d", &values[k].integer);
        break;
      case conversion::single:
        r = std::fscanf(in, "%f", &values[k].single);
        break;
      case conversion::real:
        r = std::fscanf(in, "%lf", &values[k].real);
        break;
    }
    if (r != 1) {
      if (plainonly_ && std::ferror(in) && error_ == 0) error_ = errno != 0 ? errno : EIO;
      return r == EOF && converted == 0 ? EOF : converted;
    }
    ++converted;
  }
  return converted;
}

int recordscanner::scan(scanvalue* values, std::size_t used) {
  if (plainonly_ || fallback_ != nullptr) return scanbystream(values);
  for (;;) {
    at_ = const_cast<char*>(skipwhite(at_));
    if (at_ != stop_) break;
    if (!fill()) {
      if (eof_) return EOF;
      break;
    }
  }
  for (;;) {
    const char* next = nullptr;
    if (plainrecord(values, used, next)) {
      at_ = const_cast<char*>(next);
      return static_cast<int>(fields_.size());
    }
    // A record that may only be cut by the end of the buffer is tried again with more of the
    // input; any other goes to fscanf, with everything after it.
    if (eof_ || !fill()) break;
  }
  if (!openfallback()) return EOF;
  return scanbystream(values);
}
