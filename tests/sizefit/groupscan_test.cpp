#include "groupscan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run.h"
#include "scan.h"

namespace {

using sizefit::bounds;
using sizefit::takensizes;

// What one scan gave: the number of fields and the bits of the size when it matched. What a
// scan consumes shows in the scans after it.
struct scanned {
  int fields;
  std::uint64_t sizebits;
  bool operator==(const scanned& o) const { return fields == o.fields && sizebits == o.sizebits; }
};

std::uint64_t bitsof(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Scans `scans` times with fscanf, going on after the reading loop would have ended, so that
// what a failed scan consumes is compared too.
std::vector<scanned> byfscanf(const std::string& path, int scans) {
  std::vector<scanned> got;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  for (int i = 0; i < scans; ++i) {
    int n[7];
    double size = -1, ratio;
    int fields = std::fscanf(f, "%d %d %d %d %d %d %d %lf %lf", &n[0], &n[1], &n[2], &n[3], &n[4],
                             &n[5], &n[6], &size, &ratio);
    got.push_back({fields, fields >= 8 ? bitsof(size) : 0});
  }
  std::fclose(f);
  return got;
}

std::vector<scanned> byscanner(const std::string& path, int scans, std::size_t chunk) {
  std::vector<scanned> got;
  int fd = ::open(path.c_str(), O_RDONLY);
  recordscanner in(fd, "%d %d %d %d %d %d %d %lf %lf", chunk);
  for (int i = 0; i < scans; ++i) {
    scanvalue values[9];
    int fields = in.scan(values);
    got.push_back({fields, fields >= 8 ? bitsof(values[7].real) : 0});
  }
  EXPECT_EQ(in.error(), 0);
  ::close(fd);
  return got;
}

std::string show(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      o += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      o += hex;
    }
  }
  return o;
}

// Pieces of odd and ordinary text: every way a field can start, break off or end.
// clang-format off
const std::vector<std::string> pieces = {
    "0", "7", "42", "-3", "+12", "-", "+", "--1", "+-2", "00", "007", "2147483647", "2147483648",
    "-2147483649", "99999999999999999999999", "0x", "0X", "0x1p3", "0X1P-3", "0x.8p-1", "0x.p1",
    "0xg", "0x1.fffffffffffffp1023", "0x1p-1074", "0xe", "0x1e+5", "0x1p", "0x1p+", "0x1pe", ".",
    "-.", "+.", ".5", "5.", "..", "1..2", "3.4.5", "1e", "1e+", "1e-", "1E5", "1e+-3", "1e5.5",
    "1ee5", "e5", "E", "p", "1.5e308", "1e309", "-1e309", "1e-320", "4.9e-324",
    "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-400", "0.1", "6.40312", "0.833333",
    "12.3456789012345678901234567890", "nan", "NaN", "-nan", "+NAN", "nan(12)", "na", "n", "nx",
    "-n", "inf", "-inf", "INF", "infinity", "-Infinity", "infin", "infinit", "infinityx", "infx",
    "i", "in", "ix", "x", "abc", "1,5", "#", std::string(1, '\0'), "\xff", "\x80", "\xa0", " ",
    "\t", "\n", "\r\n", "\v", "\f", "  \n\t ", std::string(300, '9'), std::string(70, '0') + "1",
    "0." + std::string(400, '0') + "1e400", std::string(200, ' ')};
// clang-format on

const std::vector<std::string> blanks = {" ", " ", " ", "\n", "\t", "  ", "\r\n", "\v", "\f", ""};

// A group list in which most fields are ordinary and some are odd pieces.
std::string randominput(std::mt19937_64& random) {
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::string s;
  const int records = static_cast<int>(random() % 6);
  const unsigned oddness = 1 + static_cast<unsigned>(random() % 12);
  for (int r = 0; r < records; ++r) {
    for (int f = 0; f < 9; ++f) {
      if (random() % 64 < oddness) {
        s += pick(pieces);
      } else if (f < 7) {
        s += std::to_string(static_cast<int>(random() % 2000) - 100);
      } else {
        char real[32];
        std::snprintf(real, sizeof real, "%g", static_cast<double>(random() % 100000) / 977.0);
        s += real;
      }
      s += pick(blanks);
    }
  }
  const int tail = static_cast<int>(random() % 4);
  for (int i = 0; i < tail; ++i) s += pick(pieces) + pick(blanks);
  return s;
}

const std::vector<std::size_t> everychunk = {1, 2, 3, 7, 64, std::size_t{1} << 20};

