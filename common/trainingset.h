#pragma once
// The training-set stream: blocks of LIBSVM data lines, "+1 1:COLUMN 2:ROW" or "-1 1:COLUMN
// 2:ROW" with whole numbers, each block ended by the separator line "----".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textout.h"

// The class of a point: the side of the block's line it lies on.
enum class pointlabel { minus, plus };

struct trainingpoint {
  pointlabel label;
  std::int32_t column;
  std::int32_t row;
};

// The first byte of a data line, the only one in which the two labels differ: '+' or '-'.
constexpr char labelsign(pointlabel label) {
  return label == pointlabel::plus ? '+' : '-';
}

// The most bytes a data line takes, its newline included.
constexpr std::size_t pointroom = 32;

// Formats the data line of `p`, newline included, at `out` and returns its end.
char* formatpoint(char* out, const trainingpoint& p);
void writepoint(textout& out, const trainingpoint& p);
void appendpoint(std::string& text, const trainingpoint& p);

void writeseparator(textout& out);

// Whether a line of the stream (or the first piece of a long one) is a separator: it begins
// with four hyphens, whatever follows them.
bool isseparator(std::string_view line);

// Reads a data line, without its newline: the label "+1" or "-1", " 1:", the column, " 2:",
// the row, and nothing after; the numbers are whole numbers of 32 bits with an optional sign.
// False for anything else, leaving `p` alone.
bool readpoint(std::string_view line, trainingpoint& p);
// The same by plain searches, which readpoint falls back on and its tests hold it to.
bool readpointplain(std::string_view line, trainingpoint& p);
