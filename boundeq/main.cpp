// boundeq: reads a two-class linear model on standard input and prints its separating line as
// "x=<x>", "y=<y>", "r=<r>", the line x * column + y * row + r = 0.

#include <cstdio>
#include <string>

#include "boundeq.h"
#include "cli.h"
#include "equation.h"
#include "textout.h"

namespace {

// A model cut short inside the header, or not fitting it, is no failure of the program itself.
constexpr int statusok = 0;
constexpr int statusinout = 1;       // standard input or standard output failed
constexpr int statusincomplete = 2;  // no support vector, or fewer than the header announces
constexpr int statusnomemory = 3;

const cli::program description = {
    "boundeq",
    "< MODEL",
    {{"MODEL",
      "a two-class model with a linear kernel in the LIBSVM text format, on standard "
      "input; arguments are ignored"}},
    statusnomemory,
    statusinout,
};

// The message and the status of a model that was not read; statusok for a model that was.
int refused(boundeq::model what, const boundeq::linesums& sums, const boundeq::readfault& fault) {
  switch (what) {
    case boundeq::model::read:
    case boundeq::model::cut:
      break;
    case boundeq::model::mismatch: {
      // The long-standing wording, without the program's name. Written as bytes: a token of a
      // binary file may hold a NUL.
      const std::string message =
          "String " + fault.token + " does not match expected " + fault.expected + "\n";
      std::fwrite(message.data(), 1, message.size(), stderr);
      break;
    }
    case boundeq::model::failed:
      cli::cannotread("standard input", fault.error);
      return statusinout;
    case boundeq::model::novectors:
      cli::complain("the model has no support vector");
      return statusincomplete;
    case boundeq::model::fewervectors:
      cli::complain("the model holds %ld of the %ld support vectors of its total_sv", sums.vectors,
                    sums.announced);
      return statusincomplete;
  }
  return statusok;
}

int run(int, char**) {
  boundeq::linesums sums;
  boundeq::readfault fault;
  const boundeq::model what = boundeq::makeline(stdin, sums, fault);
  if (what != boundeq::model::read) return refused(what, sums, fault);
  textout out(1);
  writeequation(out, boundeq::scaleline(sums));
  return cli::finishoutput(out) ? statusok : statusinout;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