// Compares fscanf and the scanner reading through buffers of every size in `chunks`, so that
// fields and give-backs straddle the ends of the buffer.
void expectsame(const harness::scratch& dir, const std::string& input,
                const std::vector<std::size_t>& chunks = everychunk) {
  SCOPED_TRACE("input \"" + show(input.substr(0, 200)) + "\"");
  dir.write("in", input);
  const int scans = 12;
  const std::vector<scanned> expected = byfscanf(dir.path("in"), scans);
  for (std::size_t chunk : chunks) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    const std::vector<scanned> got = byscanner(dir.path("in"), scans, chunk);
    for (int i = 0; i < scans; ++i) {
      SCOPED_TRACE("scan " + std::to_string(i));
      EXPECT_EQ(got[i].fields, expected[i].fields);
      EXPECT_EQ(got[i].sizebits, expected[i].sizebits);
    }
    if (got != expected) return;  // one report per input is enough
  }
}

// Every piece alone, after a record begun, as a size, as a ratio, and before a full record.
TEST(recordscanner, matchesfscanfoneverypiece) {
  harness::scratch dir;
  const std::string full = "1 2 3 4 5 6 7 8.5 0.9\n";
  for (const std::string& p : pieces) {
    for (const std::string& input :
         {p, p + " 1 2 3 4 5 6 7 8 9", "1 2 " + p + " 4 5 6 7 8 9\n" + full,
          "1 2 3 4 5 6 7 " + p + " 0.5 " + full, "1 2 3 4 5 6 7 " + p + "\n" + full,
          "1 2 3 4 5 6 7 8 " + p + "\n" + full, "1 2 3 4 5 6 7 8 " + p, full + p + full,
          full + p}) {
      expectsame(dir, input);
    }
  }
}

TEST(recordscanner, matchesfscanfonrandomgrouplists) {
  harness::scratch dir;
  std::mt19937_64 random(2024);
  for (int i = 0; i < 4000; ++i) expectsame(dir, randominput(random));
}

TEST(recordscanner, matchesfscanfonbinarygarbage) {
  harness::scratch dir;
  std::mt19937_64 random(99);
  const std::string alphabet = "0123456789+-.eEpPxXnNaAiIfFtTyY \n\t";
  for (int i = 0; i < 3000; ++i) {
    std::string s(random() % 60, '\0');
    for (char& c : s) {
      c = random() % 3 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    expectsame(dir, s);
  }
}

// A size of a million digits on one line, and a record spread over a million blanks.
TEST(recordscanner, matchesfscanfonhugelines) {
  harness::scratch dir;
  const std::vector<std::size_t> chunks = {4093, std::size_t{1} << 20};
  expectsame(dir, "1 2 3 4 5 6 7 1" + std::string(1000000, '0') + "e-999999 1\n2 2 2 2 2 2 2 3 4",
             chunks);
  expectsame(
      dir, "1 2 3 4 5 6 7" + std::string(1000000, ' ') + "2.5\n" + std::string(1000000, '\n') + "1",
      chunks);
  expectsame(dir, "1 2 3 4 5 6 " + std::string(1000000, '7') + " 2 1 " + std::string(999999, '5'),
             chunks);
}

// The whole reading loop, through both readers, with and without bounds.
TEST(takesizes, matchesfscanfloop) {
  harness::scratch dir;
  std::mt19937_64 random(5);
  for (int i = 0; i < 2000; ++i) {
    const std::string input = randominput(random);
    SCOPED_TRACE("input \"" + show(input) + "\"");
    dir.write("in", input);
    for (const bounds& where : {bounds{}, bounds{true, 20, 80}}) {
      std::FILE* f = std::fopen(dir.path("in").c_str(), "rb");
      const takensizes expected = sizefit::takesizes(f, where);
      std::fclose(f);
      int fd = ::open(dir.path("in").c_str(), O_RDONLY);
      const takensizes got = sizefit::takesizes(fd, where);
      ::close(fd);
      EXPECT_EQ(got.sized, expected.sized);
      ASSERT_EQ(got.sizes.size(), expected.sizes.size());
      for (std::size_t k = 0; k < got.sizes.size(); ++k) {
        EXPECT_EQ(bitsof(got.sizes[k]), bitsof(expected.sizes[k]));
      }
      EXPECT_EQ(got.readerror, 0);
    }
  }
}

TEST(takesizes, reportsareaderror) {
  harness::scratch dir;
  int fd = ::open(dir.dir().c_str(), O_RDONLY);  // reading a directory fails with EISDIR
  const takensizes t = sizefit::takesizes(fd, bounds{});
  ::close(fd);
  EXPECT_EQ(t.readerror, EISDIR);
  EXPECT_TRUE(t.sizes.empty());
}

}  // namespace
