#pragma once
// The tables and the scans of the batch tests: a summary's rows and fields, and small generated
// scans to run batches on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run.h"

namespace batchscans {

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The lines of a table, each without its line feed.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all = split(text, '\n');
  if (!all.empty() && all.back().empty()) all.pop_back();
  return all;
}

// The table without its seconds column, which differs from run to run.
inline std::string timeless(const std::string& table) {
  std::string kept;
  for (const std::string& line : lines(table)) {
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() > 3) fields.erase(fields.begin() + 3);
    for (std::size_t f = 0; f < fields.size(); ++f) kept += (f ? "\t" : "") + fields[f];
    kept += '\n';
  }
  return kept;
}

// `count` small generated scans s01.pgm, s02.pgm, ... in FOLDER, periods from 12 to 16 pixels.
inline void makescans(const harness::scratch& s, const std::string& folder, int count) {
  std::filesystem::create_directory(s.path(folder));
  for (int i = 1; i <= count; ++i) {
    const std::string name = folder + "/s" + (i < 10 ? "0" : "") + std::to_string(i);
    const std::string period = std::to_string(12 + i % 5);
    ASSERT_EQ(harness::run("spotgen",
                           {"--width", "96", "--height", "96", "--rowperiod", period, "--colperiod",
                            period, "--radius", "3", "--seed", std::to_string(i), name + ".pgm",
                            name + "-truth.txt"},
                           s.dir())
                  .status,
              0);
    std::filesystem::remove(s.path(name + "-truth.txt"));
  }
}

}  // namespace batchscans
