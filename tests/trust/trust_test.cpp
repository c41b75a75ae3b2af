// What every program that reads an image or writes a file owes the user, whatever it is given:
// pixel data that ends early is refused with the status of an unreadable input, a header that
// claims a huge image costs no more memory than the file holds, an output is replaced whole (a
// failed run leaves the old file, a symbolic link is replaced and not followed), outputs that
// are no regular files are written directly, "-" stands for the standard streams, and every
// image written is one that netpbm reads. Each row runs in a scratch folder and checks the
// status, the whole error stream, the files after the run, and that nothing else appeared or
// went missing there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;

// A run of a program (or of a tool, by absolute path) with its standard streams through pipes.
struct limits {
  bool smallmemory = false;         // an address space of 64 MB
  rlim_t filesize = RLIM_INFINITY;  // the largest file it may write, in bytes
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory alone is larger than the small address space.
constexpr bool canlimitmemory = false;
#else
constexpr bool canlimitmemory = true;
#endif
constexpr rlim_t smalladdressspace = rlim_t{64} << 20;

harness::outcome runlimited(const std::string& exe, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& input, const limits& l) {
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], 0), ::dup2(out[1], 1), ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (l.smallmemory && canlimitmemory) {
      const rlimit memory{smalladdressspace, smalladdressspace};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    const rlimit size{l.filesize, l.filesize};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    ::alarm(60);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  // The input is small; a program that does not read it gets EPIPE, which is ignored here.
  ::signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
  }
  ::close(in[1]);
  harness::outcome o{0, "", ""};
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return o;
}

struct probe {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> given;  // files in the folder before the run
  std::map<std::string, std::string> links;  // symbolic links made before the run: name, target
  std::string in;
  int status;
  std::string err;
  std::optional<std::string> out;  // standard output, when it matters
  // Files after the run that differ from before: their bytes, or nothing for none.
  std::map<std::string, std::optional<std::string>> files;
  limits limit = {};
  std::vector<std::string> netpbm = {};  // files that pamfile and pnmtopng must take
};

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Whether the netpbm tool takes the file.
void expectnetpbmreads(const std::string& dir, const std::string& file) {
  SCOPED_TRACE("netpbm reads " + file);
  for (const char* tool : {"/usr/bin/pamfile", "/usr/bin/pnmtopng"}) {
    ASSERT_TRUE(fs::exists(tool)) << tool << " (netpbm) is needed";
    const harness::outcome o = runlimited(tool, {file}, dir, "", {});
    EXPECT_EQ(o.status, 0) << tool << ": " << o.err;
  }
}

void check(const probe& p) {
  SCOPED_TRACE(p.program + ": " + p.name);
  harness::scratch s;
  for (const auto& [file, content] : p.given) s.write(file, content);
  for (const auto& [link, target] : p.links) fs::create_symlink(target, s.path(link));
  const harness::outcome o =
      runlimited(harness::program(p.program), p.args, s.dir(), p.in, p.limit);
  EXPECT_EQ(o.status, p.status);
  EXPECT_EQ(o.err, p.err);
  if (p.out) {
    EXPECT_EQ(o.out, *p.out);
  }
  std::set<std::string> expected;
  for (const auto& [file, content] : p.given) expected.insert(file);
  for (const auto& [link, target] : p.links) expected.insert(link);
  for (const auto& [file, content] : p.files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(s.read(file), content);
    if (content) {
      expected.insert(file);
    } else {
      expected.erase(file);
    }
  }
  // The files not named keep their bytes, and no temporary file is left behind.
  for (const auto& [file, content] : p.given) {
    if (p.files.count(file) == 0) {
      EXPECT_EQ(s.read(file), content) << file;
    }
  }
  EXPECT_EQ(entries(s.dir()), expected);
  for (const auto& [link, target] : p.links) {
    if (p.files.count(link) != 0) {
      EXPECT_FALSE(fs::is_symlink(s.path(link))) << link;
    }
  }
  for (const std::string& file : p.netpbm) expectnetpbmreads(s.dir(), file);
}

