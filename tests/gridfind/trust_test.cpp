// What gridfind owes the user whatever it is given: a run ends with status 0 and a complete grid,
// or with a non-zero status and a message; it leaves an earlier complete run whole when it fails
// and never an incomplete or mixed set of results, never loses a file of the user's in OUTDIR,
// never writes through a symbolic link, never changes anything outside OUTDIR, never takes a name
// it is given for code, and one run at a time writes into a folder. Each probe runs in a scratch
// folder and compares every file there and in a second folder outside it before and after the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "onpath.h"
#include "resultsets.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file's bytes as a short text, so that a failure shows which files differ, not their bytes.
std::string describe(const std::string& content) {
  return "file of " + std::to_string(content.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>{}(content));
}

// Every entry under a folder, by its path below it: a folder, a file with its bytes described,
// or a link with its target. Links are not followed.
using tree = std::map<std::string, std::string>;

tree snapshot(const fs::path& root) {
  tree entries;
  if (!fs::exists(fs::symlink_status(root))) return entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = describe(bytes(e.path()));
    }
  }
  return entries;
}

// The entries that are not the same in `expected` and `found`, one a line.
std::string differences(const tree& expected, const tree& found) {
  std::string lines;
  for (const auto& [name, what] : expected) {
    const auto other = found.find(name);
    if (other == found.end()) {
      lines += name + ": gone\n";
    } else if (other->second != what) {
      lines += name + ": " + what + ", now " + other->second + "\n";
    }
  }
  for (const auto& [name, what] : found) {
    if (expected.count(name) == 0) lines += name + ": new, " + what + "\n";
  }
  return lines;
}

std::string topname(const std::string& name) {
  return name.substr(0, name.find('/'));
}

