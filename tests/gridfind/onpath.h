#pragma once
// Whether a program the chain calls by name is installed, so that a test can skip without it.

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

inline bool onpath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}
