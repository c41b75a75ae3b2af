// Running out of memory, through the real programs under a small address-space limit: each
// says so in one line with its name and ends with its own status, instead of aborting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagewriters.h"
#include "run.h"

namespace {

// Far above what a program needs to start, far below what the inputs below ask for.
constexpr rlim_t addressspace = 48 << 20;

// Runs `name` in `dir` with its address space limited, standard input from `in` (a path in
// `dir`), and returns the status and the error stream.
harness::outcome runlimited(const std::string& name, const std::vector<std::string>& args,
                            const harness::scratch& dir, const std::string& in) {
  std::string exe = harness::program(name);
  std::vector<std::string> words(args);
  std::vector<char*> argv{exe.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string err = dir.path(".err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{addressspace, addressspace};
    const int input = ::open(dir.path(in).c_str(), O_RDONLY);
    const int output = ::open("/dev/null", O_WRONLY);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(dir.dir().c_str()) != 0 || input < 0 || output < 0 || errors < 0 ||
        ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0 ||
        ::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(126);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, "", dir.read(".err").value_or("")};
}

// A group list of `count` spots, about 18 bytes each.
std::string manygroups(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "0 0 0 0 0 5 5 0 0\n";
  return text;
}

struct row {
  std::string program;
  std::vector<std::string> args;
  std::string in;
  int status;
  std::string err;
};

TEST(memory, runningout) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  harness::scratch s;
  s.write("empty", "");
  // A header claiming 4000 x 4000 pixels in a file long enough to hold them, so that the
  // programs try to allocate the image; the file is sparse and costs no disk.
  const std::string bigheader = "P2 4000 4000 255\n";
  s.write("big.pgm", bigheader);
  std::filesystem::resize_file(s.path("big.pgm"), bigheader.size() + 2 * 4000 * 4000);
  s.write("small.pgm", "P2 4 4 255\n");
  s.write("lines", "line 10,0 10,30\nline 0,10 30,10\n");
  s.write("few", manygroups(10));
  s.write("many", manygroups(2000000));
  const std::string big = "Image is 4000x4000 with max graylevel 255\n";
  // Decompression bombs: a few kilobytes that claim 40000 x 40000 pixels, refused for what
  // they claim before anything is held.
  s.write("bomb.tif", imagewriters::claimingtiff(40000, 40000, COMPRESSION_ADOBE_DEFLATE, 3000));
  s.write("bomb.png", imagewriters::claimingpng(40000, 40000));
  const std::string bomb = "Image is 40000x40000 with max graylevel 255\n";
  const row rows[] = {
      // The same programs start and finish under the limit when the input is small.
      {"sidelabel",
       {"few", "lines"},
       "empty",
       0,
       "H - 10.000000 0.000000 - 10.000000 30.000000\n"
       "V - 0.000000 10.000000 - 30.000000 10.000000\n"},
      {"sidelabel", {"many", "lines"}, "empty", 6, "sidelabel: out of memory\n"},
      {"pitchfold",
       {"big.pgm"},
       "empty",
       3,
       big + "pitchfold: cannot hold an image of 4000x4000 pixels\n"},
      {"spotbox",
       {"big.pgm", "b", "g"},
       "empty",
       2,
       "Limits are 3 to 20\n" + big + "spotbox: cannot hold an image of 4000x4000 pixels\n"},
      {"spotmask",
       {"big.pgm", "o"},
       "empty",
       3,
       big + "spotmask: cannot hold an image of 4000x4000 pixels\n"},
      {"gridfit",
       {"big.pgm", "big.pgm", "g", "s", "l"},
       "empty",
       3,
       "gridfit: cannot hold an image of 4000x4000 pixels\n"},
      {"spotmask",
       {"bomb.tif", "o"},
       "empty",
       2,
       bomb + "spotmask: bomb.tif: claims 1600000000 bytes of samples in 3000 bytes of TIFF "
              "data, more than that compression expands to (1032 to 1): a damaged or hostile "
              "file\n"},
      {"spotmask",
       {"-", "o"},
       "bomb.png",
       2,
       bomb + "spotmask: -: claims 1600000000 bytes of samples in 178 bytes of PNG data, more "
              "than that compression expands to (1032 to 1): a damaged or hostile file\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.program + " " + r.in + (r.args.empty() ? "" : " " + r.args[0]));
    const harness::outcome o = runlimited(r.program, r.args, s, r.in);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.err, r.err);
  }
}

}  // namespace
