// The fast number scanner of the PGM reader against the plain one: the same values, the same
// count and the same stopping point on every input, cut at every length.

#include "pgmscan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace {

constexpr std::int32_t untouched = 99;

// A number below `n` drawn from `random`.
std::uint32_t below(std::mt19937& random, std::uint32_t n) {
  return static_cast<std::uint32_t>(random() % n);
}

// A text of pixel values in many shapes: mostly short unsigned numbers one a line and runs of
// "0\n" as in real images, among signs, leading zeros, numbers of 8 to 11 digits, values just
// beyond 32 bits, every kind of whitespace and bytes that end the reading; or, not `odd`, only
// the numbers of real images.
std::string mixedtext(std::mt19937& random, int tokens, bool odd = true) {
  const char* const spaces[] = {"\n", "\n", "\n", " ", "\t", "\r\n", "  \v", "\f", "\n\n"};
  const std::string oddtokens[] = {"-7",
                                   "+12",
                                   "-0",
                                   "0012",
                                   "00000000",
                                   "99999999",
                                   "123456789",
                                   "2147483647",
                                   "2147483648",
                                   "-2147483648",
                                   "-2147483649",
                                   "12345678901",
                                   "0000000000042",
                                   "-",
                                   "+",
                                   "x",
                                   ".",
                                   "5.5",
                                   "#",
                                   "\x80",
                                   "\xff",
                                   std::string(1, '\0'),
                                   "7-3",
                                   "65535"};
  std::string text;
  for (int i = 0; i < tokens; ++i) {
    const std::uint32_t kind = below(random, odd ? 20 : 12);
    if (kind < 8) {
      text += std::to_string(below(random, kind < 4 ? 256 : 65536));
    } else if (kind < 12) {
      for (std::uint32_t zeros = 1 + below(random, 40); zeros > 0; --zeros) text += "0\n";
      text.pop_back();  // the separator follows
    } else if (kind < 13) {
      text += oddtokens[random() % (sizeof oddtokens / sizeof oddtokens[0])];
    } else {
      text += std::to_string(below(random, 1000));
    }
    // Now and then no separator at all, so that tokens run together.
    if (!odd) {
      text += below(random, 10) == 0 ? " " : "\n";
    } else if (below(random, 40) != 0) {
      text += spaces[random() % (sizeof spaces / sizeof spaces[0])];
    }
  }
  return text;
}

struct scanresult {
  std::ptrdiff_t next;
  std::int64_t count;
  std::vector<std::int32_t> values;
};

// Scans the first `length` bytes of `text` as one piece, in memory of exactly that size and its
// 0, so that a read past the piece shows under the sanitizers.
scanresult scanprefix(piecescanner scan, const std::string& text, std::size_t length,
                      std::int64_t count) {
  std::vector<unsigned char> piece(text.begin(),
                                   text.begin() + static_cast<std::ptrdiff_t>(length));
  piece.push_back(0);
  std::vector<std::int32_t> values(static_cast<std::size_t>(count), untouched);
  const scanned s = scan(piece.data(), piece.data() + length, values.data(), count);
  return {s.next - piece.data(), s.count, values};
}

TEST(scanpiece, sameasplainateverycut) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 60; ++trial) {
    const std::string text = mixedtext(random, 120);
    SCOPED_TRACE(text);
    for (std::size_t length = 0; length <= text.size(); ++length) {
      // Counts that end the reading inside, at and after the values of the piece.
      for (std::int64_t count : {std::int64_t{1}, std::int64_t{8}, std::int64_t{9},
                                 std::int64_t{1 + below(random, 200)}, std::int64_t{1000}}) {
        const scanresult plain = scanprefix(scanplain, text, length, count);
        const scanresult fast = scanprefix(scanpiece, text, length, count);
        ASSERT_EQ(fast.next, plain.next) << "length " << length << " count " << count;
        ASSERT_EQ(fast.count, plain.count) << "length " << length << " count " << count;
        ASSERT_EQ(fast.values, plain.values) << "length " << length << " count " << count;
      }
    }
  }
}