// gridfind started in `dir` as the leader of a process group of its own, so that a signal can
// reach it and every program it runs, its streams into files of `streams`, with `firstonpath`
// searched first for the programs it calls by name when given, and `environment` set.
pid_t start(const std::vector<std::string>& args, const std::string& dir,
            const harness::scratch& streams, const std::string& firstonpath = "",
            const std::map<std::string, std::string>& environment = {}) {
  std::string exe = harness::program("gridfind");
  std::vector<std::string> words(args);
  std::vector<char*> argv{exe.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const char* searched = std::getenv("PATH");
  const std::string path =
      firstonpath.empty() ? "" : firstonpath + ":" + (searched ? searched : "");
  const std::string out = streams.path("out"), err = streams.path("err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::alarm(60);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  // Here too, so that the group exists before the first signal is sent to it.
  ::setpgid(pid, pid);
  return pid;
}

// Waits for gridfind and then for the programs it started to be gone; its status, or 128 + the
// signal that ended it.
int finish(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  for (int waited = 0; ::kill(-pid, 0) == 0 && waited < 500; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(::kill(-pid, 0), 0) << "a program gridfind started outlived it";
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string lastline(std::string err) {
  if (!err.empty() && err.back() == '\n') err.pop_back();
  const std::size_t newline = err.rfind('\n');
  return newline == std::string::npos ? err : err.substr(newline + 1);
}

bool workfolderleft(const fs::path& out) {
  if (!fs::is_directory(out)) return false;
  for (const fs::directory_entry& e : fs::directory_iterator(out)) {
    if (e.path().filename().string().rfind(".gridfind.", 0) == 0) return true;
  }
  return false;
}

constexpr const char* manifest = ".gridfind-files";

// What OUTDIR holds before a probe.
enum class before {
  nothing,     // OUTDIR does not exist
  userfiles,   // the user's own files and folders
  earlierrun,  // those and a complete earlier run
};

// What OUTDIR must hold after it, besides the user's files, which are always kept.
enum class after {
  untouched,  // exactly what it held before: a failed run leaves an earlier one whole
  pictured,   // that, and beside it the picture of what the failed run found, failed.png, its
              // name added to gridfind's list of names
  complete,   // the user's files and a complete run: every result a link into its result set
};

// Whether a name in OUTDIR is one of gridfind's: a result named in a run's list, or a result
// set and the link to the current one.
bool gridfinds(const std::set<std::string>& results, const std::string& name) {
  const std::string top = topname(name);
  return results.count(top) != 0 || top.rfind(".gridfind-results", 0) == 0;
}

struct probe {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // OUTDIR, as given in `args`
  before holds;
  int status;
  std::string ending;  // what the error stream ends with; empty: any line of gridfind's
  after left;
  std::map<std::string, std::string> links = {};  // OUTDIR name to a file outside the scratch
  const char* tail = nullptr;  // a tail of the test's, first on the PATH, when given
  bool locked = false;         // another run holds OUTDIR
};

// The user's files in OUTDIR, among them a sets folder holding a name setcut writes, and the
// list a link at the manifest's name points to: were gridfind to read it, it would remove them.
const std::map<std::string, std::string> userfiles = {
    {"notes.txt", "the user's notes\n"},
    {"sets/list-1.svm", "the user's own training set\n"},
    {"sets/old/kept.txt", "kept\n"},
    {"work/mine.txt", "a folder of the user's named work\n"},
};
const std::string outsidelist = "notes.txt\nsets\nwork\n";

void makefiles(const fs::path& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << content;
  }
}

// The scans of the probes, and a complete run on the grid scan.
struct fixture {
  harness::scratch dir;
  std::set<std::string> results;  // the names a complete run leaves in OUTDIR
  std::string grid;               // its grid.txt

  fixture() {
    const std::vector<std::string> size = {"--width", "200", "--height", "160"};
    const std::map<std::string, std::vector<std::string>> scans = {
        {"scan.pgm", {"--rowperiod", "16", "--colperiod", "18", "--radius", "4"}},
        {"flat.pgm", {"--peak", "0", "--noise", "0"}},
        {"noise.pgm", {"--peak", "0", "--noise", "20"}},
        {"one.pgm",
         {"--rowperiod", "200", "--colperiod", "200", "--rowoffset", "80", "--coloffset", "100",
          "--radius", "5"}},
    };
    for (const auto& [name, options] : scans) {
      std::vector<std::string> args(size);
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {name, name + ".truth"});
      EXPECT_EQ(harness::run("spotgen", args, dir.dir()).status, 0) << name;
      fs::remove(dir.path(name + ".truth"));
    }
    const std::string scan = dir.read("scan.pgm").value_or("");
    dir.write("cut.pgm", scan.substr(0, scan.size() / 2));
    std::string white = "P2 40 30 255\n";
    for (int i = 0; i < 40 * 30; ++i) white += "255\n";
    dir.write("white.pgm", white);
    dir.write("-my scan's.pgm", scan);

    harness::scratch run;
    fs::copy(dir.path("scan.pgm"), run.path("scan.pgm"));
    const harness::outcome o = harness::run("gridfind", {"scan.pgm", "out"}, run.dir());
    EXPECT_EQ(o.status, 0) << o.err;
    std::istringstream names(run.read(std::string("out/") + manifest).value_or(""));
    for (std::string name; std::getline(names, name);) results.insert(name);
    results.insert(manifest);
    grid = run.read("out/grid.txt").value_or("");
    fs::copy(run.path("out"), dir.path("earlier"),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
};

TEST(gridfindtrust, probes) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  const fixture f;
  ASSERT_EQ(f.results.count("grid.txt"), 1u);
  const std::string hint =
      "gridfind: a period hint is a number of at least 1, or two separated by a comma: ";
  const std::string nogrid = "gridfind: no credible grid in ";
  const std::string injected = "x'; system('touch PWNED'); print '";
  const probe probes[] = {
      {"a folder name that would be gnuplot code",
       {"scan.pgm", injected},
       injected,
       before::nothing,
       0,
       "",
       after::complete},
      // gnuplot reads a file name beginning with "<" or "|" as a command, and one beginning
      // with "$" as a datablock.
      {"a folder name that gnuplot would run",
       {"scan.pgm", "<touch PWNED; :"},
       "<touch PWNED; :",
       before::nothing,
       0,
       "",
       after::complete},
      {"a folder name that gnuplot would pipe into",
       {"scan.pgm", "|touch PWNED; cat >PIPED; :"},
       "|touch PWNED; cat >PIPED; :",
       before::nothing,
       0,
       "",
       after::complete},
      {"a folder name that gnuplot would take for a datablock",
       {"scan.pgm", "$HOME"},
       "$HOME",
       before::nothing,
       0,
       "",
       after::complete},
      {"names with a quote, spaces and a leading -",
       {"--", "-my scan's.pgm", "-it's out"},
       "-it's out",
       before::nothing,
       0,
       "",
       after::complete},
      {"the user's files beside an earlier run",
       {"scan.pgm", "out"},
       "out",
       before::earlierrun,
       0,
       "",
       after::complete},
      {"symbolic links at result names and at the manifest's, to files outside",
       {"scan.pgm", "out"},
       "out",
       before::userfiles,
       0,
       "",
       after::complete,
       {{"grid.txt", "grid-target"},
        {"spots.tsv", "spots-target"},
        {"grid.png", "picture-target"},
        {manifest, "list-target"}}},
      {"a failing run after a complete one",
       {"flat.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       nogrid + "flat.pgm (gridfit: no spots: the mask keeps every pixel)\n",
       after::pictured},
      {"another run writing into the folder",
       {"scan.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       "gridfind: another gridfind is writing into out\n",
       after::untouched,
       {},
       nullptr,
       true},
      {"a program on the PATH that fails every time",
       {"scan.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       "gridfind: stopped at sizedata\n",
       after::untouched,
       {},
       "#!/bin/sh\nexit 1\n"},
      // As the system ends a program that runs out of memory: what it said before tells only
      // how far it came, and the reason is the signal.
      {"a program on the PATH ended by a signal",
       {"scan.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       "gridfind: sizedata was ended by SIGKILL\n  tail: reading\n"
       "gridfind: stopped at sizedata (tail was ended by SIGKILL)\n",
       after::untouched,
       {},
       "#!/bin/sh\necho 'tail: reading' >&2\nkill -KILL $$\n"},
      {"a hint whose second line is no number",
       {"-p", "12\n,abc", "scan.pgm", "out"},
       "out",
       before::earlierrun,
       2,
       hint + "12\\n,abc\n",
       after::untouched},
      {"a hint of 3000 pixels",
       {"-p", "3000", "scan.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       nogrid + "scan.pgm (gridfit: the spot rows lie 16.00 px apart, not 3000.00 as hinted)\n",
       after::pictured},
      {"an all-white image",
       {"white.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       nogrid + "white.pgm (gridfit: no spots: the mask keeps every pixel)\n",
       after::pictured},
      {"one spot",
       {"one.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       nogrid + "one.pgm (gridfit: no grid: a single whole spot)\n",
       after::pictured},
      // How the run ends depends on how the background is set to 0; it must end in failure.
      {"noise only", {"noise.pgm", "out"}, "out", before::earlierrun, 1, "", after::pictured},
      {"a scan cut in half",
       {"cut.pgm", "out"},
       "out",
       before::earlierrun,
       1,
       "gridfind: stopped at spotmask (spotmask: cut.pgm: the image data ends after 15991 of "
       "32000 pixels)\n",
       after::untouched},
      {"OUTDIR is a file of the user's",
       {"scan.pgm", "notes.txt"},
       "notes.txt",
       before::nothing,
       1,
       "gridfind: cannot create notes.txt: File exists\n",
       after::untouched},
  };
  for (const probe& p : probes) {
    SCOPED_TRACE(p.name);
    harness::scratch s, outside, streams;
    for (const char* scan : {"scan.pgm", "flat.pgm", "noise.pgm", "one.pgm", "cut.pgm", "white.pgm",
                             "-my scan's.pgm"}) {
      fs::copy(f.dir.path(scan), s.path(scan));
    }
    makefiles(s.dir(), {{"notes.txt", "the user's notes beside OUTDIR\n"}});
    const fs::path out = fs::path(s.dir()) / p.out;
    if (p.holds != before::nothing) makefiles(out, userfiles);
    if (p.holds == before::earlierrun) {
      fs::copy(f.dir.path("earlier"), out,
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    makefiles(outside.dir(), {{"grid-target", "g\n"},
                              {"spots-target", "s\n"},
                              {"picture-target", "p\n"},
                              {"list-target", outsidelist}});
    for (const auto& [name, target] : p.links) fs::create_symlink(outside.path(target), out / name);
    if (p.tail != nullptr) {
      makefiles(streams.dir(), {{"bin/tail", p.tail}});
      fs::permissions(streams.path("bin/tail"), fs::perms::owner_all);
    }

    tree scratchbefore = snapshot(s.dir());
    const tree outsidebefore = snapshot(outside.dir());
    const tree outbefore = fs::is_directory(out) ? snapshot(out) : tree{};
    tree user;  // the user's entries in OUTDIR: those not named as gridfind's results
    for (const auto& [name, what] : outbefore) {
      if (!gridfinds(f.results, name)) user[name] = what;
    }
    int lock = -1;
    if (p.locked) {
      lock = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    const int status =
        finish(start(p.args, s.dir(), streams, p.tail != nullptr ? streams.path("bin") : ""));
    if (lock >= 0) ::close(lock);
    const std::string err = streams.read("err").value_or("");

    EXPECT_EQ(status, p.status) << err;
    EXPECT_EQ(streams.read("out"), "");
    if (p.status == 0) {
      EXPECT_EQ(lastline(err).rfind("gridfind: done in ", 0), 0u) << err;
    } else if (p.ending.empty()) {
      EXPECT_EQ(lastline(err).rfind("gridfind: ", 0), 0u) << err;
    } else {
      ASSERT_GE(err.size(), p.ending.size()) << err;
      EXPECT_EQ(err.substr(err.size() - p.ending.size()), p.ending) << err;
    }

    // Nothing changed, appeared or went missing outside OUTDIR.
    EXPECT_EQ(differences(outsidebefore, snapshot(outside.dir())), "");
    tree scratchafter = snapshot(s.dir());
    const std::string inout = out.lexically_relative(s.dir()).string();
    for (tree* t : {&scratchafter, &scratchbefore}) {
      for (auto e = t->begin(); e != t->end();) {
        e = topname(e->first) == inout && e->first != inout ? t->erase(e) : std::next(e);
      }
    }
    if (p.holds == before::nothing && p.status == 0) scratchafter.erase(inout);
    EXPECT_EQ(differences(scratchbefore, scratchafter), "");

    // In OUTDIR: the user's files, and at most one complete run.
    const tree outafter = fs::is_directory(out) ? snapshot(out) : tree{};
    EXPECT_FALSE(workfolderleft(out));
    switch (p.left) {
      case after::untouched:
        EXPECT_EQ(differences(outbefore, outafter), "");
        break;
      case after::pictured: {
        tree expected = outbefore;
        expected["failed.png"] = describe(bytes(out / "failed.png"));
        expected[".gridfind-files"] =
            describe(bytes(f.dir.path("earlier/.gridfind-files")) + "failed.png\n");
        EXPECT_EQ(differences(expected, outafter), "");
        EXPECT_EQ(bytes(out / "failed.png").rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        break;
      }
      case after::complete: {
        tree kept;
        std::set<std::string> names, sets;
        for (const auto& [name, what] : outafter) {
          if (!gridfinds(f.results, name)) {
            kept[name] = what;
          } else if (topname(name).rfind(".gridfind-results-", 0) == 0) {
            sets.insert(topname(name));
          } else {
            names.insert(name);
          }
        }
        EXPECT_EQ(differences(user, kept), "");
        EXPECT_EQ(sets.size(), 1u) << "one result set";
        std::set<std::string> expected = f.results;
        expected.insert(".gridfind-results");
        EXPECT_EQ(names, expected);
        for (const std::string& name : f.results) {
          if (name == manifest) continue;
          EXPECT_EQ(outafter.at(name), "link to .gridfind-results/" + name) << name;
          EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
        }
        EXPECT_EQ(describe(bytes(out / "grid.txt")), describe(f.grid));
        // The size plot is a picture of the data, whatever the folder's name.
        if (f.results.count("sizes.png") != 0) {
          EXPECT_EQ(bytes(out / "sizes.png").rfind("\x89PNG", 0), 0u) << "sizes.png";
          EXPECT_GT(bytes(out / "sizes.png").size(), 1000u) << "sizes.png";
        }
        break;
      }
    }
  }
}

// A scan of spotgen's usual grid, scan.pgm in `s`.
bool makescan(const harness::scratch& s, int columns, int rows) {
  return harness::run("spotgen",
                      {"--width", std::to_string(columns), "--height", std::to_string(rows),
                       "scan.pgm", "truth.txt"},
                      s.dir())
             .status == 0;
}

// --keep beside a folder of the user's named work: the intermediate files stay where the message
// says, and the user's folder is kept.
TEST(gridfindtrust, keptbesideauserswork) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_TRUE(makescan(s, 200, 160));
  makefiles(s.dir(), {{"out/work/mine.txt", "mine\n"}});
  const harness::outcome o = harness::run("gridfind", {"--keep", "scan.pgm", "out"}, s.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string said = "gridfind: kept the intermediate files in ";
  const std::size_t at = o.err.find(said);
  ASSERT_NE(at, std::string::npos) << o.err;
  const std::size_t end = o.err.find(": out/work is not gridfind's\n", at);
  ASSERT_NE(end, std::string::npos) << o.err;
  const std::string kept = o.err.substr(at + said.size(), end - at - said.size());
  EXPECT_TRUE(fs::is_regular_file(s.path(kept + "/lines.txt"))) << kept;
  EXPECT_EQ(differences({{"mine.txt", describe("mine\n")}}, snapshot(s.path("out/work"))), "");
}

// gridfind interrupted at several moments of a 2000 x 2000 run, into a new folder and into one
// holding a complete earlier run: it leaves no grid.txt or a complete one, no work folder and no
// program running; and a second run while the first writes is refused without disturbing it.
TEST(gridfindtrust, interrupted) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_TRUE(makescan(s, 2000, 2000));
  using clock = std::chrono::steady_clock;
  harness::scratch firststreams, secondstreams;
  const clock::time_point began = clock::now();
  const pid_t first = start({"scan.pgm", "out"}, s.dir(), firststreams);
  while (!workfolderleft(s.path("out")) && clock::now() - began < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(finish(start({"scan.pgm", "out"}, s.dir(), secondstreams)), 1);
  EXPECT_EQ(secondstreams.read("err"), "gridfind: another gridfind is writing into out\n");
  ASSERT_EQ(finish(first), 0) << firststreams.read("err").value_or("");
  const std::chrono::duration<double> whole = clock::now() - began;
  const std::string complete = s.read("out/grid.txt").value_or("");
  ASSERT_FALSE(complete.empty());

  struct moment {
    double seconds;
    bool earlierrun;
  };
  const double late = 0.9 * whole.count();
  const moment moments[] = {
      {0.2, false}, {1, false}, {2, false}, {0.05, true}, {0.5 * whole.count(), true},
      {late, true}};
  int stopped = 0;
  for (std::size_t i = 0; i < std::size(moments); ++i) {
    const moment& m = moments[i];
    SCOPED_TRACE("interrupted after " + std::to_string(m.seconds) + " s" +
                 (m.earlierrun ? " over a complete run" : ""));
    const std::string out = "out-" + std::to_string(i);
    if (m.earlierrun) {
      fs::copy(s.path("out"), s.path(out),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    harness::scratch streams;
    const pid_t run = start({"scan.pgm", out}, s.dir(), streams);
    std::this_thread::sleep_for(std::chrono::duration<double>(m.seconds));
    ::kill(-run, SIGINT);
    const int status = finish(run);
    // A run that was done before the signal came has ended normally.
    if (status != 0) {
      EXPECT_EQ(status, 130) << streams.read("err").value_or("");
      ++stopped;
    }
    const std::optional<std::string> grid = s.read(out + "/grid.txt");
    if (grid) {
      EXPECT_EQ(*grid, complete);
    }
    EXPECT_FALSE(workfolderleft(s.path(out)));
  }
  std::printf("a whole run took %.2f s; %d of %zu runs were stopped by the signal\n", whole.count(),
              stopped, std::size(moments));
}

// The first milliseconds of a run, where it makes its work folder and sets what cleans it up: a
// signal at any of them leaves no work folder.
TEST(gridfindtrust, interruptedatthestart) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_TRUE(makescan(s, 200, 160));
  constexpr int runs = 40;
  for (int i = 0; i < runs; ++i) {
    const std::string out = "out-" + std::to_string(i);
    harness::scratch streams;
    const pid_t run = start({"scan.pgm", out}, s.dir(), streams);
    std::this_thread::sleep_for(std::chrono::microseconds(750 * i));
    ::kill(-run, SIGINT);
    finish(run);
    EXPECT_FALSE(workfolderleft(s.path(out))) << "interrupted after " << 0.75 * i << " ms";
  }
}

using resultsets::resultsin;

// gridfind killed (SIGKILL, as a scheduler or kill -9 does) at moments the test chooses, over a
// complete run of another scan, and runs with its input replaced or its TMPDIR missing: OUTDIR
// holds the earlier set whole or the new one whole, never a mix; no program outlives gridfind;
// and the next run takes the folder at once (no stale lock), leaves one complete set and no
// work folder.
TEST(gridfindtrust, killsandreplacements) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch base;
  ASSERT_TRUE(resultsets::maketwosets(base));
  const auto earlier = resultsin(base, "earlier");
  const auto fresh = resultsin(base, "new");
  ASSERT_NE(earlier.at("grid.txt"), fresh.at("grid.txt"));

  struct fault {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string fakegnuplot;  // a gnuplot of the test's first on the PATH, when given
    int status;
    std::string ending;  // what the error stream ends with
  };
  const std::string killed = "";
  auto at = [](const char* moment) {
    return std::map<std::string, std::string>{{"SPOTGRID_KILL_AT", moment}};
  };
  const fault faults[] = {
      {"killed with the fit running", at("started:spotmask-gridfit"), "", 137, killed},
      {"killed with the picture being drawn", at("started:gridshow"), "", 137, killed},
      {"killed with the folds running", at("started:pitchfold-rows"), "", 137, killed},
      {"killed with the trainings running", at("started:gridtrain"), "", 137, killed},
      {"killed with the results moved into their set", at("moved"), "", 137, killed},
      {"killed with the list of names written", at("manifest"), "", 137, killed},
      {"killed with the names linked", at("linked"), "", 137, killed},
      {"killed right after the swap", at("swapped"), "", 137, killed},
      {"killed with the earlier set removed", at("cleared"), "", 137, killed},
      // A scanner or a sync tool renames a new file over the scan while the chain reads it.
      {"the scan replaced while gridfind reads it",
       {},
       "#!/bin/sh\ncp ../../other.pgm ../../next.pgm && mv ../../next.pgm ../../scan.pgm\n",
       1,
       "gridfind: scan.pgm changed while gridfind read it: run again\n"},
      {"TMPDIR missing", {{"TMPDIR", "/nonexistent/tmp"}}, "", 0, ""},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    harness::scratch s, streams;
    fs::copy(base.path("scan.pgm"), s.path("scan.pgm"));
    fs::copy(base.path("other.pgm"), s.path("other.pgm"));
    fs::copy(base.path("earlier"), s.path("out"),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string firstonpath;
    if (!f.fakegnuplot.empty()) {
      makefiles(streams.dir(), {{"bin/gnuplot", f.fakegnuplot}});
      fs::permissions(streams.path("bin/gnuplot"), fs::perms::owner_all);
      firstonpath = streams.path("bin");
    }
    const int status =
        finish(start({"scan.pgm", "out"}, s.dir(), streams, firstonpath, f.environment));
    const std::string err = streams.read("err").value_or("");
    EXPECT_EQ(status, f.status) << err;
    ASSERT_GE(err.size(), f.ending.size()) << err;
    EXPECT_EQ(err.substr(err.size() - f.ending.size()), f.ending) << err;
    const auto left = resultsin(s, "out");
    EXPECT_TRUE(left == earlier || left == fresh) << "a mix of two sets";
    if (f.status == 0) {
      EXPECT_TRUE(left == fresh);
    }

    // The next run, on the scan as it now is.
    fs::copy(base.path("scan.pgm"), s.path("scan.pgm"), fs::copy_options::overwrite_existing);
    harness::scratch again;
    EXPECT_EQ(finish(start({"scan.pgm", "out"}, s.dir(), again)), 0)
        << again.read("err").value_or("");
    EXPECT_TRUE(resultsin(s, "out") == fresh);
    int sets = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(s.path("out"))) {
      const std::string name = e.path().filename().string();
      sets += name.rfind(".gridfind-results-", 0) == 0;
      EXPECT_NE(name.rfind(".gridfind.", 0), 0u) << name << " left";
    }
    EXPECT_EQ(sets, 1);
  }
}

// A program of a pipe that fails is the one named, with its own reason, even when the program
// after it fails too for want of its input: a binary scan cut short stops spotmask, and gridfit,
// reading from it, is not blamed.
TEST(gridfindtrust, theprogramthatfailedisblamed) {
  harness::scratch s, streams;
  std::string scan = "P5\n200 160\n255\n" + std::string(200 * 100, '\x10');
  s.write("cut.pgm", scan);
  const int status = finish(start({"cut.pgm", "out"}, s.dir(), streams, ""));
  EXPECT_EQ(status, 1);
  const std::string err = streams.read("err").value_or("");
  EXPECT_NE(err.find("gridfind: spotmask failed with status 2\n"), std::string::npos) << err;
  EXPECT_NE(err.find("cut.pgm: the image data ends after 20000 of 32000 pixels\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("gridfit failed"), std::string::npos) << err;
  EXPECT_EQ(lastline(err),
            "gridfind: stopped at spotmask (spotmask: cut.pgm: the image data ends after 20000 of "
            "32000 pixels)");
}

// A work folder that --keep left is removed by a later run only while it is as gridfind left
// it: a file the user put into it, or a folder of the user's made in its place, stays.
TEST(gridfindtrust, akeptworkfoldertheuserchanged) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  ASSERT_TRUE(makescan(s, 200, 160));
  struct change {
    const char* name;
    std::function<void()> made;
    bool stays;
  };
  const change changes[] = {
      {"as gridfind left it", [] {}, false},
      {"a file of the user's put into it",
       [&s] {
         makefiles(s.path("out/work"), {{"mine.txt", "mine\n"}});
       },
       true},
      {"a folder of the user's made in its place",
       [&s] {
         fs::remove_all(s.path("out/work"));
         fs::create_directory(s.path("out/work"));
       },
       true},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    fs::remove_all(s.path("out"));
    ASSERT_EQ(harness::run("gridfind", {"-q", "--keep", "scan.pgm", "out"}, s.dir()).status, 0);
    ASSERT_TRUE(fs::is_directory(s.path("out/work")));
    c.made();
    const tree before = snapshot(s.path("out/work"));
    const harness::outcome o = harness::run("gridfind", {"-q", "scan.pgm", "out"}, s.dir());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::exists(s.path("out/work")), c.stays);
    if (c.stays) {
      EXPECT_EQ(differences(before, snapshot(s.path("out/work"))), "");
      EXPECT_EQ(o.err, "gridfind: out/work holds what gridfind did not put there: left as it is\n");
    }
  }
}

}  // namespace
