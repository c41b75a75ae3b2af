#include "trainingset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
