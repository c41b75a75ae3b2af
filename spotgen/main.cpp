// spotgen [--name value]... IMAGE TRUTH
//
// Writes a plain PGM image of a regular grid of spots, made from the options and the seed alone,
// and the true grid as text.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "spotgen.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;        // a bad option, value or argument count
constexpr int statuswritefailed = 2;  // an output cannot be created or written completely
constexpr int statusnomemory = 3;

void cannotwrite(const std::string& path, int error) {
  std::fprintf(stderr, "spotgen: cannot write %s: %s\n", path.c_str(), std::strerror(error));
}

// Creates `path` and lets `fill` write into it; false, with the reason told, when the file
// cannot be created or not every byte reached it.
template <typename F>
bool writefile(const std::string& path, F fill) {
  textout out = textout::create(path.c_str());
  if (!out.isopen()) {
    cannotwrite(path, errno);
    return false;
  }
  fill(out);
  if (out.finish()) return true;
  cannotwrite(path, out.error());
  return false;
}

int run(int argc, char** argv) {
  spotgen::arguments a;
  std::string error;
  if (!spotgen::parseargs(argc, argv, a, error)) {
    std::fprintf(stderr, "spotgen: %s\n", error.c_str());
    return statususage;
  }
  if (!writefile(a.image, [&](textout& out) { spotgen::writeimage(out, a.p); })) {
    return statuswritefailed;
  }
  if (!writefile(a.truth, [&](textout& out) { spotgen::writetruth(out, a.p); })) {
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "spotgen: out of memory\n");
    return statusnomemory;
  }
}
