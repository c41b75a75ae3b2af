#include "boundeq.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "chars.h"

namespace boundeq {

namespace {

// Reads the next token, keeping its first `tokenroom` bytes in `token`; `whole` tells whether
// it fit. The white space after the token is left in the stream. False at the end of the input.
bool readtoken(std::FILE* in, std::string& token, bool& whole) {
  token.clear();
  whole = true;
  int c;
  do c = std::getc(in);
  while (iswhite(c));
  if (c == EOF) return false;
  do {
    if (token.size() < tokenroom) {
      token.push_back(static_cast<char>(c));
    } else {
      whole = false;
    }
    c = std::getc(in);
  } while (c != EOF && !iswhite(c));
  if (c != EOF) std::ungetc(c, in);
  return true;
}

// The end of the input inside the header, or a failed read.
model endofinput(std::FILE* in, readfault& fault) {
  if (!std::ferror(in)) return model::cut;
  fault.error = errno;
  return model::failed;
}

model mismatch(const std::string& token, bool whole, const char* expected, readfault& fault) {
  fault.token = whole ? token : token + "...";
  fault.expected = expected;
  return model::mismatch;
}

enum class role { keyword, rho, count, skipped };

struct headertoken {
  role what;
  const char* text;  // the keyword, or what a token of another role stands for
};

constexpr headertoken header[] = {
    {role::keyword, "svm_type"}, {role::keyword, "c_svc"},        {role::keyword, "kernel_type"},
    {role::keyword, "linear"},   {role::keyword, "nr_class"},     {role::keyword, "2"},
    {role::keyword, "total_sv"}, {role::count, "total_sv value"}, {role::keyword, "rho"},
    {role::rho, "rho value"},    {role::keyword, "label"},        {role::skipped, "label"},
    {role::skipped, "label"},    {role::keyword, "nr_sv"},        {role::skipped, "nr_sv"},
    {role::skipped, "nr_sv"},    {role::keyword, "SV"},
};

}  // namespace

model makeline(std::FILE* in, linesums& sums, readfault& fault) {
  sums = linesums{};
  fault = readfault{};
  std::string token;
  bool whole = true;
  for (const headertoken& h : header) {
    if (!readtoken(in, token, whole)) return endofinput(in, fault);
    switch (h.what) {
      case role::keyword:
        if (!whole || token != h.text) return mismatch(token, whole, h.text, fault);
        break;
      case role::rho:
        if (!whole) return mismatch(token, whole, h.text, fault);
        sums.rho = std::strtod(token.c_str(), nullptr);
        break;
      case role::count:
        sums.announced = std::strtol(token.c_str(), nullptr, 10);
        break;
      case role::skipped:
        break;
    }
  }

  double c, f1, f2;
  while (std::fscanf(in, "%lf 1:%lf 2:%lf", &c, &f1, &f2) == 3) {
    sums.w1 += c * f1;
    sums.w2 += c * f2;
    ++sums.vectors;
  }
  if (std::ferror(in)) return endofinput(in, fault);
  if (sums.vectors == 0) return model::novectors;
  if (sums.vectors < sums.announced) return model::fewervectors;
  return model::read;
}

lineequation scaleline(const linesums& sums) {
  double a = sums.w1, b = sums.w2, p = sums.rho;
  if (std::fabs(a) > 1e-6) {
    b = b / a;
    p = p / a;
    a = 1;
  }
  if (std::fabs(b) > std::fabs(a)) {
    a = a / b;
    p = p / b;
    b = 1;
  }
  return {a, b, -p};
}

}  // namespace boundeq
