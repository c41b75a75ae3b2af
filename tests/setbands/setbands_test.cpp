// setbands writes what sidelabel piped through settrim writes, byte for byte, whether it builds
// the stream itself or runs sidelabel on the whole; the groups each block looks at, and its
// failures.

#include "setbands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

extern char** environ;

namespace {

// Runs a step of the chain that must succeed and returns its standard output.
std::string step(const harness::scratch& s, const std::string& program,
                 const std::vector<std::string>& args, const std::string& input = {}) {
  harness::outcome o = harness::run(program, args, s.dir(), input);
  EXPECT_EQ(o.status, 0) << program << ": " << o.err;
  return o.out;
}

// What the pipe writes for groups.txt and lines.txt in `s`.
std::string piped(const harness::scratch& s) {
  const std::string full = step(s, "sidelabel", {"groups.txt", "lines.txt"});
  return step(s, "settrim", {"lines.txt"}, full);
}

// setbands' output against the pipe's.
void expectpipe(const harness::scratch& s) {
  const std::string expected = piped(s);
  harness::outcome o = harness::run("setbands", {"groups.txt", "lines.txt"}, s.dir());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.out == expected) << "bytes " << o.out.size() << " against " << expected.size();
}

struct scan {
  const char* name;
  int columns, rows;
  int rowperiod, columnperiod;
  double rotation;
  double missing;
  const char* latticeplot[6];  // the rough grid's periods, offsets and limits
};

TEST(setbands, writeswhatthepipewritesforscans) {
  const scan scans[] = {
      {"period 6", 300, 240, 6, 6, 0, 0, {"6", "3", "6", "3", "300", "240"}},
      {"periods 12 and 15, turned, missing spots",
       420,
       360,
       12,
       15,
       1.5,
       0.2,
       {"15", "7.5", "12", "6", "420", "360"}},
      {"period 40, off-grid lines",
       800,
       640,
       40,
       40,
       0,
       0.05,
       {"40.3", "19.7", "39.6", "20.2", "800", "640"}},
      {"many lines", 600, 600, 7, 7, 0.5, 0.1, {"7", "3.5", "7", "3.5", "600", "600"}},
  };
  for (const scan& c : scans) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    step(s, "spotgen",
         {"--width", std::to_string(c.columns), "--height", std::to_string(c.rows), "--rowperiod",
          std::to_string(c.rowperiod), "--colperiod", std::to_string(c.columnperiod), "--radius",
          std::to_string(c.rowperiod / 4 + 1), "--rotation", std::to_string(c.rotation),
          "--missing", std::to_string(c.missing), "scan.pgm", "truth.txt"});
    step(s, "spotmask", {"scan.pgm", "masked.pgm"});
    step(s, "spotbox", {"masked.pgm", "boxes.pgm", "groups.txt", "-nolimits"});
    s.write("lines.txt",
            step(s, "latticeplot", std::vector<std::string>(c.latticeplot, c.latticeplot + 6)));
    expectpipe(s);
  }
}

// A line list of `horizontal` segments from row `first`, `gap` apart, and `vertical` ones from
// column `first`, each at least a gap long.
std::string grid(int horizontal, int vertical, double first, double gap) {
  std::string text;
  auto line = [&](double x0, double y0, double x1, double y1) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "line %f,%f %f,%f\n", x0, y0, x1, y1);
    text += buffer;
  };
  const double hend = first + gap * std::max(vertical - 1, 1);
  const double vend = first + gap * std::max(horizontal - 1, 1);
  for (int i = 0; i < horizontal; ++i) line(first, first + gap * i, hend, first + gap * i);
  for (int j = 0; j < vertical; ++j) line(first + gap * j, first, first + gap * j, vend);
  return text;
}

// Groups at every point of a square lattice of `count` x `count`, `gap` apart, from `first`.
std::string lattice(int count, int first, int gap) {
  std::string text;
  int label = 1;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      const int row = first + gap * i, column = first + gap * j;
      text += std::to_string(label++) + " " + std::to_string(row - 1) + " " +
              std::to_string(column - 1) + " " + std::to_string(row + 1) + " " +
              std::to_string(column + 1) + " " + std::to_string(row) + " " +
              std::to_string(column) + " 3 1 \n";
    }
  }
  return text;
}

