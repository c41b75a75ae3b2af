/*
 * Feeds model texts to the boundeq program and compares what it prints with the expected text,
 * then checks the two steps behind the output by direct calls. Small builders assemble a model and
 * the expected equation or refusal, and the table tests run through them. The program reads a
 * header token by token, sums weight times feature over the vectors into w1 and w2, and scales w1,
 * w2 and -rho into x, y and r. The direct tests at the end compare doubles exactly, since six
 * printed decimals would hide differences in rounding or order of addition.
 */
#include "boundeq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <regex>
#include <string>

#include "run.h"

namespace {

using harness::golden;

// A linear two-class model as the trainer writes it, with the given rho and support vectors,
// announcing `announced` of them.
std::string model(const std::string& rho, const std::string& vectors, int announced = 1) {
  // One announced vector is the default because a list holding fewer vectors than announced is
  // refused with status 2; with 1, lists that break off after their first vector still give an
  // equation. The text before `vectors` ends in "SV\n", and the header tests cut exactly those
  // three bytes off.
  return "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv " + std::to_string(announced) +
         "\nrho " + rho + "\nlabel 1 -1\nnr_sv 1 1\nSV\n" + vectors;
}

// w1 = 0.5 * 10 - 0.5 * 4 and w2 = 0.5 * 2 - 0.5 * 2, so rho 3 gives x = 3 / 3, y = 0 / 3 and r =
// -3 / 3.
const std::string worked = "0.5 1:10 2:2 \n-0.5 1:4 2:2 \n";  // w1 = 3, w2 = 0

// Takes the numbers as text so that a row can ask for "-0.000000" or "-nan", which a comparison of
// doubles could not tell apart or would never match.
std::string equation(const std::string& x, const std::string& y, const std::string& r) {
  return "x=" + x + "\ny=" + y + "\nr=" + r + "\n";
}

// `expected` is the literal keyword or value wanted at that place, or a description such as "rho
// value" where no fixed word exists.
std::string mismatch(const std::string& token, const std::string& expected) {
  return "String " + token + " does not match expected " + expected + "\n";
}

golden printed(const std::string& name, const std::string& in, const std::string& out) {
  return harness::row(name).in(in).out(out);
}

// Sets no status, just as `printed` sets none: a refused header ends with the same status as a
// printed equation, unlike a list of vectors that is too short.
golden refused(const std::string& name, const std::string& in, const std::string& err) {
  return harness::row(name).in(in).err(err);
}

TEST(boundeq, scaling) {
  // The coefficient of larger magnitude becomes 1 and divides the rest. For "w2 larger than w1"
  // the sums are 0.5 and 2, so x = 0.5 / 2 and r = -1 / 2; for the negative w1 they are -2 and 1,
  // so y = 1 / -2 and r = -1 / -2 = 0.5. In the unscaled row w1 = 1e-7 merely prints as 0, and r
  // stays -2.
  const golden cases[] = {
      printed("worked example", model("3", worked), equation("1.000000", "0.000000", "-1.000000")),
      printed("w2 larger than w1", model("1", "0.5 1:1 2:4\n"),
              equation("0.250000", "1.000000", "-0.500000")),
      printed("w1 zero", model("4", "2 1:0 2:1\n"), equation("0.000000", "1.000000", "-2.000000")),
      printed("both small: unscaled", model("2", "1e-7 1:1 2:0\n"),
              equation("0.000000", "0.000000", "-2.000000")),
      printed("rho 0 gives a negative zero", model("0", worked),
              equation("1.000000", "0.000000", "-0.000000")),
      printed("equal magnitudes keep x at 1", model("1", "2 1:1 2:-1\n"),
              equation("1.000000", "-1.000000", "-0.500000")),
      printed("a negative w1 flips every sign", model("1", "-2 1:1 2:-0.5\n"),
              equation("1.000000", "-0.500000", "0.500000")),
      harness::row("arguments are ignored")
          .args({"one", "two"})
          .in(model("3", worked))
          .out(equation("1.000000", "0.000000", "-1.000000")),
  };
  for (const golden& c : cases) harness::expectgolden("boundeq", c);
}

TEST(boundeq, header) {
  const std::string rbf =
      "svm_type c_svc\nkernel_type rbf\ngamma 0.5\nnr_class 2\ntotal_sv 2\nrho 3\n"
      "label 1 -1\nnr_sv 1 1\nSV\n0.5 1:0.5 2:1\n-0.5 1:1 2:2\n";
  // The probability lines stand between the labels and nr_sv, so the reader meets probA where it
  // wants nr_sv.
  const std::string proba =
      "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 2\nrho 3\nlabel 1 -1\n"
      "probA -3.1\nprobB 0.2\nnr_sv 1 1\nSV\n" +
      worked;
  const std::string header = model("3", "");
  // Tokens are compared whole, so a longer or shorter word is no match, and the first mismatch is
  // the one reported. Input that ends inside the header gives no message at all. rho is read as
  // far as it is a number: "3abc" is 3, "abc" is 0 and "0x1p1" is 2, hence r = -2 / 3. The minus
  // sign before nan and inf comes from negating rho.
  const golden cases[] = {
      refused("rbf kernel", rbf, mismatch("rbf", "linear")),
      refused("probability model", proba, mismatch("probA", "nr_sv")),
      refused("three classes", "svm_type c_svc kernel_type linear nr_class 3 total_sv 2",
              mismatch("3", "2")),
      refused("a longer token", "svm_typeX c_svc", mismatch("svm_typeX", "svm_type")),
      refused("a shorter token", "svm_type c_sv kernel_type", mismatch("c_sv", "c_svc")),
      refused("the last keyword", header.substr(0, header.size() - 3) + "SV: 1 1:1 2:1\n",
              mismatch("SV:", "SV")),
      refused("one-class model", "svm_type one_class\n", mismatch("one_class", "c_svc")),
      refused("empty input", "", ""),
      refused("white space only", " \n\t\r\n", ""),
      refused("cut short inside the header", header.substr(0, header.size() - 3), ""),
      refused("cut short after a keyword", "svm_type c_svc kernel_type", ""),
      printed("any white space between tokens",
              "svm_type\tc_svc\r\nkernel_type\vlinear\fnr_class 2 total_sv 2 rho 3 label -1 1 "
              "nr_sv 1 1 SV 0.5 1:10 2:2 -0.5 1:4 2:2",
              equation("1.000000", "0.000000", "-1.000000")),
      printed("counts and labels are not checked",
              "svm_type c_svc kernel_type linear nr_class 2 total_sv many rho 3 label a b "
              "nr_sv c d SV\n" +
                  worked,
              equation("1.000000", "0.000000", "-1.000000")),
      printed("rho with trailing text", model("3abc", worked),
              equation("1.000000", "0.000000", "-1.000000")),
      printed("rho that is not a number", model("abc", worked),
              equation("1.000000", "0.000000", "-0.000000")),
      printed("rho in hexadecimal", model("0x1p1", worked),
              equation("1.000000", "0.000000", "-0.666667")),
      printed("rho nan", model("nan", "0 1:0 2:0\n"), equation("0.000000", "0.000000", "-nan")),
      printed("rho beyond the range", model("1e999", "0 1:0 2:0\n"),
              equation("0.000000", "0.000000", "-inf")),
  };
  for (const golden& c : cases) harness::expectgolden("boundeq", c);
}

TEST(boundeq, supportvectors) {
  // Each of these counts the first vector only: w1 = 5, w2 = 1.
  const std::string first = equation("1.000000", "0.200000", "-0.600000");
  // The scan stops at the first text that is not a weight, 1:value and 2:value, and keeps the sums
  // so far. White space may follow a colon but not precede it. The megabyte number underflows to
  // 0, leaving w1 = 0 and w2 = 1. In "huge products" w1 is infinite and infinity over infinity
  // would be nan, so the expected 1 requires that x is not got by dividing w1 by itself.
  const golden cases[] = {
      printed("a line without feature 1", model("3", "0.5 1:10 2:2\n-0.5 2:2\n-0.5 1:4 2:2\n"),
              first),
      printed("features in the other order", model("3", "0.5 1:10 2:2\n-0.5 2:2 1:4\n"), first),
      printed("a third feature ends the list", model("3", "0.5 1:10 2:2 3:7\n-0.5 1:4 2:2\n"),
              first),
      printed("a blank before a colon", model("3", "0.5 1:10 2:2\n-0.5 1 :4 2:2\n"), first),
      printed("text after the list", model("3", "0.5 1:10 2:2\nfoo\n-0.5 1:4 2:2\n"), first),
      printed("white space where the scan skips it", model("3", "+0.5\n1: 10\t2:\n2e0"), first),
      printed("a line of a megabyte after the list",
              model("3", "0.5 1:10 2:2\n" + std::string(1 << 20, 'z') + "\n"), first),
      printed("a number of a megabyte",
              model("3", "0.5 1:0." + std::string(1 << 20, '0') + "1 2:2\n"),
              equation("0.000000", "1.000000", "-3.000000")),
      printed("nan", model("3", "nan 1:1 2:1\n"), equation("nan", "nan", "-3.000000")),
      printed("huge products", model("3", "1e308 1:1e308 2:0\n"),
              equation("1.000000", "0.000000", "-0.000000")),
  };
  for (const golden& c : cases) harness::expectgolden("boundeq", c);
}

// A token longer than the room kept for it is read to its end and refused as a whole, never
// cut into two tokens; tokens that are skipped may be of any length.
TEST(boundeq, longtokens) {
  const std::size_t room = boundeq::tokenroom;
  const std::string a(room, 'a'), digits(room + 1000, '1'), megabyte(1 << 20, 'b');
  // A token over the limit is reported by its first `room` bytes and "...". The overlong rho
  // consists of digits alone and is still refused, because its first part would be a different
  // number.
  const golden cases[] = {
      refused("a token that just fits", a + " c_svc", mismatch(a, "svm_type")),
      refused("one byte more", a + "a c_svc", mismatch(a + "...", "svm_type")),
      refused("a token of a megabyte", "svm_type c_svc kernel_type " + megabyte + " nr_class",
              mismatch(megabyte.substr(0, room) + "...", "linear")),
      refused("an overlong rho", model(digits, worked),
              mismatch(digits.substr(0, room) + "...", "rho value")),
      printed("long skipped tokens",
              "svm_type c_svc kernel_type linear nr_class 2 total_sv " + megabyte +
                  " rho 3 label " + digits + " -1 nr_sv 1 " + a + a + " SV\n" + worked,
              equation("1.000000", "0.000000", "-1.000000")),
  };
  for (const golden& c : cases) harness::expectgolden("boundeq", c);
}

TEST(boundeq, garbage) {
  // A fixed seed and plain remainders give the same bytes with every standard library; the results
  // of the library's distributions may differ between implementations.
  std::mt19937 random(5);
  const std::regex threelines("x=[-a-z0-9.]+\ny=[-a-z0-9.]+\nr=[-a-z0-9.]+\n");
  harness::scratch s;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::string bytes(random() % 3000, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    // Even rounds put the garbage where the header belongs, odd rounds behind a valid header, so
    // that it reaches the scan of the vectors.
    std::string in = round % 2 == 0 ? bytes : model("3", bytes);
    harness::outcome o = harness::run("boundeq", {}, s.dir(), in);
    // A model whose vectors the garbage cut short is refused.
    if (o.status == 2) {
      // The model announces one vector, so the list can be too short only by being empty, and the
      // message is the one for no support vector.
      EXPECT_EQ(o.err.rfind("boundeq: the model has ", 0), 0u) << o.err;
      EXPECT_EQ(o.out, "");
      continue;
    }
    EXPECT_EQ(o.status, 0);
    // Empty output with status 0 is a refused header.
    if (!o.out.empty()) {
      EXPECT_TRUE(std::regex_match(o.out, threelines)) << o.out;
    }
  }
}

TEST(boundeq, inoutfailures) {
  harness::scratch s;
  s.write("model", model("3", worked));
  // Opening /dev/full succeeds and writing to it fails, so the program must check that its output
  // really went out.
  harness::outcome o = harness::run("boundeq", {}, s.dir(), "", {s.path("model"), "/dev/full"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boundeq: cannot write standard output: No space left on device\n");

  // A folder can be opened for reading but not read. Taken for the end of input, that failure
  // would look like an empty model, which ends quietly with status 0.
  o = harness::run("boundeq", {}, s.dir(), "", {s.dir(), ""});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boundeq: cannot read standard input: Is a directory\n");
  EXPECT_EQ(o.out, "");
}

struct scalecase {
  double w1, w2, rho;
  double x, y, r;
};

TEST(scaleline, table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With |w1| above 1e-6 everything is divided by w1 first, then by the new y if that is larger
  // than 1: {3, 11, 2} becomes 1, 11/3, 2/3 and then 1 / (11/3), 1, (2/3) / (11/3). At or below
  // the threshold w1 divides nothing, so the row with -3e-6 divides by w2 directly.
  const scalecase cases[] = {
      {3, 0, 3, 1, 0, -1},
      {0.5, 2, 1, 0.25, 1, -0.5},
      {0, 2, 4, 0, 1, -2},
      {1e-7, 0, 2, 1e-7, 0, -2},
      {1e-6, 0, 2, 1e-6, 0, -2},                // the threshold itself is not scaled
      {1e-6, -3e-6, 3e-6, 1e-6 / -3e-6, 1, 1},  // |w1| at the threshold, larger w2
      {-1e-7, 1e-7, 5, -1e-7, 1e-7, -5},        // equal magnitudes below the threshold
      {2, -2, 1, 1, -1, -0.5},
      {3, 11, 2, 1 / (11.0 / 3), 1, -((2.0 / 3) / (11.0 / 3))},  // not 3 / 11
      {nan, 1, 1, nan, 1, -1},
  };
  for (const scalecase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w1 << " " << c.w2 << " " << c.rho);
    const lineequation e = boundeq::scaleline({c.w1, c.w2, c.rho});
    // nan equals nothing, itself included, so it needs its own check.
    if (std::isnan(c.x)) {
      EXPECT_TRUE(std::isnan(e.x));
    } else {
      EXPECT_EQ(e.x, c.x);
    }
    EXPECT_EQ(e.y, c.y);
    EXPECT_EQ(e.r, c.r);
  }
  // Guards the {3, 11, 2} row: if the two ways of dividing gave the same double, that row would
  // prove nothing.
  EXPECT_NE(1 / (11.0 / 3), 3.0 / 11);
  // -0.0 == 0.0 holds, so the table cannot see the sign of a zero r; the printed "-0.000000"
  // depends on it.
  EXPECT_TRUE(std::signbit(boundeq::scaleline({3, 0, 0}).r));
  EXPECT_TRUE(std::signbit(boundeq::scaleline({0, 0, 0}).r));
}

// The sums are formed in file order, each product rounded before it is added.
TEST(makeline, sums) {
  harness::scratch s;
  // 1 + 2^-27 squared is 1 + 2^-26 + 2^-54, which rounds to 1 + 2^-26 on its own.
  s.write("model", model("0.1",
                         "-1 1:1.000000014901161193847656250 2:1\n"
                         "1.000000007450580596923828125 1:1.000000007450580596923828125 "
                         "2:1\n"
                         "1e16 1:1 2:0\n1 1:1 2:0\n-1e16 1:1 2:0\n"));
  std::FILE* f = std::fopen(s.path("model").c_str(), "r");
  ASSERT_NE(f, nullptr);
  boundeq::linesums sums;
  boundeq::readfault fault;
  EXPECT_EQ(boundeq::makeline(f, sums, fault), boundeq::model::read);
  std::fclose(f);
  // The first two products cancel to 0 only if the second is rounded before the addition; a fused
  // multiply-add would leave 2^-54. Then 1e16 + 1 rounds back to 1e16 and -1e16 brings the sum to
  // 0, where another order could leave 1.
  EXPECT_EQ(sums.w1, 0.0);
  EXPECT_EQ(sums.w2, 1.000000007450580596923828125 - 1);
  // rho is kept with the sign it has in the file; the negation belongs to scaleline.
  EXPECT_EQ(sums.rho, 0.1);
}

}  // namespace
