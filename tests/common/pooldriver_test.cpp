// The frame of the pool drivers: the command line "[-j N] OPERAND...", the programs found
// beside the running one, and the temporary folder that goes with everything in it.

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

TEST(pooldriver, commandline) {
  struct row {
    std::vector<const char*> words;  // after the program's name
    std::size_t operands;
    bool read;
    unsigned parallel;  // 0: one per processor
    std::vector<std::string> taken;
  };
  const row rows[] = {
      {{"a", "b"}, 2, true, 0, {"a", "b"}},
      {{"-j", "3", "a", "b"}, 2, true, 3, {"a", "b"}},
      {{"-j", "4096", "a"}, 1, true, 4096, {"a"}},
      {{"a"}, 2, false, 0, {}},
      {{"a", "b", "c"}, 2, false, 0, {}},
      {{"-j", "0", "a", "b"}, 2, false, 0, {}},
      {{"-j", "4097", "a", "b"}, 2, false, 0, {}},
      {{"-j", "2x", "a", "b"}, 2, false, 0, {}},
      // -j only in front; later it is an operand, and "-j" alone is one too.
      {{"a", "-j", "2"}, 3, true, 0, {"a", "-j", "2"}},
      {{"-j"}, 1, true, 0, {"-j"}},
  };
  for (const row& r : rows) {
    std::vector<char*> argv = {const_cast<char*>("driver")};
    for (const char* w : r.words) argv.push_back(const_cast<char*>(w));
    SCOPED_TRACE(argv.size() > 1 ? std::string(argv[1]) + " ... " : "");
    pooldriver::commandline line;
    ASSERT_EQ(pooldriver::parse(static_cast<int>(argv.size()), argv.data(), r.operands, line),
              r.read);
    if (!r.read) continue;
    EXPECT_EQ(line.parallel, r.parallel == 0 ? processes::processors() : r.parallel);
    EXPECT_EQ(std::vector<std::string>(line.operands.begin(), line.operands.end()), r.taken);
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