// Every short number of the common layout, each length of digits at each place in a block.
TEST(scanpiece, everyshortnumber) {
  for (int digits = 1; digits <= 9; ++digits) {
    std::string text;
    std::vector<std::int32_t> expected;
    std::int64_t v = 1;
    for (int d = 1; d < digits; ++d) v *= 10;
    for (int i = 0; i < 300; ++i, v += 7919) {
      const std::string number = std::to_string(v).substr(0, static_cast<std::size_t>(digits));
      text += number + "\n";
      expected.push_back(std::stoi(number));
    }
    SCOPED_TRACE(digits);
    const scanresult fast =
        scanprefix(scanpiece, text, text.size(), static_cast<std::int64_t>(expected.size()));
    // Only the numbers whose room lies inside the piece are the scanner's; the rest the reader's.
    const scanresult plain =
        scanprefix(scanplain, text, text.size(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(fast.values, plain.values);
    EXPECT_EQ(fast.count, plain.count);
    EXPECT_GT(fast.count, 290);
    EXPECT_TRUE(
        std::equal(fast.values.begin(), fast.values.begin() + fast.count, expected.begin()));
  }
}

// The whole reader with either scanner, on files larger than a piece and on standard input fed
// in pieces of odd sizes: the same values and the same count.
TEST(readpgmvalueswith, fastsameasplain) {
  std::mt19937 random(11);
  harness::scratch s;
  for (int trial = 0; trial < 4; ++trial) {
    // The later trials hold only the numbers of real images, so that the reading goes to the
    // end.
    const bool odd = trial < 2;
    std::string pixels;
    while (pixels.size() < 700000) pixels += mixedtext(random, 2000, odd);
    const std::string file = "P2 " + std::to_string(pixels.size()) + " 1 255\n" + pixels;
    s.write("in.pgm", file);
    const std::int64_t count = static_cast<std::int64_t>(pixels.size());
    std::vector<std::vector<std::int32_t>> values;
    std::vector<std::int64_t> counts;
    for (piecescanner scan : {scanplain, scanpiece}) {
      for (bool piped : {false, true}) {
        pgminput in;
        pgmheader header;
        int ends[2] = {-1, -1};
        std::thread writer;
        if (piped) {
          ASSERT_EQ(::pipe(ends), 0);
          writer = std::thread([&file, fd = ends[1], seed = below(random, 1000000)] {
            std::mt19937 sizes(seed);
            for (std::size_t at = 0; at < file.size();) {
              const std::size_t want = std::min<std::size_t>(1 + sizes() % 5000, file.size() - at);
              const ssize_t put = ::write(fd, file.data() + at, want);
              if (put <= 0) break;
              at += static_cast<std::size_t>(put);
            }
            ::close(fd);
          });
          ASSERT_EQ(readpgmheader(ends[0], in, header), pgmread::ok);
        } else {
          ASSERT_EQ(readpgmheader(s.path("in.pgm").c_str(), in, header), pgmread::ok);
        }
        std::vector<std::int32_t> read(static_cast<std::size_t>(count), untouched);
        counts.push_back(readpgmvalueswith(in, read.data(), count, scan));
        values.push_back(read);
        if (piped) {
          // Drain what the reader left so that the writer ends.
          char rest[4096];
          while (::read(ends[0], rest, sizeof rest) > 0) {
          }
          writer.join();
          ::close(ends[0]);
        }
      }
    }
    SCOPED_TRACE(trial);
    if (!odd) {
      EXPECT_EQ(counts[0], std::count(pixels.begin(), pixels.end(), '\n') +
                               std::count(pixels.begin(), pixels.end(), ' '));
    }
    for (std::size_t k = 1; k < counts.size(); ++k) {
      EXPECT_EQ(counts[k], counts[0]) << k;
      EXPECT_EQ(values[k], values[0]) << k;
    }
  }
}

}  // namespace
