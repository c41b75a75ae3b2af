#pragma once
// Small images drawn as text: one string per row, '.' for 0 and '#' for 255 (other characters
// stand for other values, see artvalue).

#include <string>
#include <vector>

#include "run.h"

inline int artvalue(char c) {
  switch (c) {
    case '.':
      return 0;
    case '#':
      return 255;
    case '-':
      return -7;
    default:
      return c - '0';
  }
}

inline std::vector<int> artvalues(const std::vector<std::string>& art) {
  std::vector<int> v;
  for (const std::string& row : art)
    for (char c : row) v.push_back(artvalue(c));
  return v;
}

inline int artcolumns(const std::vector<std::string>& art) {
  return art.empty() ? 0 : static_cast<int>(art[0].size());
}

// The image as an input file, one row per text line.
inline std::string artpgm(const std::vector<std::string>& art) {
  std::string s =
      "P2\n" + std::to_string(artcolumns(art)) + " " + std::to_string(art.size()) + "\n255\n";
  for (const std::string& row : art) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      s += (c ? " " : "") + std::to_string(artvalue(row[c]));
    }
    s += "\n";
  }
  return s;
}

// The image as the toolkit writes it.
inline std::string artwritten(const std::vector<std::string>& art) {
  return harness::writtenpgm(artcolumns(art), static_cast<int>(art.size()), artvalues(art));
}
