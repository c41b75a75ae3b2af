#include "textout.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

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
  char* last = first + numberroom + decimals;
  used_ += static_cast<std::size_t>(
      std::to_chars(first, last, v, std::chars_format::fixed, decimals).ptr - first);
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
