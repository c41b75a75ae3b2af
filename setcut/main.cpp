// setcut <directory>: splits the training-set stream on standard input into the numbered
// training files <directory>/list-1.svm, list-2.svm, ... one per block.

#include <cstdio>
#include <cstring>

#include "setcut.h"

namespace {

constexpr int statusdone = 0;        // the end of the input was reached
constexpr int statusarguments = 1;   // not exactly one argument
constexpr int statuscannotopen = 2;  // a numbered training file cannot be opened for writing
constexpr int statusinout = 3;       // a numbered training file or the input failed part way

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return statusarguments;
  setcut::outcome result = setcut::split(0, argv[1]);
  switch (result.what) {
    case setcut::outcome::done:
      return statusdone;
    case setcut::outcome::cannotopen:
      return statuscannotopen;
    case setcut::outcome::cannotwrite:
      std::fprintf(stderr, "setcut: cannot write %s: %s\n", result.path.c_str(),
                   std::strerror(result.error));
      return statusinout;
    case setcut::outcome::cannotread:
      std::fprintf(stderr, "setcut: cannot read standard input: %s\n",
                   std::strerror(result.error));
      return statusinout;
  }
  return statusdone;
}
