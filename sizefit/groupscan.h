#pragma once
// Reading the sizes out of a group list: records of seven integers and two reals, scanned the
// way the C library's scanf pattern "%d %d %d %d %d %d %d %lf %lf" scans them, so that records
// may break across lines anywhere and the first text that is not a record ends the reading.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sizefit {

// Scans records from a file descriptor through one large buffer, giving for every record what
// one call of fscanf with the group-list pattern gives: how many fields matched, the size field
// when it matched, and the same characters consumed, a failed field included (a lone sign, the
// "0x" of a hexadecimal real without digits, the letters of a broken "nan" or "infinity").
class recordscanner {
 public:
  explicit recordscanner(int fd, std::size_t chunk = std::size_t{1} << 20);

  // Scans one record. Returns the number of fields matched, or -1 when the input ends before
  // the first field. `size` is set when at least eight fields matched and is left alone
  // otherwise.
  int scan(double& size);
  // Bytes consumed so far.
  std::uint64_t consumed() const { return before_ + static_cast<std::uint64_t>(at_ - buf_.get()); }
  // The errno of a failed read, 0 when the input was read without error.
  int error() const { return error_; }

 private:
  static constexpr int end = -1;

  // The character under the cursor, or `end`; fills the buffer when it is used up.
  int peek() {
    if (at_ == stop_ && !fill()) return end;
    return static_cast<unsigned char>(*at_);
  }
  // Consumes and returns the next character, or returns `end`.
  int next() {
    const int c = peek();
    if (c != end) ++at_;
    return c;
  }
  // Gives back the character that next() returned last; a buffer fill only happens inside
  // peek(), so that character is still in the buffer.
  void giveback(int c) {
    if (c != end) --at_;
  }
  bool fill();
  void skipspace();
  bool scanint();
  int scanreal(double* value);
  bool plainreal(double* value);

  int fd_;
  std::size_t chunk_;
  std::unique_ptr<char[]> buf_;  // chunk_ bytes and a '\0' after the last one read
  char* at_;
  char* stop_;
  std::uint64_t before_ = 0;  // bytes consumed with the buffers before the current one
  bool eof_ = false;
  int error_ = 0;
  std::string text_;  // the characters of the real being scanned
};

// Where sizes are taken: strictly between `lower` and `upper` when `on`, everywhere otherwise.
struct bounds {
  bool on = false;
  double lower = 0;
  double upper = 0;
};

// What reading a group list gave.
struct takensizes {
  std::vector<double> sizes;  // the sizes taken, in input order
  std::int64_t sized = 0;     // records that carried a size, taken or not
  int readerror = 0;          // errno of a failed read, 0 when the input was read to its end
};

// Reads records until a scan matches no field, taking the size of every record whose scan got
// as far as the size field and whose size lies inside the bounds. A record cut short before its
// size adds nothing, and the next scan goes on from where that one stopped.
takensizes takesizes(int fd, const bounds& where);

// The same reading done with fscanf on a stream: the plain way, kept as the reference that the
// scanner is checked and measured against.
takensizes takesizes(std::FILE* in, const bounds& where);

}  // namespace sizefit
