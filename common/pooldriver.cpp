/*
 * Wraps a program's main so that a caught stop takes effect only after cleanup, looks up a helper
 * executable through /proc, and ties a temporary folder's life to an object.
 */
#include "pooldriver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace pooldriver {

int guardedmain(int argc, char** argv, const cli::program& p, int (*run)(int argc, char** argv)) {
  processes::catchstops();
  const int status = cli::guardedmain(argc, argv, p, run);
  // Must come after the run has returned: raising the signal ends the process without running
  // destructors, which would leave temporary folders behind.
  processes::endifstopped();
  return status;
}

std::string beside(const char* name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string path = (self.parent_path() / name).string();
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

tempfolder::tempfolder(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string name =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  // mkdtemp writes the final name over the X's in place; on failure dir_ stays empty, which made()
  // and the destructor test.
  if (::mkdtemp(name.data()) != nullptr) dir_ = name;
  error_ = errno;
}

tempfolder::~tempfolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace pooldriver
