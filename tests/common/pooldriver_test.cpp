// The frame of a driver of another program: the count of "-j N", the programs found beside the
// running one, and the temporary folder that goes with everything in it.

#include "pooldriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The N of "-j N": a whole number from 1 to processes::mostparallel and nothing else.
TEST(pooldriver, parallelcount) {
  const struct {
    const char* text;
    bool read;
    unsigned parallel;
  } rows[] = {
      {"3", true, 3},     {"4096", true, 4096}, {"0", false, 0},
      {"4097", false, 0}, {"2x", false, 0},     {"", false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    unsigned parallel = 0;
    ASSERT_EQ(processes::parseparallel(r.text, parallel), r.read);
    if (r.read) {
      EXPECT_EQ(parallel, r.parallel);
    }
  }
}

TEST(pooldriver, programsbeside) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(pooldriver::beside(self.filename().c_str()), self.string());
  EXPECT_EQ(pooldriver::beside("no-such-program-here"), "no-such-program-here");
}

TEST(pooldriver, temporaryfolder) {
  const fs::path base = fs::temp_directory_path() / ("pooldriver-test." + std::to_string(getpid()));
  fs::create_directories(base);
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old != nullptr ? old : "";
  ::setenv("TMPDIR", base.c_str(), 1);
  std::string dir;
  {
    const pooldriver::tempfolder folder("driver");
    ASSERT_TRUE(folder.made());
    dir = fs::path(folder.path("x")).parent_path();
    EXPECT_EQ(fs::path(dir).parent_path(), base);
    EXPECT_EQ(fs::path(dir).filename().string().rfind("driver.", 0), 0u);
    fs::create_directories(folder.path("deeper"));
    std::ofstream(folder.path("deeper/file")) << "x";
  }
  EXPECT_FALSE(fs::exists(dir));
  ::setenv("TMPDIR", (base / "missing").c_str(), 1);
  {
    const pooldriver::tempfolder folder("driver");
    EXPECT_FALSE(folder.made());
    EXPECT_EQ(folder.error(), ENOENT);
  }
  if (old != nullptr)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  fs::remove_all(base);
}

}  // namespace