// Inputs built here, and those that go to one run on the whole: the result is the pipe's.
TEST(setbands, writeswhatthepipewritesforshapes) {
  const struct {
    const char* name;
    std::string groups;
    std::string lines;
  } cases[] = {
      {"a square grid", lattice(12, 5, 10), grid(9, 10, 10, 10)},
      {"no groups", "", grid(20, 20, 4, 6)},
      {"a family of one segment", lattice(8, 3, 6), grid(1, 9, 6, 6)},
      {"both families of one segment", lattice(3, 3, 6), grid(1, 1, 6, 6)},
      {"a segment in neither family", lattice(10, 3, 6),
       grid(10, 10, 6, 6) + "line 0.000000,0.000000 5.000000,5.000000\n"},
      {"groups level with the lines, records across lines, a last one cut short",
       "1 0 0 2 2 12 12 3 1\n2 0 0 2\n2 18 24 3 1 3 0 0 2 2 6 6 3 1 4 0 0 2 2 30 41\n",
       grid(6, 6, 6, 6)},
      {"reals that six decimals cannot hold", lattice(10, 3, 5),
       "line 2.3333333,2.3333333 47.7777777,2.3333333\n"
       "line 2.3333333,7.1111111 47.7777777,7.1111111\n"
       "line 2.3333333,12.0000001 47.7777777,12.0000001\n"
       "line 2.3333333,2.3333333 2.3333333,47.7777777\n"
       "line 7.7777777,2.3333333 7.7777777,47.7777777\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    s.write("groups.txt", c.groups);
    s.write("lines.txt", c.lines);
    expectpipe(s);
  }
}

// What sidelabel refuses, setbands refuses with sidelabel's message and status.
TEST(setbands, passessidelabelsfailures) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string lines;
  } cases[] = {
      {"not sorted",
       {"groups.txt", "lines.txt"},
       "line 0,5 9,5\nline 0,3 9,3\nline 4,0 4,9\nline 6,0 6,9\n"},
      {"no vertical segments", {"groups.txt", "lines.txt"}, "line 0,5 9,5\nline 0,7 9,7\n"},
      {"a missing group list", {"none.txt", "lines.txt"}, grid(3, 3, 5, 5)},
      {"a missing line list", {"groups.txt", "none.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    s.write("groups.txt", lattice(4, 3, 5));
    s.write("lines.txt", c.lines);
    const harness::outcome expected = harness::run("sidelabel", c.args, s.dir());
    ASSERT_NE(expected.status, 0);
    const harness::outcome o = harness::run("setbands", c.args, s.dir());
    EXPECT_EQ(o.status, expected.status);
    EXPECT_EQ(o.err, expected.err);
    EXPECT_EQ(o.out, "");
  }
}

TEST(setbands, commandline) {
  const char* const usage = "setbands: usage: setbands GROUPLIST LINELIST\n";
  const std::vector<std::vector<std::string>> wrong = {{},
                                                       {"groups.txt"},
                                                       {"-j", "0", "g", "l"},
                                                       {"-j", "4097", "g", "l"},
                                                       {"-j", "2x", "g", "l"},
                                                       {"g", "l", "x"},
                                                       {"-j", "2", "g"},
                                                       {"-j", "2", "g", "l"}};
  for (const std::vector<std::string>& args : wrong) {
    harness::expectgolden("setbands",
                          harness::row("wrong command line").args(args).status(1).err(usage));
  }
}

// TMPDIR set for the programs run while it lives, as it was before afterwards.
class tmpdir {
 public:
  explicit tmpdir(const std::string& path) {
    const char* before = std::getenv("TMPDIR");
    if (before != nullptr) saved_ = before;
    had_ = before != nullptr;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~tmpdir() {
    if (had_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  tmpdir(const tmpdir&) = delete;
  tmpdir& operator=(const tmpdir&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// A run on the whole keeps sidelabel's messages in a private folder under TMPDIR, which is gone
// after the run, after a failure too; a stream built here leaves nothing there either.
TEST(setbands, leavesnotemporaryfiles) {
  harness::scratch s;
  s.write("groups.txt", lattice(12, 5, 10));
  s.write("lines.txt", grid(12, 12, 10, 10));
  s.write("unsorted.txt", "line 0,5 9,5\nline 0,3 9,3\nline 4,0 4,9\nline 6,0 6,9\n");
  ASSERT_EQ(::mkdir(s.path("tmp").c_str(), 0755), 0);
  const tmpdir inscratch(s.path("tmp"));
  const harness::outcome done = harness::run("setbands", {"groups.txt", "lines.txt"}, s.dir());
  EXPECT_EQ(done.status, 0);
  EXPECT_TRUE(std::filesystem::is_empty(s.path("tmp")));
  const harness::outcome failed = harness::run("setbands", {"groups.txt", "unsorted.txt"}, s.dir());
  EXPECT_EQ(failed.status, 3);
  EXPECT_TRUE(std::filesystem::is_empty(s.path("tmp")));
  const harness::outcome full =
      harness::run("setbands", {"groups.txt", "lines.txt"}, s.dir(), "", {"", "/dev/full"});
  EXPECT_EQ(full.status, 5);
  EXPECT_EQ(full.err, "setbands: cannot write standard output: No space left on device\n");
  EXPECT_TRUE(std::filesystem::is_empty(s.path("tmp")));
}

// setbands with its temporary folder on disks too small for sidelabel's messages: a stream built
// here needs no temporary file and is written whatever the room; a run on the whole fails with
// one line that says the disk is full until the messages' room is there (it is held ahead, so
// they are never lost), and then writes the pipe's bytes.
TEST(setbands, afulltemporarydisk) {
  harness::scratch s;
  const std::optional<std::vector<std::string>> shell = harness::mountnamespace(s);
  if (!shell) GTEST_SKIP() << "no mount namespace here, so no small disk to fill";
  s.write("groups.txt", lattice(40, 5, 10));
  s.write("lines.txt", grid(40, 40, 10, 10));
  s.write("whole.txt", grid(40, 40, 10, 10) + "line 0.000000,0.000000 5.000000,5.000000\n");
  const std::string expected = piped(s);
  const std::string wholeexpected =
      step(s, "settrim", {"whole.txt"}, step(s, "sidelabel", {"groups.txt", "whole.txt"}));
  const std::string script =
      "mkdir -p disk && mount -t tmpfs -o size=\"$1\"k none disk && TMPDIR=$PWD/disk \"$0\" "
      "groups.txt \"$2\" >out 2>err; echo $? >status";
  const std::string full = ": No space left on device\n";
  const std::string noroom = "setbands: no room for the messages of ";
  for (const char* lines : {"lines.txt", "whole.txt"}) {
    const bool whole = std::string(lines) == "whole.txt";
    int failed = 0, found = 0;
    for (int kb = 4; kb <= 36; kb += 4) {
      SCOPED_TRACE(std::string(lines) + ", " + std::to_string(kb) + " KB");
      std::vector<std::string> words(shell->begin() + 1, shell->end());
      words.insert(words.end(), {"/bin/sh", "-c", script, harness::program("setbands"),
                                 std::to_string(kb), lines});
      ASSERT_EQ(harness::run(shell->front(), words, s.dir()).status, 0);
      const std::string err = s.read("err").value_or(""), status = s.read("status").value_or("");
      if (status == "0\n") {
        ++found;
        EXPECT_EQ(err, "");
        EXPECT_TRUE(s.read("out") == (whole ? wholeexpected : expected));
        continue;
      }
      ++failed;
      EXPECT_TRUE(whole) << err;
      EXPECT_EQ(status, "7\n") << err;
      EXPECT_EQ(err.rfind(noroom, 0), 0u) << err;
      ASSERT_GT(err.size(), full.size()) << status;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      EXPECT_EQ(err.substr(err.size() - full.size()), full) << err;
    }
    // The sizes reach from too little room to enough.
    EXPECT_EQ(failed > 0, whole);
    EXPECT_GT(found, 0);
  }
}

// Stopped by a signal while its sidelabel run on the whole works, setbands removes its private
// folder and ends by that signal.
TEST(setbands, stoppedleavesnotemporaryfiles) {
  harness::scratch s;
  // Work for most of a second: the signal comes while sidelabel runs. The segment in neither
  // family sends the input to the run on the whole.
  s.write("groups.txt", lattice(250, 5, 10));
  s.write("lines.txt", grid(250, 250, 10, 10) + "line 0.000000,0.000000 5.000000,5.000000\n");
  ASSERT_EQ(::mkdir(s.path("tmp").c_str(), 0755), 0);
  const tmpdir inscratch(s.path("tmp"));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string command = harness::program("setbands");
    std::string groups = s.path("groups.txt"), lines = s.path("lines.txt");
    char* argv[] = {command.data(), groups.data(), lines.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until sidelabel has its messages' file: it is running.
    const auto started = std::chrono::steady_clock::now();
    auto running = [&] {
      for (const auto& folder : std::filesystem::directory_iterator(s.path("tmp"))) {
        if (std::filesystem::exists(folder.path() / "whole.err")) return true;
      }
      return false;
    };
    while (!running() && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(std::filesystem::is_empty(s.path("tmp")));
  }
}

segmentfamilies families(int horizontal, int vertical) {
  segmentfamilies f;
  for (int i = 0; i < horizontal; ++i) {
    const float row = 10.0f * static_cast<float>(i + 1);
    f.horizontal.push_back({row, 0, row, 500});
  }
  for (int j = 0; j < vertical; ++j) {
    const float column = 20.0f * static_cast<float>(j + 1);
    f.vertical.push_back({0, column, 500, column});
  }
  return f;
}

// The groups in order of their centres, ties in list order, whether counted into place (centres
// of a scan) or sorted (centres spread over the whole 32 bits): as a stable sort puts them.
TEST(setbands, ordersthegroupsasastablesort) {
  std::mt19937 random(8);
  const std::int32_t spans[] = {1, 7, 600, 1 << 20, 2147483647};
  for (int trial = 0; trial < 40; ++trial) {
    const std::int32_t span = spans[trial % 5];
    SCOPED_TRACE(std::to_string(trial) + ", span " + std::to_string(span));
    std::uniform_int_distribution<std::int32_t> centre(trial % 2 == 0 ? -span : 0, span);
    std::vector<group> groups(static_cast<std::size_t>(trial * 53));
    for (group& g : groups) {
      g.centrerow = centre(random);
      g.centrecol = trial % 3 == 0 ? g.centrerow : centre(random) / 2;
    }
    const setbands::grouporder order = setbands::ordergroups(groups);
    for (const bool byrow : {true, false}) {
      std::vector<std::size_t> expected(groups.size());
      std::iota(expected.begin(), expected.end(), std::size_t{0});
      std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return byrow ? groups[a].centrerow < groups[b].centrerow
                     : groups[a].centrecol < groups[b].centrecol;
      });
      EXPECT_EQ(byrow ? order.byrow : order.bycolumn, expected);
    }
  }
}

// A block looks at the groups its window reaches, plus the safety pixel, in list order; a window
// whose position or reach is not finite looks at every group.
TEST(setbands, groupsablockreaches) {
  std::vector<group> groups;
  for (int row = 200; row >= 0; row -= 5) {
    group g;
    g.centrerow = row;
    g.centrecol = 1000 - row;
    groups.push_back(g);
  }
  const setbands::grouporder order = setbands::ordergroups(groups);
  auto rows = [&](const settrim::window& w) {
    std::vector<std::int32_t> found;
    for (std::size_t k : setbands::reachedgroups(groups, order, w)) {
      found.push_back(groups[k].centrerow);
    }
    return found;
  };
  // Row 10, reach 15 and the safety pixel: rows -6 to 26.
  EXPECT_EQ(rows({true, 10, 15}), (std::vector<std::int32_t>{25, 20, 15, 10, 5, 0}));
  // Column 820, reach 9: columns 810 to 830, rows 190 to 170.
  EXPECT_EQ(rows({false, 820, 9}), (std::vector<std::int32_t>{190, 185, 180, 175, 170}));
  EXPECT_EQ(rows({false, 1500, 9}), std::vector<std::int32_t>{});
  EXPECT_EQ(rows({true, 10, HUGE_VAL}).size(), groups.size());
  EXPECT_EQ(rows({true, -HUGE_VAL, 15}).size(), groups.size());
  EXPECT_EQ(rows({true, 10, std::nan("")}).size(), groups.size());
}

// The groups each block takes by its binary searches are those that a look at every group takes,
// in their list order: many centres shared, some beyond the grid on either side.
TEST(setbands, blockgroupsasalookateverygroup) {
  const segmentfamilies f = families(23, 17);
  const std::vector<settrim::window> windows = settrim::windows(f);
  std::mt19937 random(21);
  std::uniform_int_distribution<int> centre(-40, 540);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<group> groups(static_cast<std::size_t>(trial * 37));
    for (group& g : groups) {
      g.centrerow = centre(random) / 3 * 3;
      g.centrecol = centre(random);
    }
    const setbands::grouporder order = setbands::ordergroups(groups);
    for (std::size_t block = 0; block < windows.size(); ++block) {
      SCOPED_TRACE(std::to_string(trial) + ": block " + std::to_string(block));
      const settrim::window& w = windows[block];
      const double low = w.position - w.reach - setbands::safetypixels;
      const double high = w.position + w.reach + setbands::safetypixels;
      std::vector<std::size_t> expected;
      for (std::size_t k = 0; k < groups.size(); ++k) {
        const double c = w.byrow ? groups[k].centrerow : groups[k].centrecol;
        if (c >= low && c <= high) expected.push_back(k);
      }
      ASSERT_EQ(setbands::reachedgroups(groups, order, w), expected);
    }
  }
}

// What `write` puts into a textout, read back.
template <typename Write>
std::string written(Write write) {
  harness::scratch s;
  textout out = textout::create(s.path("out").c_str());
  write(out);
  EXPECT_TRUE(out.finish());
  return s.read("out").value_or("");
}

// The stream built here is the builder's whole stream trimmed, byte for byte, on many random
// inputs: centres level with the lines, beyond the grid and shared; lines at uneven gaps and
// positions of many decimals, some on whole pixels.
TEST(setbands, writetrimmedisthetrimmedwholestream) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> count(2, 9);
  std::uniform_real_distribution<float> gap(2.5f, 14.0f);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    segmentfamilies f;
    float row = std::uniform_real_distribution<float>(-5, 10)(random);
    float column = std::uniform_real_distribution<float>(-5, 10)(random);
    const bool whole = trial % 3 == 0;  // positions on whole pixels: centres level with lines
    for (int i = count(random); i > 0; --i) {
      f.horizontal.push_back({whole ? std::round(row) : row, 0, whole ? std::round(row) : row, 90});
      row += gap(random);
    }
    for (int j = count(random); j > 0; --j) {
      f.vertical.push_back(
          {0, whole ? std::round(column) : column, 90, whole ? std::round(column) : column});
      column += gap(random);
    }
    std::uniform_int_distribution<int> rows(-20, static_cast<int>(row) + 20);
    std::uniform_int_distribution<int> columns(-20, static_cast<int>(column) + 20);
    std::vector<group> groups(std::uniform_int_distribution<std::size_t>(0, 250)(random));
    for (group& g : groups) {
      g.centrerow = rows(random);
      g.centrecol = trial % 4 == 1 ? g.centrerow : columns(random);
    }
    std::vector<segment> segments = f.horizontal;
    segments.insert(segments.end(), f.vertical.begin(), f.vertical.end());
    if (!setbands::buildable(segments, f)) continue;  // two positions that round alike
    const std::vector<settrim::window> windows = settrim::windows(f);
    const std::string stream =
        written([&](textout& out) { sidelabel::writeblocks(out, groups, f); });
    const std::string expected = written([&](textout& out) {
      std::FILE* in = fmemopen(const_cast<char*>(stream.data()), stream.size(), "r");
      ASSERT_NE(in, nullptr);
      EXPECT_TRUE(settrim::trim(in, windows, out));
      std::fclose(in);
    });
    const std::string built =
        written([&](textout& out) { setbands::writetrimmed(out, groups, f, windows); });
    ASSERT_EQ(built, expected);
  }
}

TEST(setbands, passesonthebuildersmessagesonly) {
  EXPECT_EQ(setbands::messages("sidelabel: cannot read g.txt\nnoise\nsidelabel:x\n"
                               " sidelabel: indented\nsidelabel: last, unended",
                               "sidelabel"),
            "sidelabel: cannot read g.txt\nsidelabel: last, unended\n");
  EXPECT_EQ(setbands::messages("", "sidelabel"), "");
}

}  // namespace
