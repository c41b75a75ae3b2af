// setcut <directory>: splits the training-set stream on standard input into the numbered
// training files <directory>/list-1.svm, list-2.svm, ... one per block.

#include <cstring>

#include "cli.h"
#include "setcut.h"

namespace {

constexpr int statusok = 0;            // the end of the input was reached
constexpr int statususage = 1;         // not exactly one argument
constexpr int statuscannotcreate = 2;  // a numbered training file cannot be opened for writing
constexpr int statusinout = 3;         // a numbered training file or the input failed part way
constexpr int statusnomemory = 4;

const cli::program description = {
    "setcut",
    "DIRECTORY < STREAM",
    {{"DIRECTORY", "existing folder that receives list-1.svm, list-2.svm, ... one per block"},
     {"STREAM", "the training-set stream of sidelabel, on standard input"}},
    statusnomemory,
    statusinout,
};

int run(int argc, char** argv) {
  if (argc != 2) {
    cli::usage();
    return statususage;
  }
  setcut::outcome result = setcut::split(0, argv[1]);
  switch (result.what) {
    case setcut::outcome::done:
      return statusok;
    case setcut::outcome::cannotopen:
      cli::complain("cannot create %s: %s", result.path.c_str(), std::strerror(result.error));
      return statuscannotcreate;
    case setcut::outcome::cannotwrite:
      cli::cannotwrite(result.path.c_str(), result.error);
      return statusinout;
    case setcut::outcome::cannotread:
      cli::cannotread("standard input", result.error);
      return statusinout;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
