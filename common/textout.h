#pragma once
// Buffered text output: values are appended to one large buffer, which is written to the file
// descriptor in big pieces. Numbers are formatted by hand or with std::to_chars, never through
// a stream or printf per value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class textout {
 public:
  // Writes to an already open descriptor; finish() flushes but does not close it.
  explicit textout(int fd);
  // Creates or truncates `path` for writing; isopen() tells whether that worked. What is put
  // into an output that could not be opened goes nowhere.
  static textout create(const char* path);

  textout(textout&& other) noexcept;
  textout& operator=(textout&&) = delete;
  ~textout();

  bool isopen() const { return fd_ >= 0; }

  void put(char c) {
    if (used_ == capacity) flush();
    buf_[used_++] = c;
  }
  void put(std::string_view s);
  // Plain decimal, with a leading "-" when negative.
  void putint(std::int64_t v);
  // Like printf's "%g": six significant digits, shortest form.
  void putg(double v);
  // Like printf's "%.Nf" with N = decimals.
  void putf(double v, int decimals);

  // Writes what is buffered, closes the descriptor if this object opened it, and tells whether
  // every byte since the start reached the file.
  bool finish();
  // The errno of the first failed write, 0 when none failed.
  int error() const { return error_; }

 private:
  static constexpr std::size_t capacity = 1 << 20;
  // Room for any single formatted number, a "%f" of the largest double included.
  static constexpr std::size_t numberroom = 400;

  textout(int fd, bool owned);
  void reserve(std::size_t n) {
    if (capacity - used_ < n) flush();
  }
  void flush();

  int fd_;
  bool owned_;
  int error_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buf_;
};
