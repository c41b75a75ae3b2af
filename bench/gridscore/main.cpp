// gridscore [--worst PX] [--mean PX] [--capture PX] ROWS COLUMNS TRUTH FOUND
//
// Scores a found grid file against a spotgen truth file of an image of ROWS x COLUMNS pixels and
// prints one line: the lines expected, found, matched once, missing and extra, the worst and
// mean error in pixels, and the bias (gridscore.h). Fails when a line is missing or extra, or an
// error is above its bound.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gridfile.h"
#include "gridscore.h"

namespace {

constexpr int statusok = 0;
constexpr int statusoff = 1;            // a line missing or extra, or an error above its bound
constexpr int statususage = 2;          // a bad command line
constexpr int statusbadinput = 3;       // a file that cannot be read or is no grid file
constexpr double defaultcapture = 1.5;  // below half the smallest period of the batteries

const char* const usage =
    "gridscore: usage: gridscore [--worst PX] [--mean PX] [--capture PX] ROWS COLUMNS TRUTH "
    "FOUND\n";

bool parsereal(const char* s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return *s != 0 && *end == 0 && errno == 0 && v >= 0;
}

// The grid lines of `path`, or false with the reason told.
bool readlines(const char* path, gridothers others, std::vector<gridline>& lines) {
  std::string why;
  if (readgridfile(path, others, lines, why)) return true;
  std::fprintf(stderr, "gridscore: %s\n", why.c_str());
  return false;
}

int run(int argc, char** argv) {
  double worstbound = -1, meanbound = -1, capture = defaultcapture;
  std::vector<const char*> words;
  for (int n = 1; n < argc; ++n) {
    double* bound = std::strcmp(argv[n], "--worst") == 0     ? &worstbound
                    : std::strcmp(argv[n], "--mean") == 0    ? &meanbound
                    : std::strcmp(argv[n], "--capture") == 0 ? &capture
                                                             : nullptr;
    if (bound == nullptr) {
      words.push_back(argv[n]);
    } else if (n + 1 == argc || !parsereal(argv[n + 1], *bound)) {
      std::fprintf(stderr, "gridscore: %s needs a number of at least 0\n", argv[n]);
      return statususage;
    } else {
      ++n;
    }
  }
  double rows = 0, columns = 0;
  if (words.size() != 4 || !parsereal(words[0], rows) || !parsereal(words[1], columns) ||
      rows < 1 || columns < 1) {
    std::fputs(usage, stderr);
    return statususage;
  }
  std::vector<gridline> truth, found;
  if (!readlines(words[2], gridothers::skipped, truth) ||
      !readlines(words[3], gridothers::malformed, found)) {
    return statusbadinput;
  }

  const gridscore::score s = gridscore::scoregrid(truth, found, rows, columns, capture);
  std::printf(
      "expected %zu found %zu matched %zu missing %zu extra %zu worst %.4f mean %.4f bias %.4f\n",
      s.expected, s.found, s.matchedonce, s.missing, s.extra, s.worst, s.mean, s.bias + 0.0);

  std::string off;
  if (s.missing > 0 || s.extra > 0 || s.matchedonce != s.expected) {
    off = std::to_string(s.missing) + " missing, " + std::to_string(s.extra) + " extra";
  }
  auto above = [&](const char* what, double value, double bound) {
    if (bound < 0 || value <= bound) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s error %.4f above %g", what, value, bound);
    off += (off.empty() ? "" : ", ") + std::string(text);
  };
  above("worst", s.worst, worstbound);
  above("mean", s.mean, meanbound);
  if (!off.empty()) {
    std::fprintf(stderr, "gridscore: %s\n", off.c_str());
    return statusoff;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return run(argc, argv);
}
