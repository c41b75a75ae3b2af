#pragma once
// Records read the way repeated calls of fscanf with a pattern of numeric conversions read
// them ("%d %d %lf", say): a record may span lines, a record cut short still converts what it
// reached, and each call goes on where the one before stopped. Records of plain numbers are
// taken by hand from one large buffer; from the first record that is anything else on, fscanf
// itself reads the rest of the input.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One converted field; the member of the field's conversion is set.
struct scanvalue {
  int integer;   // %d
  float single;  // %f
  double real;   // %lf
};

class recordscanner {
 public:
  // `pattern` holds conversions "%d", "%f" and "%lf" separated by single blanks. The input is
  // a descriptor or a stream, read to its end; neither is closed here.
  recordscanner(int fd, const char* pattern, std::size_t chunk = defaultchunk);
  recordscanner(std::FILE* in, const char* pattern, std::size_t chunk = defaultchunk);
  // Every record through fscanf, for the tests and benchmarks that compare the two ways.
  struct byfscanf {};
  recordscanner(std::FILE* in, const char* pattern, byfscanf);
  ~recordscanner();
  // The stream that fscanf reads once a record is not plain points back at this object.
  recordscanner(const recordscanner&) = delete;
  recordscanner& operator=(const recordscanner&) = delete;

  // What one fscanf call with the pattern returns: the number of fields converted, or EOF when
  // the input ends before the first one. `values` holds one element per field; the fields not
  // converted are left alone, and so may be those from `used` on, which are matched all the
  // same (a conversion costs more than the match).
  int scan(scanvalue* values, std::size_t used = SIZE_MAX);
  // The errno of a failed read, 0 while the input reads without error.
  int error() const { return error_; }

 private:
  static constexpr std::size_t defaultchunk = std::size_t{1} << 20;
  enum class conversion { integer, single, real };

  recordscanner(int fd, std::FILE* in, const char* pattern, std::size_t chunk);
  bool fill();
  bool plainrecord(scanvalue* values, std::size_t used, const char*& next);
  int scanbystream(scanvalue* values);
  bool openfallback();
  static ssize_t readcookie(void* cookie, char* to, std::size_t size);
  std::size_t readsource(char* to, std::size_t size);

  int fd_;
  std::FILE* in_;
  std::vector<conversion> fields_;
  std::size_t chunk_;
  std::unique_ptr<char[]> buf_;  // chunk_ bytes and a '\0' after the last one read
  char* at_;
  char* stop_;
  bool eof_ = false;
  int error_ = 0;
  // Where fscanf reads once a record is not plain: the buffered rest, then the input.
  std::FILE* fallback_ = nullptr;
  bool plainonly_ = false;  // every record through fscanf on in_ itself
};
