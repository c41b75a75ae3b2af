#pragma once
// Output files replaced whole. A regular file (or a path that does not exist yet, or a symbolic
// link, which is replaced and not followed) is written to a temporary file in the same folder
// and renamed over the target only once it is complete, so a failed or interrupted run leaves
// the old file as it was. A target that is not a regular file (a terminal, a pipe, /dev/null,
// /dev/stdout) is written directly.

#include <string>

// Whether `path` names the null device (/dev/null by any name), where whatever is written is
// dropped, so that a program may skip making an output nobody keeps.
bool isnulldevice(const char* path);

class outfile {
 public:
  outfile() = default;
  // Opens the output for `path`; isopen() tells whether that worked, and errno then holds why
  // not. The failures are those of opening `path` itself for writing: a missing folder, a name
  // too long, a file without write permission, a directory.
  static outfile open(const char* path);

  outfile(outfile&& other) noexcept;
  outfile& operator=(outfile&& other) noexcept;
  outfile(const outfile&) = delete;
  outfile& operator=(const outfile&) = delete;
  // An output neither committed nor discarded is discarded.
  ~outfile();

  bool isopen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Closes the descriptor and puts the file in place; 0, or the errno of the failed rename.
  int commit();
  // Closes the descriptor and removes the temporary file; the target stays as it was.
  void discard();

 private:
  int fd_ = -1;
  std::string temporary;  // empty when the target is written directly
  std::string target;
};
