#include "trainingset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "written.h"

namespace {

constexpr std::int32_t int32min = INT32_MIN;
constexpr std::int32_t int32max = INT32_MAX;

TEST(trainingset, writesandreadsthedatalines) {
  const trainingpoint points[] = {
      {pointlabel::plus, 23, 13},
      {pointlabel::minus, 0, -1},
      {pointlabel::minus, int32min, int32max},
      {pointlabel::plus, int32max, int32min},
  };
  std::string expected, appended;
  for (const trainingpoint& p : points) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s 1:%d 2:%d\n", p.label == pointlabel::plus ? "+1" : "-1",
                  p.column, p.row);
    expected += buf;
    appendpoint(appended, p);
    ASSERT_LE(std::string(buf).size(), pointroom);
  }
  EXPECT_EQ(written([&](textout& out) {
              for (const trainingpoint& p : points) writepoint(out, p);
              writeseparator(out);
            }),
            expected + "----\n");
  EXPECT_EQ(appended, expected);

  std::size_t start = 0;
  for (const trainingpoint& p : points) {
    const std::size_t end = expected.find('\n', start);
    const std::string line = expected.substr(start, end - start);
    SCOPED_TRACE(line);
    trainingpoint read{};
    ASSERT_TRUE(readpoint(line, read));
    EXPECT_EQ(read.label, p.label);
    EXPECT_EQ(read.column, p.column);
    EXPECT_EQ(read.row, p.row);
    start = end + 1;
  }
}

TEST(trainingset, readsnothingbutadataline) {
  const struct {
    const char* line;
    bool read;
  } cases[] = {
      {"-1 1:+7 2:-0", true},  // signs as any whole number may have them
      {"+1 1:007 2:3", true},
      {"+1 1:2 2:3 ", false},  // nothing may follow the row
      {"+1 1:2 2:3\r", false},
      {"+1 1:2 2:3 3:4", false},
      {"+10 1:2 2:3", false},  // only the two labels
      {"1 1:2 2:3", false},
      {"+1  1:2 2:3", false},  // single blanks
      {"+1 1: 2 2:3", false},
      {"+1 2:3 1:2", false},  // the column first
      {"+1 1:2", false},
      {"+1 1:2 2:", false},
      {"+1 1:2.5 2:3", false},
      {"+1 1:2147483648 2:3", false},  // beyond 32 bits
      {"+1 1:2 2:-2147483649", false},
      {"----", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    trainingpoint p{pointlabel::plus, 99, 99};
    EXPECT_EQ(readpoint(c.line, p), c.read);
    if (!c.read) {
      EXPECT_EQ(p.column, 99);  // left alone
    }
  }
}

// readpoint's shortcut for the usual shape gives what the plain searches give, on lines made of
// the pieces of data lines, put together at random: labels, keys, signs, digits, blanks and
// other bytes, numbers at and beyond 32 bits, a second row key.
TEST(trainingset, readpointasplain) {
  const char* const pieces[] = {
      "+1", "-1", "+",    "-",          "1",          " 1:",         " 2:",  " ",
      "0",  "7",  "42",   "2147483647", "2147483648", "-2147483648", "0001", "x",
      ":",  "\t", "----", "2:",         "1:",         "9999999999",  "+0",   "-0"};
  const char* const numbers[] = {"0",          "-0",          "+12",         "0007",
                                 "2147483647", "2147483648",  "-2147483648", "-2147483649",
                                 "12345",      "99999999999", "-",           "3x"};
  std::uniform_int_distribution<std::size_t> number(0, std::size(numbers) - 1);
  std::mt19937 random(21);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 5);
  int read = 0;
  for (int trial = 0; trial < 100000; ++trial) {
    // Half of the lines start the usual way, so that the shortcut is tried on them.
    std::string line = trial % 2 == 0 ? (trial % 4 == 0 ? "+1 1:" : "-1 1:") : "";
    for (int n = count(random); n > 0; --n) line += pieces[piece(random)];
    if (trial % 3 == 0) line += std::string(" 2:") + pieces[piece(random)];
    // And a fifth are whole data lines of numbers within and beyond 32 bits.
    if (trial % 5 == 0) {
      line = std::string(trial % 2 == 0 ? "+1" : "-1") + " 1:" + numbers[number(random)] +
             " 2:" + numbers[number(random)];
    }
    SCOPED_TRACE(line);
    trainingpoint fast{pointlabel::plus, 99, 98}, plain{pointlabel::plus, 99, 98};
    const bool fastread = readpoint(line, fast);
    ASSERT_EQ(fastread, readpointplain(line, plain));
    ASSERT_EQ(fast.label, plain.label);
    ASSERT_EQ(fast.column, plain.column);
    ASSERT_EQ(fast.row, plain.row);
    read += fastread;
  }
  EXPECT_GT(read, 5000);  // the shapes that read are among them
}

TEST(trainingset, separatorsarefourhyphensfirst) {
  const struct {
    const char* line;
    bool separator;
  } cases[] = {
      {"----\n", true}, {"----", true},   {"-----", true}, {"----x y", true},
      {"---\n", false}, {" ----", false}, {"", false},     {"-1 1:2 2:3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isseparator(c.line), c.separator);
  }
}

}  // namespace
