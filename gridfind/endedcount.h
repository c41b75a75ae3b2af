#pragma once
// The count of a batch's jobs ended, in memory that the jobs' processes share.

#include <functional>

namespace gridfind {

class endedcount {
 public:
  endedcount();
  ~endedcount();
  endedcount(const endedcount&) = delete;
  endedcount& operator=(const endedcount&) = delete;

  // Counts one more job ended and calls `tell` with the count, holding a lock, so that the
  // counts reach the error stream in order: "9 of 20" never before "8 of 20". False when the
  // memory could not be had, and nothing is counted.
  bool end(const std::function<void(unsigned)>& tell) const;

 private:
  struct shared;
  shared* shared_;
};

}  // namespace gridfind
