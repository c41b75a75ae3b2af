#pragma once
// The line list: one segment of the rough grid per line, "line X0,Y0 X1,Y1" with the ends'
// columns (X) and rows (Y) as "%f". Its segments fall into two families: horizontal ones, whose
// ends share a row, and vertical ones, whose ends share a column.

#include <cstdio>
#include <vector>

#include "textout.h"

// One segment, row before column: the text "line x0,y0 x1,y1" gives (y0, x0, y1, x1).
struct segment {
  float y0;
  float x0;
  float y1;
  float x1;
};

// Writes "line %f,%f %f,%f\n" with x0, y0, x1, y1.
void writesegment(textout& out, const segment& s);

// Scans `in` with fscanf "line %f,%f %f,%f\n" until a scan converts nothing. A scan that
// converts some of its numbers still gives a segment; the numbers it did not reach are 0.
// Appends the segments to `segments` and returns false when reading failed.
bool readsegments(std::FILE* in, std::vector<segment>& segments);

// The segments in file order, split by their ends: equal y values make a horizontal segment,
// otherwise equal x values a vertical one; the others are left out. A horizontal segment's
// position is its first y, a vertical one's its first x.
struct segmentfamilies {
  std::vector<segment> horizontal;
  std::vector<segment> vertical;
};
segmentfamilies splitfamilies(const std::vector<segment>& segments);
