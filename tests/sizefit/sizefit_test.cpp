#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

// A group-list line with the given size field.
std::string record(const std::string& size) {
  return "12 3 4 9 10 6 7 " + size + " 1 \n";
}

std::string records(const std::vector<std::string>& sizes) {
  std::string s;
  for (const std::string& size : sizes) s += record(size);
  return s;
}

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

const std::string sixeightout =
    "7.000000 1.000000\n"
    "6.000000 0.500000 0.241971 0.500000 0.158655 0.341345\n"
    "8.000000 0.500000 0.241971 1.000000 0.841345 0.158655\n";
const std::string sixeighterr =
    "area 0.500000 mean 7.000000 stdev 1.000000 first 6.000000 last 8.000000\n";

const std::string sixout = "6.000000 0.000000\n6.000000 1.000000 -nan 1.000000 -nan nan\n";
const std::string sixerr =
    "area 0.000000 mean 6.000000 stdev 0.000000 first 6.000000 last 6.000000\n";

const std::string boundsinput = records({"5", "9", "5.5", "8.9", "7"});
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
const std::string nosize = "sizefit: no size inside the bounds\n";

TEST(sizefit, reports) {
  // clang-format off
  const std::vector<golden> cases = {
      {"fifteen sizes in any order", {},
       {}, records({"7", "30", "5", "6", "9", "8", "7", "6", "5", "7", "8", "6", "9", "7", "8"}),
       0, fifteenout, fifteenerr, {}},
      {"records broken across lines anywhere", {}, {},
       "12\n3 4 9 10 6 7 6\n1 12 3\t4 9 10 6 7\n\n  8 1\r\n", 0, sixeightout, sixeighterr, {}},
      {"exclusive bounds", {"5", "9"}, {}, boundsinput, 0,
       "7.133333 1.391242\n"
       "5.500000 0.333333 0.143950 0.333333 0.120195 0.213138\n"
       "7.000000 0.333333 0.285439 0.666667 0.461825 0.204842\n"
       "8.900000 0.333333 0.128043 1.000000 0.897931 0.102069\n",
       "area 0.605051 mean 7.133333 stdev 1.391242 first 5.500000 last 8.900000\n", {}},
      {"one argument is no bounds", {"5"}, {}, boundsinput, 0, unboundedout, unboundederr, {}},
      {"three arguments are no bounds", {"5", "9", "10"}, {}, boundsinput, 0, unboundedout,
       unboundederr, {}},
      {"three distinct sizes are not trimmed", {}, {}, records({"2", "3", "3", "50"}), 0,
       "14.500000 20.500000\n"
       "2.000000 0.250000 0.021253 0.250000 0.041203 0.208797\n"
       "3.000000 0.500000 0.021869 0.750000 0.062767 0.687233\n"
       "50.000000 0.250000 0.005715 1.000000 0.945203 0.054797\n",
       "area 17.885727 mean 14.500000 stdev 20.500000 first 2.000000 last 50.000000\n", {}},
      {"all sizes equal: one bin, deviation 0", {}, {}, records({"6", "6", "6"}), 0, sixout,
       sixerr, {}},
      {"a record that stops after its size counts", {}, {}, record("6") + "12 3 4 9 10 6 7 8", 0,
       sixeightout, sixeighterr, {}},
      {"a record that stops before its size adds nothing", {}, {},
       records({"6", "8"}) + "12 3 4 9 10", 0, sixeightout, sixeighterr, {}},
      {"text that is no record ends the reading", {}, {},
       record("6") + "end of list\n" + record("8"), 0, sixout, sixerr, {}},
      {"a ratio that is no number ends the reading", {}, {},
       "12 3 4 9 10 6 7 6 none\n" + record("8"), 0, sixout, sixerr, {}},
      // The scan takes the lone sign as the start of a ratio and fails on the blank after it;
      // the next scan goes on from the blank and finds a whole record.
      {"a lone sign is consumed", {}, {}, "12 3 4 9 10 6 7 6 -\n" + record("8"), 0, sixeightout,
       sixeighterr, {}},
      {"integers out of range are still integers", {}, {},
       "99999999999999999999 -99999999999999999999 3 4 5 6 7 6 1\n" + record("8"), 0,
       sixeightout, sixeighterr, {}},
      // Every measure is not a number, so both trims of the first pass stand: the positive
      // not-a-number value, sorted last, and 6.
      {"sizes that are not numbers", {}, {}, records({"6", "nan", "8", "inf"}), 0,
       "nan nan\n"
       "6.000000 0.000000 nan 0.000000 nan nan\n"
       "8.000000 0.500000 nan 0.500000 nan nan\n"
       "inf 0.500000 nan 1.000000 nan nan\n"
       "nan 0.000000 nan 1.000000 nan nan\n",
       "area nan mean nan stdev nan first 6.000000 last inf\n", {}},
  };
  // clang-format on
  for (const golden& c : cases) harness::expectgolden("sizefit", c);
}

TEST(sizefit, nosizetaken) {
  // clang-format off
  const std::vector<golden> cases = {
      {"empty input", {}, {}, "", 1, "", norecord, {}},
      {"only blanks", {}, {}, " \n\t\n", 1, "", norecord, {}},
      {"binary garbage", {}, {}, std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), 1, "", norecord, {}},
      {"a record cut short before its size", {}, {}, "12 3 4 9 10 6 7\n", 1, "", norecord, {}},
      {"a huge line of text", {}, {}, std::string(3000000, 'x') + "\n" + record("6"), 1, "",
       norecord, {}},
      {"no size inside the bounds", {"5", "9"}, {}, records({"5", "9", "10"}), 1, "", nosize, {}},
      {"bounds in the wrong order", {"9", "5"}, {}, records({"6", "7"}), 1, "", nosize, {}},
      {"bounds that are not numbers convert to 0", {"low", "high"}, {}, records({"6"}), 1, "",
       nosize, {}},
      {"no record and bounds", {"5", "9"}, {}, "", 1, "", norecord, {}},
  };
  // clang-format on
  for (const golden& c : cases) harness::expectgolden("sizefit", c);
}

// A record spread over one line of a hundred thousand records.
TEST(sizefit, hugeline) {
  std::string line;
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
  const harness::outcome o = harness::run("sizefit", {}, s.dir(), "", {s.path("in"), "/dev/full"});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err,
            sixeighterr + "sizefit: cannot write standard output: No space left on device\n");
}

TEST(sizefit, unreadableinput) {
  harness::scratch s;
  s.write("out", "");
  const harness::outcome o = harness::run("sizefit", {}, s.dir(), "", {s.dir(), s.path("out")});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "sizefit: cannot read standard input: Is a directory\n");
  EXPECT_EQ(s.read("out"), "");
}

}  // namespace
