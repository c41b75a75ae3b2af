// setbands writes what sidelabel piped through settrim writes, byte for byte, whatever the
// bands; its cuts, the groups each band keeps, and its failures.

#include "setbands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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

// setbands' output with one and with four processes, against the pipe's.
void expectpipe(const harness::scratch& s) {
  const std::string expected = piped(s);
  for (const char* parallel : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + parallel);
    harness::outcome o =
        harness::run("setbands", {"-j", parallel, "groups.txt", "lines.txt"}, s.dir());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out == expected) << "bytes " << o.out.size() << " against " << expected.size();
  }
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
      {"many bands", 600, 600, 7, 7, 0.5, 0.1, {"7", "3.5", "7", "3.5", "600", "600"}},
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

// Inputs the bands serve, and those that go to one run on the whole: the result is the pipe's.
TEST(setbands, writeswhatthepipewritesforshapes) {
  const struct {
    const char* name;
    std::string groups;
    std::string lines;
  } cases[] = {
      {"a band of one segment", lattice(12, 5, 10), grid(9, 10, 10, 10)},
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
    for (const char* parallel : {"1", "4"}) {
      std::vector<std::string> args = {"-j", parallel};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const harness::outcome o = harness::run("setbands", args, s.dir());
      EXPECT_EQ(o.status, expected.status);
      EXPECT_EQ(o.err, expected.err);
      EXPECT_EQ(o.out, "");
    }
  }
}

TEST(setbands, commandline) {
  const char* const usage = "setbands: usage: setbands [-j N] GROUPLIST LINELIST\n";
  const std::vector<std::vector<std::string>> wrong = {{},
                                                       {"groups.txt"},
                                                       {"-j", "0", "g", "l"},
                                                       {"-j", "4097", "g", "l"},
                                                       {"-j", "2x", "g", "l"},
                                                       {"g", "l", "x"},
                                                       {"-j", "2", "g"}};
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

// The bands' files go into a private folder under TMPDIR, which is gone after the run, after a
// failure too.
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

// setbands with its temporary folder on disks too small for the run, one sidelabel at a time:
// every failure is one line that says the disk is full, from whoever met it first: setbands
// writing the band files, setbands finding no room for a sidelabel's messages, or sidelabel's
// own words when its output fills the disk (its messages' room is held ahead, so they are never
// lost); a run that finds room writes the pipe's bytes.
TEST(setbands, afulltemporarydisk) {
  harness::scratch s;
  const std::optional<std::vector<std::string>> shell = harness::mountnamespace(s);
  if (!shell) GTEST_SKIP() << "no mount namespace here, so no small disk to fill";
  s.write("groups.txt", lattice(40, 5, 10));
  s.write("lines.txt", grid(40, 40, 10, 10));
  const std::string expected = piped(s);
  const std::string script =
      "mkdir -p disk && mount -t tmpfs -o size=\"$1\"k none disk && TMPDIR=$PWD/disk \"$0\" -j 1 "
      "groups.txt lines.txt >out 2>err; echo $? >status";
  const std::string full = ": No space left on device\n";
  const struct {
    const char* start;
    const char* status;
  } kinds[] = {{"setbands: cannot write the band files in the temporary folder", "7\n"},
               {"setbands: no room for the messages of ", "7\n"},
               {"sidelabel: cannot write standard output", "5\n"}};
  std::vector<int> seen(std::size(kinds));
  int found = 0;
  for (int kb = 96; kb <= 376; kb += 8) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    std::vector<std::string> words(shell->begin() + 1, shell->end());
    words.insert(words.end(),
                 {"/bin/sh", "-c", script, harness::program("setbands"), std::to_string(kb)});
    ASSERT_EQ(harness::run(shell->front(), words, s.dir()).status, 0);
    const std::string err = s.read("err").value_or(""), status = s.read("status").value_or("");
    if (status == "0\n") {
      ++found;
      EXPECT_EQ(err, "");
      EXPECT_TRUE(s.read("out") == expected);
      continue;
    }
    ASSERT_GT(err.size(), full.size()) << status;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.substr(err.size() - full.size()), full) << err;
    std::size_t kind = 0;
    while (kind < std::size(kinds) && err.rfind(kinds[kind].start, 0) != 0) ++kind;
    ASSERT_LT(kind, std::size(kinds)) << err;
    EXPECT_EQ(status, kinds[kind].status) << err;
    ++seen[kind];
  }
  // The sizes reach through every kind of failure to enough room.
  for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
    EXPECT_GT(seen[kind], 0) << kinds[kind].start;
  }
  EXPECT_GT(found, 0);
}

