// The trimmed stream read in pieces is the stream trimmed line by line: the same bytes on many
// odd streams, cut at every size of piece, lines longer than a piece and a last line without its
// line feed included.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "settrim.h"
#include "trainingset.h"

namespace {

// The plain trimming, one getline at a time.
std::string linebyline(const std::string& stream, const std::vector<settrim::window>& blocks) {
  std::string kept;
  std::size_t block = 0, start = 0;
  while (start < stream.size()) {
    std::size_t end = stream.find('\n', start);
    end = end == std::string::npos ? stream.size() : end + 1;
    std::string_view line(stream.data() + start, end - start);
    std::string_view text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (isseparator(text)) {
      ++block;
      kept += line;
    } else if (block >= blocks.size() || settrim::keeps(text, blocks[block])) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

std::string trimmed(const std::string& stream, const std::vector<settrim::window>& blocks,
                    std::size_t chunk) {
  std::FILE* in = fmemopen(const_cast<char*>(stream.data()), stream.size(), "r");
  std::FILE* out = std::tmpfile();
  EXPECT_NE(in, nullptr);
  EXPECT_NE(out, nullptr);
  if (!in || !out) return {};
  {
    textout written(fileno(out));
    EXPECT_TRUE(settrim::trim(in, blocks, written, chunk));
    EXPECT_TRUE(written.finish());
  }
  std::fclose(in);
  std::string result;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) result += static_cast<char>(c);
  std::fclose(out);
  return result;
}

// A random stream of data lines near and far from the lines, separators, and odd lines.
std::string randomstream(std::mt19937& random) {
  const std::vector<std::string> odd = {"",
                                        "----",
                                        "----x",
                                        "---",
                                        "garbage",
                                        "+1 1:3 2:4 3:5",
                                        "+1 1:3 2:4\r",
                                        std::string("-1 1:\0 2:4", 10),
                                        "+1 1:99999999999 2:3",
                                        std::string(300, 'x')};
  std::string stream;
  const int lines = static_cast<int>(random() % 200);
  for (int i = 0; i < lines; ++i) {
    if (random() % 4 == 0) {
      stream += odd[random() % odd.size()];
    } else {
      const int column = static_cast<int>(random() % 80) - 10;
      const int row = static_cast<int>(random() % 80) - 10;
      stream +=
          (random() % 2 ? "+1 1:" : "-1 1:") + std::to_string(column) + " 2:" + std::to_string(row);
    }
    if (i + 1 < lines || random() % 2) stream += '\n';
  }
  return stream;
}

TEST(settrimstream, piecesgivethesamebytesaslines) {
  const std::vector<settrim::window> blocks = {
      {true, 20, 6}, {true, 30, 4.5}, {false, 5, 15}, {false, 40, 1e300}};
  std::mt19937 random(20261220);
  const std::size_t chunks[] = {1, 2, 3, 7, 16, 64, 301, settrim::readchunk};
  for (int round = 0; round < 400; ++round) {
    const std::string stream = randomstream(random);
    const std::string expected = linebyline(stream, blocks);
    for (std::size_t chunk : chunks) {
      SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(chunk));
      ASSERT_EQ(trimmed(stream, blocks, chunk), expected);
    }
  }
  // The empty stream, and one line without a line feed only.
  for (const std::string& stream : {std::string(), std::string("+1 1:5 2:22")}) {
    EXPECT_EQ(trimmed(stream, blocks, 4), stream);
  }
}

}  // namespace
