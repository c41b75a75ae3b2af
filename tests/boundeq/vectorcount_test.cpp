// A model whose support vectors stop before the number its header announces, or that has none,
// would give a wrong line: it is refused with a message and status 2, and nothing is printed.

#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace {

std::string model(const std::string& announced, const std::string& vectors) {
  return "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv " + announced +
         "\nrho 3\nlabel 1 -1\nnr_sv 1 1\nSV\n" + vectors;
}

const std::string two = "0.5 1:10 2:2\n-0.5 1:4 2:2\n";
const std::string line = "x=1.000000\ny=0.000000\nr=-1.000000\n";

TEST(boundeq, supportvectorcount) {
  const std::string none = "boundeq: the model has no support vector\n";
  const harness::golden cases[] = {
      harness::row("as many as announced").in(model("2", two)).out(line),
      harness::row("more than announced").in(model("1", two)).out(line),
      harness::row("a count that is not a number").in(model("many", two)).out(line),
      harness::row("one fewer")
          .in(model("3", two))
          .status(2)
          .err("boundeq: the model holds 2 of the 3 support vectors of its total_sv\n"),
      harness::row("a malformed line ends the list early")
          .in(model("2", "0.5 1:10 2:2\n-0.5 2:2\n"))
          .status(2)
          .err("boundeq: the model holds 1 of the 2 support vectors of its total_sv\n"),
      harness::row("none, as announced").in(model("0", "")).status(2).err(none),
      harness::row("none, two announced").in(model("2", "")).status(2).err(none),
      harness::row("none before text").in(model("2", "end\n" + two)).status(2).err(none),
  };

  for (const harness::golden& c : cases) harness::expectgolden("boundeq", c);
}

}  // namespace