// Stopped by a signal while its sidelabel runs work, setbands stops them, removes its private
// folder and ends by that signal.
TEST(setbands, stoppedleavesnotemporaryfiles) {
  harness::scratch s;
  // Work for most of a second: the signal comes while the bands run.
  s.write("groups.txt", lattice(250, 5, 10));
  s.write("lines.txt", grid(250, 250, 10, 10));
  ASSERT_EQ(::mkdir(s.path("tmp").c_str(), 0755), 0);
  const tmpdir inscratch(s.path("tmp"));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string command = harness::program("setbands"), one = "-j", parallel = "2";
    std::string groups = s.path("groups.txt"), lines = s.path("lines.txt");
    char* argv[] = {command.data(), one.data(),   parallel.data(),
                    groups.data(),  lines.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until the first band has its files: the bands are running.
    const auto started = std::chrono::steady_clock::now();
    auto running = [&] {
      for (const auto& folder : std::filesystem::directory_iterator(s.path("tmp"))) {
        if (std::filesystem::exists(folder.path() / "band-0.err")) return true;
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

TEST(setbands, bandsize) {
  const struct {
    std::size_t segments;
    unsigned parallel;
    std::size_t size;
  } cases[] = {
      {10, 1, 8},                 // never below eight
      {0, 4, 8},    {64, 1, 16},  // four bands for one process
      {65, 1, 16},                // never above sixteen
      {820, 4, 16}, {820, 15, 14}, {820, 200, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + " segments, " + std::to_string(c.parallel));
    EXPECT_EQ(setbands::bandsize(c.segments, c.parallel), c.size);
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

// Every segment in exactly one band, in order; each band's line list holds its neighbours and
// the other family's ends, and its groups are those its windows reach.
TEST(setbands, bandsandtheirinputs) {
  const segmentfamilies f = families(19, 3);
  const std::vector<setbands::band> all = setbands::bands(f, 8);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(all[2].horizontal);
  EXPECT_EQ(all[2].first, 16u);
  EXPECT_EQ(all[2].count, 3u);
  EXPECT_FALSE(all[3].horizontal);
  EXPECT_EQ(all[3].count, 3u);
  EXPECT_EQ(setbands::firstblock(f, all[3]), 19u);

  std::vector<group> groups;
  for (int row = 0; row <= 200; row += 5) {
    group g;
    g.centrerow = row;
    g.centrecol = 1000 - row;
    groups.push_back(g);
  }
  const std::vector<settrim::window> windows = settrim::windows(f);
  const setbands::grouporder order = setbands::ordergroups(groups);
  // Rows 10 to 80, reach 15 and the safety pixel: rows -6 to 96.
  setbands::bandinput first = setbands::bandinputs(f, groups, order, windows, all[0]);
  EXPECT_EQ(first.skipped, 0u);
  ASSERT_EQ(first.segments.size(), 11u);  // eight, the ninth, and two vertical
  EXPECT_EQ(first.segments[8].y0, 90.0f);
  EXPECT_EQ(first.segments[9].x0, 20.0f);
  EXPECT_EQ(first.segments[10].x0, 60.0f);
  ASSERT_EQ(first.groups.size(), 20u);
  EXPECT_EQ(first.groups.front().centrerow, 0);
  EXPECT_EQ(first.groups.back().centrerow, 95);
  // Rows 90 to 160: rows 74 to 176.
  setbands::bandinput middle = setbands::bandinputs(f, groups, order, windows, all[1]);
  EXPECT_EQ(middle.skipped, 1u);
  EXPECT_EQ(middle.segments.size(), 12u);
  ASSERT_EQ(middle.groups.size(), 21u);
  EXPECT_EQ(middle.groups.front().centrerow, 75);
  // The vertical band: the two horizontal ends first, columns 20 to 60, reach 30.
  setbands::bandinput vertical = setbands::bandinputs(f, groups, order, windows, all[3]);
  EXPECT_EQ(vertical.skipped, 2u);
  ASSERT_EQ(vertical.segments.size(), 5u);
  EXPECT_EQ(vertical.segments[1].y0, 190.0f);
  EXPECT_TRUE(vertical.groups.empty());  // columns 800 to 1000, far right of the band
}

// The groups each band takes by its binary searches are those that a look at every group takes,
// in their list order: many centres shared, some beyond the grid on either side, bands of one
// to sixteen segments.
TEST(setbands, bandgroupsasalookateverygroup) {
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
    for (std::size_t size : {1u, 3u, 8u, 16u}) {
      for (const setbands::band& b : setbands::bands(f, size)) {
        SCOPED_TRACE(std::to_string(trial) + ": " + std::to_string(b.first) + " of " +
                     (b.horizontal ? "h" : "v") + ", " + std::to_string(b.count));
        double low = 1e300, high = -1e300;
        const std::size_t block = setbands::firstblock(f, b);
        for (std::size_t i = block; i < block + b.count; ++i) {
          low = std::min(low, windows[i].position - windows[i].reach - setbands::safetypixels);
          high = std::max(high, windows[i].position + windows[i].reach + setbands::safetypixels);
        }
        std::vector<std::int32_t> expected, found;
        for (const group& g : groups) {
          const double c = b.horizontal ? g.centrerow : g.centrecol;
          if (c >= low && c <= high) expected.push_back(g.centrerow * 1000 + g.centrecol);
        }
        for (const group& g : setbands::bandinputs(f, groups, order, windows, b).groups) {
          found.push_back(g.centrerow * 1000 + g.centrecol);
        }
        ASSERT_EQ(found, expected);
      }
    }
  }
}

TEST(setbands, copiesthebandsownblocks) {
  const std::string stream =
      "+1 1:5 2:1\n----\n-1 1:5 2:10\n+1 1:5 2:30\n+1 1:5 2:90\n----\n+1 1:0 2:0\n----\n";
  const std::vector<settrim::window> windows = {{true, 20, 15}};
  std::string out;
  {
    harness::scratch s;
    textout text = textout::create(s.path("out").c_str());
    EXPECT_TRUE(setbands::copyownblocks(stream, 1, 1, windows.data(), text));
    EXPECT_TRUE(text.finish());
    out = *s.read("out");
  }
  EXPECT_EQ(out, "-1 1:5 2:10\n+1 1:5 2:30\n----\n");
  textout nowhere(-1);
  EXPECT_FALSE(setbands::copyownblocks(stream, 2, 2, windows.data(), nowhere));
  EXPECT_FALSE(setbands::copyownblocks("+1 1:5 2:1\n", 0, 1, windows.data(), nowhere));
}

}  // namespace

namespace {

// The builders end in any order; the streams are copied in band order, each as soon as every
// band before it has been.
TEST(setbands, collectsinbandorder) {
  setbands::inorder turns(4);
  EXPECT_EQ(turns.ended(2), std::vector<std::size_t>{});
  EXPECT_EQ(turns.ended(0), std::vector<std::size_t>{0});
  EXPECT_EQ(turns.ended(3), std::vector<std::size_t>{});
  EXPECT_EQ(turns.ended(1), (std::vector<std::size_t>{1, 2, 3}));
}

TEST(setbands, passesonthebuildersmessagesonly) {
  EXPECT_EQ(setbands::messages("sidelabel: cannot read g.txt\nnoise\nsidelabel:x\n"
                               " sidelabel: indented\nsidelabel: last, unended",
                               "sidelabel"),
            "sidelabel: cannot read g.txt\nsidelabel: last, unended\n");
  EXPECT_EQ(setbands::messages("", "sidelabel"), "");
}

}  // namespace
