#pragma once
// Buffered text output: values are appended to one large buffer, which is written to the file
// descriptor in big pieces. Numbers are formatted by hand or with std::to_chars, never through
// a stream or printf per value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "outfile.h"

// Writes v in plain decimal, with a leading "-" when negative, and returns the end; at most 20
// bytes.
inline char* formatint(char* out, std::int64_t v) {
  if (static_cast<std::uint64_t>(v) < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  char digits[20];
  int n = 0;
  // The magnitude as unsigned, so that the most negative value needs no special case.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  return out;
}

class textout {
 public:
  // Writes to an already open descriptor; finish() flushes but does not close it.
  explicit textout(int fd);
  // Opens `path` for writing as an outfile, replaced whole by finish(); isopen() tells whether
  // that worked, and errno then holds why not. What is put into an output that could not be
  // opened goes nowhere.
  static textout create(const char* path);

  textout(textout&& other) noexcept;
  textout& operator=(textout&&) = delete;
  // Flushes a descriptor given; a file created and never finished is discarded, as after a
  // failure part way.
  ~textout();

  bool isopen() const { return fd_ >= 0; }

  void put(char c) {
    if (used_ == capacity) flush();
    buf_[used_++] = c;
  }
  void put(std::string_view s);
  // Room for n bytes (at most a megabyte) at the returned position, for loops that format many
  // values by hand; commit() then keeps what was written up to `end`.
  char* claim(std::size_t n) {
    reserve(n);
    return buf_.get() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
  // Plain decimal, with a leading "-" when negative.
  void putint(std::int64_t v);
  // Like printf's "%g": six significant digits, shortest form.
  void putg(double v);
  // Like printf's "%.Nf" with N = decimals.
  void putf(double v, int decimals);

  // Writes what is buffered and tells whether every byte since the start reached the file. A
  // file this object created is then closed and put in place when complete, else removed.
  bool finish();
  // The errno of the first failed write, 0 when none failed.
  int error() const { return error_; }

 private:
  static constexpr std::size_t capacity = 1 << 20;
  // Room for any single formatted number, a "%f" of the largest double included.
  static constexpr std::size_t numberroom = 400;

  explicit textout(outfile file);
  void reserve(std::size_t n) {
    if (capacity - used_ < n) flush();
  }
  void flush();

  int fd_;
  outfile file_;  // the file created, when it was created here
  int error_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buf_;
};