const std::string phases =
    "S - Reading input\nD - Reading input\nS - Creating groups\nD - Creating groups\n"
    "S - Finding group limits\nD - Finding group limits\nS - Drawing output\nD - Drawing output\n"
    "S - Writing output\nD - Writing output\n";

// 26 bytes that claim an image of 46340 x 46340 pixels, just under 2^31.
const std::string huge = "P2 46340 46340 255\n1 2 34\n";
const std::string hugeline = "Image is 46340x46340 with max graylevel 255\n";
std::string endsafter(const std::string& program, const std::string& path, long read, long count) {
  return program + ": " + path + ": the image data ends after " + std::to_string(read) + " of " +
         std::to_string(count) + " pixels\n";
}

// An image of 3 x 4 pixels whose header claims a row more: long enough to be read, so the
// shortfall shows at its end.
const std::string cut = "P2 4 4 255\n" + std::string(30, ' ') + "1 2 3 4 5 6 7 8 9 10 11 12\n";
const std::string cutline = "Image is 4x4 with max graylevel 255\n";
const std::string old = "kept from before";

TEST(trust, imagedatathatendsearly) {
  const probe probes[] = {
      {"pixels end before the count",
       "spotbox",
       {"in.pgm", "boxes.pgm", "groups.txt"},
       {{"in.pgm", cut}, {"boxes.pgm", old}, {"groups.txt", old}},
       {},
       "",
       1,
       "Limits are 3 to 20\n" + cutline + "S - Reading input\n" +
           endsafter("spotbox", "in.pgm", 12, 16),
       "",
       {}},
      {"pixels end before the count",
       "pitchfold",
       {"in.pgm", "fold"},
       {{"in.pgm", cut}},
       {},
       "",
       2,
       cutline + "S - Reading input\n" + endsafter("pitchfold", "in.pgm", 12, 16),
       "",
       {}},
      {"pixels end before the count",
       "spotmask",
       {"in.pgm", "out.pgm"},
       {{"in.pgm", cut}, {"out.pgm", old}},
       {},
       "",
       2,
       cutline + endsafter("spotmask", "in.pgm", 12, 16),
       "",
       {}},
      {"pixels end before the count",
       "gridshow",
       {"in.pgm", "grid.txt", "out.ppm"},
       {{"in.pgm", cut}, {"grid.txt", ""}, {"out.ppm", old}},
       {},
       "",
       2,
       cutline + endsafter("gridshow", "in.pgm", 12, 16),
       "",
       {}},
      {"pixels end before the count on standard input",
       "spotmask",
       {"-", "-"},
       {},
       {},
       cut,
       2,
       cutline + endsafter("spotmask", "-", 12, 16),
       "",
       {}},
  };
  for (const probe& p : probes) check(p);
}

TEST(trust, ahugeclaimcostsnomorethanthefile) {
  const limits small{true};
  const probe probes[] = {
      {"a 26-byte file claiming 46340 x 46340",
       "spotbox",
       {"in.pgm", "boxes.pgm", "groups.txt"},
       {{"in.pgm", huge}},
       {},
       "",
       1,
       "Limits are 3 to 20\n" + hugeline + endsafter("spotbox", "in.pgm", 3, 2147395600),
       "",
       {},
       small},
      {"a 26-byte file claiming 46340 x 46340",
       "pitchfold",
       {"in.pgm"},
       {{"in.pgm", huge}},
       {},
       "",
       2,
       hugeline + endsafter("pitchfold", "in.pgm", 3, 2147395600),
       "",
       {},
       small},
      {"a 26-byte file claiming 46340 x 46340",
       "spotmask",
       {"in.pgm", "out.pgm"},
       {{"in.pgm", huge}},
       {},
       "",
       2,
       hugeline + endsafter("spotmask", "in.pgm", 3, 2147395600),
       "",
       {},
       small},
      {"a 26-byte file claiming 46340 x 46340",
       "gridshow",
       {"in.pgm", "grid.txt", "out.ppm"},
       {{"in.pgm", huge}, {"grid.txt", ""}},
       {},
       "",
       2,
       hugeline + endsafter("gridshow", "in.pgm", 3, 2147395600),
       "",
       {},
       small},
      {"26 bytes on standard input claiming 46340 x 46340",
       "spotmask",
       {"-", "out.pgm"},
       {},
       {},
       huge,
       2,
       hugeline + endsafter("spotmask", "-", 3, 2147395600),
       "",
       {},
       small},
      {"26 bytes on standard input claiming 46340 x 46340",
       "gridshow",
       {"-", "grid.txt", "-"},
       {{"grid.txt", ""}},
       {},
       huge,
       2,
       hugeline + endsafter("gridshow", "-", 3, 2147395600),
       "",
       {},
       small},
      // No row buffer for rows that are not there: it alone would be 3.5 GB.
      {"a header of 888888888 columns and no rows",
       "spotmask",
       {"in.pgm", "out.pgm"},
       {{"in.pgm", "P2 888888888 0 255\n"}},
       {},
       "",
       0,
       "Image is 0x888888888 with max graylevel 255\nspotmask: threshold 0\n",
       "",
       {{"out.pgm", "P2\n888888888 0\n255\n"}},
       small},
  };
  for (const probe& p : probes) check(p);
}

