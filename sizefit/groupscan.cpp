#include "groupscan.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace sizefit {

namespace {

// The character classes of the "C" locale, for a character as an unsigned char or -1.
bool isspacechar(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isdigitchar(int c) {
  return c >= '0' && c <= '9';
}
bool ishexchar(int c) {
  return isdigitchar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int lowered(int c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

recordscanner::recordscanner(int fd, std::size_t chunk)
    : fd_(fd), chunk_(chunk), buf_(new char[chunk + 1]), at_(buf_.get()), stop_(buf_.get()) {
  *stop_ = '\0';
}

bool recordscanner::fill() {
  if (eof_ || error_ != 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.get(), chunk_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error_ = errno;
      eof_ = true;
      return false;
    }
    before_ += static_cast<std::uint64_t>(stop_ - buf_.get());
    at_ = buf_.get();
    stop_ = at_ + n;
    *stop_ = '\0';
    return true;
  }
}

// The loops below run on a raw pointer and are stopped by the '\0' kept after the buffered
// bytes; only a stop at the end of the buffer leads to a fill and another round.

void recordscanner::skipspace() {
  for (;;) {
    char* p = at_;
    while (isspacechar(static_cast<unsigned char>(*p))) ++p;
    at_ = p;
    if (p != stop_ || !fill()) return;
  }
}

// "%d" after the blanks: an optional sign and at least one decimal digit. A sign without a digit
// stays consumed, the character after it does not. The value is not needed.
bool recordscanner::scanint() {
  int c = peek();
  if (c == '+' || c == '-') {
    ++at_;
    c = peek();
  }
  if (!isdigitchar(c)) return false;
  for (;;) {
    char* p = at_;
    while (isdigitchar(static_cast<unsigned char>(*p))) ++p;
    at_ = p;
    if (p != stop_ || !fill()) return true;
  }
}

// The common real, "-" or nothing, digits, and a point with digits or none, ended inside the
// buffer by a character that cannot go on a real: taken in place, converted with from_chars,
// which rounds as strtod does. Returns false, having consumed nothing, for anything else.
bool recordscanner::plainreal(double* value) {
  char* p = at_;
  if (*p == '-') ++p;
  const char* digits = p;
  while (isdigitchar(static_cast<unsigned char>(*p))) ++p;
  std::size_t count = static_cast<std::size_t>(p - digits);
  if (*p == '.') {
    const char* fraction = ++p;
    while (isdigitchar(static_cast<unsigned char>(*p))) ++p;
    count += static_cast<std::size_t>(p - fraction);
  }
  const int after = static_cast<unsigned char>(*p);
  if (count == 0 || p == stop_ || after == '.' || lowered(after) == 'e' || lowered(after) == 'x') {
    return false;
  }
  if (value != nullptr) {
    const std::from_chars_result r = std::from_chars(at_, p, *value);
    if (r.ec != std::errc() || r.ptr != p) {
      text_.assign(at_, p);
      *value = std::strtod(text_.c_str(), nullptr);
    }
  }
  at_ = p;
  return true;
}

// "%lf" after the blanks. Collects the characters the C library's scanner collects, one
// character of look-ahead at most, and converts them with strtod. Returns 1 for a real (stored
// in *value when value is not null), 0 when the text is no real, -1 at the end of the input.
//
// What is collected: an optional sign, then either "nan", "inf" or "infinity" in any case, or a
// decimal or "0x" hexadecimal mantissa with at most one point, and after at least one digit an
// "e" (or "p") with an optional sign and digits. A character that breaks "nan" or "infinity" is
// consumed with the letters before it; a character that ends a number is not.
int recordscanner::scanreal(double* value) {
  if (plainreal(value)) return 1;
  text_.clear();
  int c = next();
  if (c == end) return -1;
  bool sign = false;
  if (c == '-' || c == '+') {
    sign = true;
    text_ += static_cast<char>(c);
    c = next();
    if (c == end) return 0;
  }
  // Takes the rest of `word`, whose first letter c is; any case goes.
  auto spelled = [&](const char* word) {
    text_ += static_cast<char>(c);
    for (const char* w = word + 1; *w != '\0'; ++w) {
      c = next();
      if (c == end || lowered(c) != *w) return false;
      text_ += static_cast<char>(c);
    }
    return true;
  };
  const int first = lowered(c);
  if (first == 'n' || first == 'i') {
    if (!spelled(first == 'n' ? "nan" : "inf")) return 0;
    if (first == 'i') {
      c = next();
      if (lowered(c) != 'i') {
        giveback(c);
      } else if (!spelled("inity")) {
        return 0;
      }
    }
    if (value != nullptr) *value = std::strtod(text_.c_str(), nullptr);
    return 1;
  }

  bool hex = false, digit = false, point = false, exponent = false;
  char expletter = 'e';
  if (c == '0') {
    text_ += '0';
    c = next();
    if (lowered(c) == 'x') {
      text_ += static_cast<char>(c);
      hex = true;
      expletter = 'p';
      c = next();
    } else {
      digit = true;
    }
  }
  for (;;) {
    if (isdigitchar(c) || (hex && !exponent && ishexchar(c))) {
      text_ += static_cast<char>(c);
      digit = true;
    } else if (exponent && text_.back() == expletter && (c == '-' || c == '+')) {
      text_ += static_cast<char>(c);
    } else if (digit && !exponent && lowered(c) == expletter) {
      text_ += expletter;
      exponent = point = true;
    } else if (!point && c == '.') {
      text_ += '.';
      point = true;
    } else {
      giveback(c);
      break;
    }
    c = next();
    if (c == end) break;
  }
  const std::size_t signs = sign ? 1 : 0;
  if (text_.size() == signs || (hex && text_.size() == 2 + signs)) return 0;
  // Without a digit the text is a point with perhaps a sign, in which strtod finds no number;
  // a hexadecimal text always starts with the digit 0.
  if (!digit && !hex) return 0;
  if (value != nullptr) *value = std::strtod(text_.c_str(), nullptr);
  return 1;
}

int recordscanner::scan(double& size) {
  int fields = 0;
  for (; fields < 7; ++fields) {
    skipspace();
    if (peek() == end) return fields == 0 ? -1 : fields;
    if (!scanint()) return fields;
  }
  skipspace();
  double value;
  if (scanreal(&value) <= 0) return fields;
  size = value;
  skipspace();
  return scanreal(nullptr) > 0 ? 9 : 8;
}

namespace {

// The reading loop over any scanner that works like fscanf with the group-list pattern.
template <typename Scan>
takensizes takeall(Scan&& scan, const bounds& where) {
  takensizes t;
  double size = 0;
  int fields;
  while ((fields = scan(size)) >= 1) {
    if (fields < 8) continue;
    ++t.sized;
    if (!where.on || (where.lower < size && size < where.upper)) t.sizes.push_back(size);
  }
  return t;
}

}  // namespace

takensizes takesizes(int fd, const bounds& where) {
  recordscanner in(fd);
  takensizes t = takeall([&](double& size) { return in.scan(size); }, where);
  t.readerror = in.error();
  return t;
}

takensizes takesizes(std::FILE* in, const bounds& where) {
  errno = 0;
  takensizes t = takeall(
      [&](double& size) {
        int f[7];
        double ratio;
        return std::fscanf(in, "%d %d %d %d %d %d %d %lf %lf", &f[0], &f[1], &f[2], &f[3], &f[4],
                           &f[5], &f[6], &size, &ratio);
      },
      where);
  if (std::ferror(in)) t.readerror = errno != 0 ? errno : EIO;
  return t;
}

}  // namespace sizefit
