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
      {"as many as announced", {}, {}, model("2", two), 0, line, "", {}},
      {"more than announced", {}, {}, model("1", two), 0, line, "", {}},
      {"a count that is not a number", {}, {}, model("many", two), 0, line, "", {}},
      {"one fewer",
       {},
       {},
       model("3", two),
       2,
       "",
       "boundeq: the model holds 2 of the 3 support vectors of its total_sv\n",
       {}},
      {"a malformed line ends the list early",
       {},
       {},
       model("2", "0.5 1:10 2:2\n-0.5 2:2\n"),
       2,
       "",
       "boundeq: the model holds 1 of the 2 support vectors of its total_sv\n",
       {}},
      {"none, as announced", {}, {}, model("0", ""), 2, "", none, {}},
      {"none, two announced", {}, {}, model("2", ""), 2, "", none, {}},
      {"none before text", {}, {}, model("2", "end\n" + two), 2, "", none, {}},
  };
  for (const harness::golden& c : cases) harness::expectgolden("boundeq", c);
}

}  // namespace