// A pipe has no length to hold a header against: the store grows with the pixels that come,
// within a row too, so that a few bytes claiming a single row of 300 M pixels (3.5 GB when a
// row was held whole) cost no more than they hold, in every Netpbm kind.
TEST(trust, asinglehugerowonapipecostsonlywhatcomes) {
  const struct {
    std::string program;
    std::string input;
    std::string maxgrey;
    long read;
  } claims[] = {
      {"spotmask", "P2 300000000 1 255\n1 2 3", "255", 3},
      {"spotmask", "P3 300000000 1 255\n1 2 3 4 5 6 7", "255", 2},
      {"spotmask", "P5 300000000 1 255\nabc", "255", 3},
      {"spotmask", "P6 300000000 1 65535\nabcdefghijklm", "65535", 2},
      {"spotmask", "P7 WIDTH 300000000 HEIGHT 1 DEPTH 4 MAXVAL 255 ENDHDR\nabcdefghi", "255", 2},
      {"spotmask", "P1 300000000 1\n0 1 1", "1", 3},
      // A bitmap's cut is told in whole rows.
      {"spotmask", "P4 300000000 1\nabc", "1", 0},
      {"gridshow", "P3 300000000 1 255\n", "255", 0},
  };
  for (const auto& c : claims) {
    const std::vector<std::string> args = c.program == "gridshow"
                                              ? std::vector<std::string>{"-", "grid.txt", "-"}
                                              : std::vector<std::string>{"-", "out.pgm"};
    check({c.input.substr(0, 2) + " on standard input claiming a row of 300000000 pixels",
           c.program,
           args,
           {{"grid.txt", ""}},
           {},
           c.input,
           2,
           "Image is 1x300000000 with max graylevel " + c.maxgrey + "\n" +
               endsafter(c.program, "-", c.read, 300000000),
           "",
           {},
           {true}});
  }
}

TEST(trust, pitchfoldrefusesimageswithoutpixels) {
  const probe probes[] = {
      {"negative rows and columns",
       "pitchfold",
       {"in.pgm"},
       {{"in.pgm", "P2 -1 -1 255\n"}},
       {},
       "",
       2,
       "Image is -1x-1 with max graylevel 255\n"
       "pitchfold: in.pgm: an image of -1x-1 pixels has nothing to fold\n",
       "",
       {}},
      {"negative rows",
       "pitchfold",
       {"in.pgm", "fold"},
       {{"in.pgm", "P2 5 -2 255\n1 2 3\n"}},
       {},
       "",
       2,
       "Image is -2x5 with max graylevel 255\n"
       "pitchfold: in.pgm: an image of -2x5 pixels has nothing to fold\n",
       "",
       {}},
      {"no columns",
       "pitchfold",
       {"in.pgm"},
       {{"in.pgm", "P2 0 7 255\n"}},
       {},
       "",
       2,
       "Image is 7x0 with max graylevel 255\n"
       "pitchfold: in.pgm: an image of 7x0 pixels has nothing to fold\n",
       "",
       {}},
  };
  for (const probe& p : probes) check(p);
}

