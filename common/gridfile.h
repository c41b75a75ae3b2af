#pragma once
// The grid file: one line per grid line, "F X Y R POSITION": the family F, 'h' for a line
// between two spot rows or 'v' for one between two spot columns; X, Y, R of the line
// X * column + Y * row + R = 0; and its position, the row where an h line crosses the middle
// column (columns - 1) / 2, or the column where a v line crosses the middle row (rows - 1) / 2.
// A scan printed as blocks has a grid per block, and each line a sixth field, "F X Y R POSITION
// BLOCK": the number of its block, a whole number from 0 (block row * block columns + block
// column, the blocks counted from the top left). A grid of one block has no sixth field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textout.h"

enum class linefamily { horizontal, vertical };

struct gridline {
  linefamily family;
  double x, y, r, position;
  std::int32_t block = -1;  // -1: no block field
};

// 'h' or 'v'.
constexpr char familyletter(linefamily family) {
  return family == linefamily::horizontal ? 'h' : 'v';
}

// Writes "%c %f %f %f %f\n", or "%c %f %f %f %f %d\n" for a line of a block.
void writegridline(textout& out, const gridline& line);

// What a reader does with a line of text that is not a grid line.
enum class gridothers {
  // It makes the whole file malformed: each line is a family and four finite numbers, and
  // either no line or every line has a block.
  malformed,
  // It is skipped, as are lines that only share a file with the grid lines (a spotgen truth
  // file starts with named values). A grid line is then a first word "h" or "v" and three
  // finite numbers; a missing or unreadable position is NaN, a missing or unreadable block -1,
  // and later words are ignored.
  skipped,
};

struct gridread {
  std::vector<gridline> lines;
  // Empty when the text was read; otherwise "line N: what is wrong" of the first bad line.
  std::string problem;
};

// The grid lines of `text` in file order. Words are separated by "C" white space; numbers are
// whole words through strtod.
gridread readgrid(std::string_view text, gridothers others);

// The grid lines of the file at `path` ("-": standard input); false with `why` = "cannot read
// PATH: REASON" or "PATH: line N: what is wrong".
bool readgridfile(const char* path, gridothers others, std::vector<gridline>& lines,
                  std::string& why);
