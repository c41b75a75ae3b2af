/*
 * Runs the sizefit program on group lists and compares its status, report and error text with
 * exact expected strings. Small helpers build input records around a size, and the table tests
 * pass rows of input, arguments and expected text to harness::expectgolden. The expected reports
 * are shared constants, so inputs that differ only in layout, order or a damaged tail must lead to
 * the same report. The last three tests call harness::run themselves, to feed one very long line
 * or to redirect the standard streams.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

// A group-list line with the given size field.
std::string record(const std::string& size) {
  // The size is the eighth of nine blank-separated fields, after seven integers and before the
  // ratio. It is taken as text, so a case can pass "nan" or "inf" as easily as a number.
  return "12 3 4 9 10 6 7 " + size + " 1 \n";
}

std::string records(const std::vector<std::string>& sizes) {
  std::string s;
  for (const std::string& size : sizes) s += record(size);
  return s;
}

// Each line after the first gives a size, its share of the kept sizes, the normal density, the
// running share, the normal cumulative value and the distance between the last two. For 7 the
// share is 4/10, and 0.7 against 0.5 leaves 0.2. Shares are tenths, not fifteenths, because 5, 9
// and 30 are trimmed; they keep their lines with share 0.
const std::string fifteenout =
    "7.000000 0.774597\n"
    "5.000000 0.000000 0.018373 0.000000 0.004912 0.004912\n"
    "6.000000 0.300000 0.223832 0.300000 0.098353 0.201647\n"
    "7.000000 0.400000 0.515032 0.700000 0.500000 0.200000\n"
    "8.000000 0.300000 0.223832 1.000000 0.901647 0.098353\n"
    "9.000000 0.000000 0.018373 1.000000 0.995088 0.004912\n"
    "30.000000 0.000000 0.000000 1.000000 1.000000 0.000000\n";
const std::string fifteenerr =
    "area 0.551572 mean 7.000000 stdev 0.774597 first 5.000000 last 8.000000\n";

// The deviation of 6 and 8 is 1 because the squares are divided by the count 2, not by 1. The area
// is a trapezoid over the two distances: (0.341345 + 0.158655) / 2 times the step 2 gives 0.5.
const std::string sixeightout =
    "7.000000 1.000000\n"
    "6.000000 0.500000 0.241971 0.500000 0.158655 0.341345\n"
    "8.000000 0.500000 0.241971 1.000000 0.841345 0.158655\n";
const std::string sixeighterr =
    "area 0.500000 mean 7.000000 stdev 1.000000 first 6.000000 last 8.000000\n";

// Deviation 0 leaves the normal curve undefined, so three columns are not numbers. The comparison
// is of text, so the sign printed before nan counts too.
const std::string sixout = "6.000000 0.000000\n6.000000 1.000000 -nan 1.000000 -nan nan\n";
const std::string sixerr =
    "area 0.000000 mean 6.000000 stdev 0.000000 first 6.000000 last 6.000000\n";

// Holds sizes equal to both bounds used below, so the bounded case shows that 5 and 9 themselves
// are dropped: 5.5, 7 and 8.9 remain, with mean 7.133333.
const std::string boundsinput = records({"5", "9", "5.5", "8.9", "7"});
// Without bounds 5 and 5.5 are trimmed instead, and the mean is (7 + 8.9 + 9) / 3 = 8.3.
const std::string unboundedout =
    "8.300000 0.920145\n"
    "5.000000 0.000000 0.000698 0.000000 0.000168 0.000168\n"
    "5.500000 0.000000 0.004230 0.000000 0.001171 0.001171\n"
    "7.000000 0.333333 0.159814 0.333333 0.078854 0.254479\n"
    "8.900000 0.333333 0.350529 0.666667 0.742822 0.076156\n"
    "9.000000 0.333333 0.324625 1.000000 0.776597 0.223403\n";
const std::string unboundederr =
    "area 0.367085 mean 8.300000 stdev 0.920145 first 5.000000 last 9.000000\n";

const std::string norecord = "sizefit: no group record with a size on standard input\n";
// Expected when records were read but the bounds left none of their sizes; input without a record
// gives the message above even when bounds are given.
const std::string nosize = "sizefit: no size inside the bounds\n";

TEST(sizefit, reports) {
  // clang-format off
  const std::vector<golden> cases = {
      harness::row("fifteen sizes in any order").in(records({"7", "30", "5", "6", "9", "8", "7", "6", "5", "7", "8", "6", "9", "7", "8"})).out(fifteenout).err(fifteenerr),
      harness::row("records broken across lines anywhere").in("12\n3 4 9 10 6 7 6\n1 12 3\t4 9 10 6 7\n\n  8 1\r\n").out(sixeightout).err(sixeighterr),
      harness::row("exclusive bounds").args({"5", "9"}).in(boundsinput).out("7.133333 1.391242\n" "5.500000 0.333333 0.143950 0.333333 0.120195 0.213138\n" "7.000000 0.333333 0.285439 0.666667 0.461825 0.204842\n" "8.900000 0.333333 0.128043 1.000000 0.897931 0.102069\n").err("area 0.605051 mean 7.133333 stdev 1.391242 first 5.500000 last 8.900000\n"),
      harness::row("one argument is no bounds").args({"5"}).in(boundsinput).out(unboundedout).err(unboundederr),
      harness::row("three arguments are no bounds").args({"5", "9", "10"}).in(boundsinput).out(unboundedout).err(unboundederr),
      harness::row("three distinct sizes are not trimmed").in(records({"2", "3", "3", "50"})).out("14.500000 20.500000\n" "2.000000 0.250000 0.021253 0.250000 0.041203 0.208797\n" "3.000000 0.500000 0.021869 0.750000 0.062767 0.687233\n" "50.000000 0.250000 0.005715 1.000000 0.945203 0.054797\n").err("area 17.885727 mean 14.500000 stdev 20.500000 first 2.000000 last 50.000000\n"),
      harness::row("all sizes equal: one bin, deviation 0").in(records({"6", "6", "6"})).out(sixout).err(sixerr),
      harness::row("a record that stops after its size counts").in(record("6") + "12 3 4 9 10 6 7 8").out(sixeightout).err(sixeighterr),
      harness::row("a record that stops before its size adds nothing").in(records({"6", "8"}) + "12 3 4 9 10").out(sixeightout).err(sixeighterr),
      harness::row("text that is no record ends the reading").in(record("6") + "end of list\n" + record("8")).out(sixout).err(sixerr),
      harness::row("a ratio that is no number ends the reading").in("12 3 4 9 10 6 7 6 none\n" + record("8")).out(sixout).err(sixerr),
      // The scan takes the lone sign as the start of a ratio and fails on the blank after it;
      // the next scan goes on from the blank and finds a whole record.
      harness::row("a lone sign is consumed").in("12 3 4 9 10 6 7 6 -\n" + record("8")).out(sixeightout).err(sixeighterr),
      harness::row("integers out of range are still integers").in("99999999999999999999 -99999999999999999999 3 4 5 6 7 6 1\n" + record("8")).out(sixeightout).err(sixeighterr),
      // Every measure is not a number, so both trims of the first pass stand: the positive
      // not-a-number value, sorted last, and 6.
      harness::row("sizes that are not numbers").in(records({"6", "nan", "8", "inf"})).out("nan nan\n" "6.000000 0.000000 nan 0.000000 nan nan\n" "8.000000 0.500000 nan 0.500000 nan nan\n" "inf 0.500000 nan 1.000000 nan nan\n" "nan 0.000000 nan 1.000000 nan nan\n").err("area nan mean nan stdev nan first 6.000000 last inf\n"),
  };
  // clang-format on
  for (const golden& c : cases) harness::expectgolden("sizefit", c);
}

// The garbage string needs its explicit length of 10, since construction from a plain literal
// would stop at the first zero byte. In the huge line the valid record comes after the text, so it
// must not be reached.
TEST(sizefit, nosizetaken) {
  // clang-format off
  const std::vector<golden> cases = {
      harness::row("empty input").status(1).err(norecord),
      harness::row("only blanks").in(" \n\t\n").status(1).err(norecord),
      harness::row("binary garbage").in(std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)).status(1).err(norecord),
      harness::row("a record cut short before its size").in("12 3 4 9 10 6 7\n").status(1).err(norecord),
      harness::row("a huge line of text").in(std::string(3000000, 'x') + "\n" + record("6")).status(1).err(norecord),
      harness::row("no size inside the bounds").args({"5", "9"}).in(records({"5", "9", "10"})).status(1).err(nosize),
      harness::row("bounds in the wrong order").args({"9", "5"}).in(records({"6", "7"})).status(1).err(nosize),
      harness::row("bounds that are not numbers convert to 0").args({"low", "high"}).in(records({"6"})).status(1).err(nosize),
      harness::row("no record and bounds").args({"5", "9"}).status(1).err(norecord),
  };
  // clang-format on
  for (const golden& c : cases) harness::expectgolden("sizefit", c);
}

// A record spread over one line of a hundred thousand records.
TEST(sizefit, hugeline) {
  std::string line;
  // Sizes 6 and 8 alternate, 50000 of each, so the shares and the whole report equal those of one
  // 6 and one 8. The line grows to 1.8 million characters.
  for (int i = 0; i < 100000; ++i) line += i % 2 == 0 ? "1 2 3 4 5 6 7 6 1 " : "1 2 3 4 5 6 7 8 1 ";
  harness::scratch s;
  const harness::outcome o = harness::run("sizefit", {}, s.dir(), line + "\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, sixeightout);
  EXPECT_EQ(o.err, sixeighterr);
}

TEST(sizefit, fulloutput) {
  harness::scratch s;
  s.write("in", records({"6", "8"}));
  // The last argument redirects standard input and output. Writing to /dev/full fails for lack of
  // space, while the summary on the error stream is still expected ahead of the message.
  const harness::outcome o = harness::run("sizefit", {}, s.dir(), "", {s.path("in"), "/dev/full"});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err,
            sixeighterr + "sizefit: cannot write standard output: No space left on device\n");
}

TEST(sizefit, unreadableinput) {
  harness::scratch s;
  s.write("out", "");
  // A directory can be opened as standard input but not read, which reaches the read error and not
  // the empty-input message.
  const harness::outcome o = harness::run("sizefit", {}, s.dir(), "", {s.dir(), s.path("out")});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "sizefit: cannot read standard input: Is a directory\n");
  EXPECT_EQ(s.read("out"), "");
}

}  // namespace