const std::string square = "P2 2 2 255\n0 9 9 0\n";
const std::string squareline = "Image is 2x2 with max graylevel 255\n";
const std::string squaremasked = harness::writtenpgm(2, 2, {0, 9, 9, 0});

TEST(trust, outputsarereplacedwhole) {
  const limits tiny{false, 20};  // room for a header, not for a whole image
  const probe probes[] = {
      {"a symbolic link is replaced, its target untouched",
       "spotmask",
       {"in.pgm", "out.pgm"},
       {{"in.pgm", square}, {"target.pgm", old}},
       {{"out.pgm", "target.pgm"}},
       "",
       0,
       squareline + "spotmask: threshold 1\n",
       "",
       {{"out.pgm", squaremasked}}},
      {"symbolic links are replaced, their targets untouched",
       "spotbox",
       {"in.pgm", "boxes.pgm", "groups.txt", "-nolimits"},
       {{"in.pgm", square}, {"a", old}, {"b", old}},
       {{"boxes.pgm", "a"}, {"groups.txt", "b"}},
       "",
       0,
       "Limits are disabled\n" + squareline + phases,
       "",
       {{"boxes.pgm", harness::writtenpgm(2, 2, {255, 255, 255, 255})},
        {"groups.txt", "2 0 0 1 1 0 0 1.41421 1 \n"}}},
      {"a link to a folder that does not exist is replaced",
       "gridshow",
       {"in.pgm", "grid.txt", "out.ppm"},
       {{"in.pgm", "P2 1 1 255 255"}, {"grid.txt", ""}},
       {{"out.ppm", "none/out.ppm"}},
       "",
       0,
       "Image is 1x1 with max graylevel 255\n",
       "",
       {{"out.ppm", std::string("P6\n1 1\n255\n\xff\xff\xff", 14)}}},
      {"a failed write leaves the old file",
       "spotmask",
       {"in.pgm", "out.pgm"},
       {{"in.pgm", "P2 9 1 255 1 2 3 4 5 6 7 8 9"}, {"out.pgm", old}},
       {},
       "",
       4,
       "Image is 1x9 with max graylevel 255\nspotmask: threshold 5\n"
       "spotmask: cannot write out.pgm: File too large\n",
       "",
       {},
       tiny},
      {"a failed write leaves the old file, the other output is written",
       "spotbox",
       {"in.pgm", "boxes.pgm", "groups.txt", "-nolimits"},
       {{"in.pgm", "P2 4 4 255 0 0 0 0 0 7 7 0 0 7 7 0 0 0 0 0"},
        {"boxes.pgm", old},
        {"groups.txt", old}},
       {},
       "",
       3,
       "Limits are disabled\nImage is 4x4 with max graylevel 255\n" +
           phases.substr(0, phases.size() - 19) +
           "spotbox: cannot write boxes.pgm: File too large\nD - Writing output\n",
       "",
       {{"groups.txt", "6 1 1 2 2 1 1 1.41421 1 \n"}},
       limits{false, 40}},
      {"a failed write leaves the old file",
       "gridshow",
       {"in.pgm", "grid.txt", "out.ppm"},
       {{"in.pgm", square}, {"grid.txt", ""}, {"out.ppm", old}},
       {},
       "",
       4,
       squareline + "gridshow: cannot write out.ppm: File too large\n",
       "",
       {},
       limits{false, 12}},
      {"a failed numbered file leaves the old one",
       "setcut",
       {"."},
       {{"list-1.svm", old}},
       {},
       "+1 1:2 2:3\n" + std::string(40, '7') + "\n",
       3,
       "setcut: cannot write ./list-1.svm: File too large\n",
       "",
       {},
       tiny},
  };
  for (const probe& p : probes) check(p);
}

TEST(trust, outputsthatarenoregularfiles) {
  const probe probes[] = {
      {"/dev/null",
       "spotmask",
       {"in.pgm", "/dev/null"},
       {{"in.pgm", square}},
       {},
       "",
       0,
       squareline + "spotmask: threshold 1\n",
       "",
       {}},
      {"/dev/null twice",
       "spotbox",
       {"in.pgm", "/dev/null", "/dev/null", "-nolimits"},
       {{"in.pgm", square}},
       {},
       "",
       0,
       "Limits are disabled\n" + squareline + phases,
       "",
       {}},
      {"a pipe through /dev/stdout",
       "spotmask",
       {"in.pgm", "/dev/stdout"},
       {{"in.pgm", square}},
       {},
       "",
       0,
       squareline + "spotmask: threshold 1\n",
       squaremasked,
       {}},
      {"a pipe through /dev/stdout",
       "gridshow",
       {"in.pgm", "grid.txt", "/dev/stdout"},
       {{"in.pgm", "P2 1 1 255 255"}, {"grid.txt", ""}},
       {},
       "",
       0,
       "Image is 1x1 with max graylevel 255\n",
       std::string("P6\n1 1\n255\n\xff\xff\xff", 14),
       {}},
  };
  for (const probe& p : probes) check(p);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(trust, dashisthestandardstreams) {
  const probe probes[] = {
      {"standard input to standard output",
       "spotmask",
       {"-", "-"},
       {},
       {},
       square,
       0,
       squareline + "spotmask: threshold 1\n",
       squaremasked,
       {}},
      {"standard input to a file",
       "spotmask",
       {"--threshold", "9", "-", "out.pgm"},
       {},
       {},
       square,
       0,
       squareline + "spotmask: threshold 9\n",
       "",
       {{"out.pgm", squaremasked}}},
      {"a file to standard output",
       "gridshow",
       {"in.pgm", "grid.txt", "-"},
       {{"in.pgm", "P2 1 1 255 255"}, {"grid.txt", ""}},
       {},
       "",
       0,
       "Image is 1x1 with max graylevel 255\n",
       std::string("P6\n1 1\n255\n\xff\xff\xff", 14),
       {}},
      {"standard input to a file",
       "gridshow",
       {"-", "grid.txt", "out.ppm"},
       {{"grid.txt", ""}},
       {},
       "P2 1 1 255 0",
       0,
       "Image is 1x1 with max graylevel 255\n",
       "",
       {{"out.ppm", std::string("P6\n1 1\n255\n\0\0\0", 14)}}},
      {"not a readable image on standard input",
       "spotmask",
       {"-", "out.pgm"},
       {},
       {},
       "P5",
       2,
       "spotmask: -: not a readable Netpbm header (width, height, maximum)\n",
       "",
       {}},
  };
  for (const probe& p : probes) check(p);
}

TEST(trust, imageswrittenarereadbynetpbm) {
  // A 16-bit scan, its masked copy, its spot boxes, its folded images and its picture.
  std::string scan = "P2 24 24 65535\n";
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 24; ++c) {
      const bool spot = r % 12 >= 4 && r % 12 < 8 && c % 12 >= 4 && c % 12 < 8;
      scan += spot ? "60000 " : std::to_string(100 + (r * 24 + c) % 7) + " ";
    }
    scan += "\n";
  }
  harness::scratch s;
  s.write("scan.pgm", scan);
  s.write("grid.txt", "h 0 1 -11.5 11.5\nv 1 0 -11.5 11.5\n");
  const harness::outcome masked = harness::run("spotmask", {"scan.pgm", "masked.pgm"}, s.dir());
  ASSERT_EQ(masked.status, 0) << masked.err;
  EXPECT_EQ(s.read("masked.pgm").value_or("").substr(0, 15), "P2\n24 24\n60000\n");
  ASSERT_EQ(harness::run("spotbox", {"masked.pgm", "boxes.pgm", "groups.txt"}, s.dir()).status, 0);
  harness::run("pitchfold", {"masked.pgm", "fold", "12"}, s.dir());
  ASSERT_EQ(harness::run("gridshow", {"scan.pgm", "grid.txt", "grid.ppm"}, s.dir()).status, 0);
  std::vector<std::string> images = {"scan.pgm", "masked.pgm", "boxes.pgm", "grid.ppm"};
  for (const std::string& name : entries(s.dir()))
    if (name.rfind("fold-", 0) == 0) images.push_back(name);
  EXPECT_EQ(images.size(), 6u);
  for (const std::string& image : images) expectnetpbmreads(s.dir(), image);
}

}  // namespace
