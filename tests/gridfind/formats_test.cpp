// gridfind on one spotgen scan in every form a scan may come in: plain and binary PGM, with
// comments, grey PPM, PNG and TIFF of 8 and 16 bits, standard input, and dark spots with
// --invert. Each gives the grid.txt of the plain scan, byte for byte. A threshold given is the
// one used; grid.json is valid JSON holding the grid of grid.txt; every image gridfind leaves
// is one that netpbm reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

constexpr int scanside = 256;
// 16-bit scans hold each 8-bit value times 256: not a multiple of 257, so that netpbm keeps 16
// bits in a PNG, and a power of two, so that gridfit's weighted centres come out bit for bit.
constexpr int deepfactor = 256;
constexpr int deepmaxgrey = 65535;

// Runs TOOL (found on the PATH) in `dir` with standard input and output on the files named,
// relative to `dir`: an empty name is /dev/null. Returns its exit status, 127 when it cannot
// be run.
int tool(const std::vector<std::string>& words, const std::string& dir, const std::string& in = "",
         const std::string& out = "") {
  std::vector<std::string> copy(words);
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto redirect = [](const std::string& path, int flags, int fd) {
      const int f = ::open(path.c_str(), flags, 0644);
      if (f < 0 || ::dup2(f, fd) < 0) ::_exit(127);
      ::close(f);
    };
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    redirect(in.empty() ? "/dev/null" : in, O_RDONLY, 0);
    redirect(out.empty() ? "/dev/null" : out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect("/dev/null", O_WRONLY, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool present(const std::string& name) {
  return tool({"sh", "-c", "command -v \"$1\"", "sh", name}, "/") == 0;
}

// What gridfind needs beyond the toolkit for these tests, and why a test is skipped.
std::string missing() {
  if (!present("svm-train")) return "svm-train (Debian package libsvm-tools) is missing";
  for (const char* t : {"pamtopnm", "pamfile", "pnmtopng", "pngtopnm", "pnmtotiff", "pamdepth",
                        "pnminvert", "ppmtoppm"}) {
    if (!present(t)) return std::string(t) + " (Debian package netpbm) is missing";
  }
  return "";
}

// The 8-bit plain scan, its 16-bit copy written by hand, and the grid.txt and grid.json of the
// plain scan, made once for all tests.
class gridformats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!missing().empty()) return;
    dir_ = new harness::scratch;
    ASSERT_EQ(harness::run("spotgen",
                           {"--width", std::to_string(scanside), "--height",
                            std::to_string(scanside), "scan.pgm", "truth.txt"},
                           dir_->dir())
                  .status,
              0);
    std::istringstream plain(dir_->read("scan.pgm").value_or(""));
    std::string magic;
    int columns = 0, rows = 0, maxgrey = 0;
    plain >> magic >> columns >> rows >> maxgrey;
    ASSERT_EQ(magic, "P2");
    std::string deep = "P2\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n" +
                       std::to_string(deepmaxgrey) + "\n";
    for (int value; plain >> value;) deep += std::to_string(value * deepfactor) + "\n";
    dir_->write("deep.pgm", deep);
    const harness::outcome o = harness::run("gridfind", {"scan.pgm", "out"}, dir_->dir());
    ASSERT_EQ(o.status, 0) << o.err;
    grid_ = dir_->read("out/grid.txt").value_or("");
    report_ = dir_->read("out/grid.json").value_or("");
    ASSERT_NE(grid_, "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    const std::string why = missing();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_NE(dir_, nullptr);
  }

  static harness::scratch* dir_;
  static std::string grid_, report_;
};
harness::scratch* gridformats::dir_ = nullptr;
std::string gridformats::grid_, gridformats::report_;

// A report without its line of the inputs, which names each form's own file, and its line of
// the flags' counts: a 16-bit copy of an 8-bit scan holds no pixel at its maximum, so its spots
// are not saturated.
std::string withoutinputs(std::string report) {
  for (const char* line : {"\n  \"inputs\": ", "\n  \"flags\": "}) {
    const std::size_t start = report.find(line);
    if (start == std::string::npos) continue;
    report = report.substr(0, start) + report.substr(report.find('\n', start + 1));
  }
  return report;
}

// How a form of the scan is made from scan.pgm or deep.pgm: netpbm filters one after the
// other, each reading the previous file; "comment" inserts a comment line after the magic.
struct form {
  const char* name;
  const char* from;
  std::vector<std::vector<std::string>> filters;
  const char* pamfile;  // what pamfile says of the last PNM made ("" for PNG and TIFF)
  std::vector<std::string> options;
  bool standardinput = false;
};

// Makes `f` in `s` from the scans of `base`; returns the name of the file made.
std::string make(const form& f, const harness::scratch& s, const harness::scratch& base) {
  std::string current = "made0";
  s.write(current, base.read(f.from).value_or(""));
  int step = 0;
  for (const std::vector<std::string>& filter : f.filters) {
    const std::string next = "made" + std::to_string(++step);
    if (filter.size() == 1 && filter[0] == "comment") {
      const std::string bytes = s.read(current).value_or("");
      EXPECT_EQ(bytes.substr(2, 1), "\n") << "the magic ends its line";
      s.write(next, bytes.substr(0, 3) + "# made by hand\n" + bytes.substr(3));
    } else {
      EXPECT_EQ(tool(filter, s.dir(), current, next), 0) << filter[0];
    }
    current = next;
  }
  return current;
}

TEST_F(gridformats, everyformofthescangivesthesamegrid) {
  using words = std::vector<std::string>;
  const words raw = {"pamtopnm"}, png = {"pnmtopng"}, tiff = {"pnmtotiff"}, invert = {"pnminvert"},
              comment = {"comment"};
  const form forms[] = {
      {"binary PGM", "scan.pgm", {raw}, "PGM raw, 256 by 256  maxval 255\n", {}},
      {"binary PGM with a comment",
       "scan.pgm",
       {raw, comment},
       "PGM raw, 256 by 256  maxval 255\n",
       {}},
      {"plain PGM with a comment",
       "scan.pgm",
       {comment},
       "PGM plain, 256 by 256  maxval 255\n",
       {}},
      {"grey PPM", "scan.pgm", {{"ppmtoppm"}}, "PPM raw, 256 by 256  maxval 255\n", {}},
      {"PNG", "scan.pgm", {png}, "", {}},
      {"TIFF", "scan.pgm", {tiff}, "", {}},
      {"16-bit plain PGM", "deep.pgm", {}, "PGM plain, 256 by 256  maxval 65535\n", {}},
      {"16-bit binary PGM scaled by netpbm",
       "scan.pgm",
       {{"pamdepth", "65535"}},
       "PGM raw, 256 by 256  maxval 65535\n",
       {}},
      {"16-bit PNG", "deep.pgm", {png}, "", {}},
      {"16-bit TIFF", "deep.pgm", {tiff}, "", {}},
      {"PNG on standard input", "scan.pgm", {png}, "", {"-"}, true},
      {"plain PGM on standard input",
       "scan.pgm",
       {},
       "PGM plain, 256 by 256  maxval 255\n",
       {"-"},
       true},
      {"dark spots", "scan.pgm", {invert}, "PGM raw, 256 by 256  maxval 255\n", {"--invert"}},
      {"dark spots, 16-bit PNG", "deep.pgm", {invert, png}, "", {"--invert"}},
  };
  for (const form& f : forms) {
    SCOPED_TRACE(f.name);
    harness::scratch s;
    const std::string made = make(f, s, *dir_);
    if (*f.pamfile != 0) {
      EXPECT_EQ(tool({"pamfile"}, s.dir(), made, "pamfile.txt"), 0);
      EXPECT_EQ(s.read("pamfile.txt"), std::string("stdin:\t") + f.pamfile);
    }
    std::vector<std::string> args = f.options;
    if (!f.standardinput) args.push_back(made);
    args.push_back("out");
    const harness::outcome o =
        harness::run("gridfind", args, s.dir(), f.standardinput ? s.read(made).value() : "");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(s.read("out/grid.txt"), grid_);
    EXPECT_EQ(withoutinputs(s.read("out/grid.json").value_or("")), withoutinputs(report_));
  }
  // The 16-bit PNG keeps its 16 bits: netpbm would store a scan of 8-bit values in 8 bits.
  harness::scratch s;
  const std::string made = make({"", "deep.pgm", {png, {"pngtopnm"}}, "", {}}, s, *dir_);
  EXPECT_EQ(tool({"pamfile"}, s.dir(), made, "pamfile.txt"), 0);
  EXPECT_EQ(s.read("pamfile.txt"), "stdin:\tPGM raw, 256 by 256  maxval 65535\n");
}

// A threshold given is the one spotmask uses, in the scan's own grey values, on the inverted
// values with --invert; a threshold that is no whole number of at least 0 is refused.
TEST_F(gridformats, threshold) {
  struct run {
    const char* name;
    std::vector<std::string> args;
    const char* log;  // spotmask.log's last line
  };
  const run runs[] = {
      {"8 bits", {"--threshold", "100", "scan.pgm"}, "spotmask: threshold 100\n"},
      {"16 bits", {"--threshold", "25600", "deep.pgm"}, "spotmask: threshold 25600\n"},
      {"dark spots", {"--invert", "--threshold", "100", "dark.pgm"}, "spotmask: threshold 100\n"},
  };
  ASSERT_EQ(tool({"pnminvert"}, dir_->dir(), "scan.pgm", "dark.pgm"), 0);
  std::string first;
  for (const run& r : runs) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = r.args;
    args.push_back(std::string("out-") + r.name);
    const harness::outcome o = harness::run("gridfind", args, dir_->dir());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string log = dir_->read(args.back() + "/spotmask.log").value_or("");
    EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), r.log);
    const std::string grid = dir_->read(args.back() + "/grid.txt").value_or("");
    if (first.empty()) first = grid;
    EXPECT_EQ(grid, first);
  }

  const std::string refused = "gridfind: a threshold is a whole number of at least 0: ";
  const std::vector<harness::golden> cases = {
      harness::row("negative")
          .args({"--threshold", "-1", "scan.pgm", "out"})
          .status(2)
          .err(refused + "-1\n"),
      harness::row("a fraction")
          .args({"--threshold", "1.5", "scan.pgm", "out"})
          .status(2)
          .err(refused + "1.5\n"),
      harness::row("empty")
          .args({"--threshold", "", "scan.pgm", "out"})
          .status(2)
          .err(refused + "\n"),
      harness::row("no value")
          .args({"--threshold"})
          .status(2)
          .err("gridfind: option '--threshold' needs a value\n"
               "Try 'gridfind --help' for more information.\n"),
  };
  for (const harness::golden& c : cases) harness::expectgolden("gridfind", c);
}

// grid.json is JSON that Python and jq read, with the image size, periods, rotation, origin, the
// spot table beside it, where the lines come from, and every line of grid.txt with its equation,
// position and quality.
TEST_F(gridformats, reportholdsthegrid) {
  EXPECT_EQ(tool({"python3", "-m", "json.tool"}, dir_->dir(), "out/grid.json", ""), 0);
  // The program text is fixed; the files arrive as arguments.
  const std::string check = R"(
import json, os, sys
report = json.load(open(sys.argv[1]))
assert report["image"] == {"rows": int(sys.argv[3]), "columns": int(sys.argv[3])}, report["image"]
for name in ("row", "column"):
    assert abs(report["periods"][name] - 16) < 0.01, report["periods"]
    assert isinstance(report["origin"][name], float)
assert abs(report["rotation"]) < 0.1
assert os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]), report["spottable"]))
grid = [line.split() for line in open(sys.argv[2])]
assert len(report["lines"]) == len(grid)
lattice = report["linesfrom"]["source"] == "lattice"
assert lattice or report["linesfrom"]["source"] == "rows", report["linesfrom"]
assert report["linesfrom"]["scatter"] >= 0
for line, text in zip(report["lines"], grid):
    assert [line["family"]] + ["%f" % line[k] for k in ("x", "y", "r", "position")] == text
    assert line["spots"] > 0 and line["residual"] >= 0
    assert line["fitted"] == 0 if lattice else line["fitted"] > 0, line
)";
  EXPECT_EQ(
      tool({"python3", "-c", check, "out/grid.json", "out/grid.txt", std::to_string(scanside)},
           dir_->dir()),
      0);
  if (present("jq")) {
    EXPECT_EQ(tool({"jq", "-e", ".lines | length > 0"}, dir_->dir(), "out/grid.json"), 0);
  }
}

// Every image gridfind writes, its intermediate files kept, reads in netpbm: the PNM ones with
// pamfile, the PNG ones through pngtopnm.
TEST_F(gridformats, everyimagereadsinnetpbm) {
  harness::scratch s;
  s.write("scan.pgm", dir_->read("scan.pgm").value_or(""));
  const harness::outcome o = harness::run("gridfind", {"--keep", "scan.pgm", "out"}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  int images = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.dir())) {
    const std::string extension = entry.path().extension().string();
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    if (extension == ".pgm" || extension == ".ppm") {
      ++images;
      EXPECT_EQ(tool({"pamfile"}, s.dir(), path), 0);
    } else if (extension == ".png") {
      ++images;
      EXPECT_EQ(tool({"pngtopnm"}, s.dir(), path, "decoded.pnm"), 0);
      EXPECT_EQ(tool({"pamfile"}, s.dir(), "decoded.pnm"), 0);
    }
  }
  EXPECT_GE(images, 4);  // the scan, the masked scan, the picture and more
  // spotbox's box images, which nothing in the chain reads, are written only when kept.
  for (const char* boxes : {"out/work/boxes-all.pgm", "out/work/boxes.pgm"}) {
    EXPECT_TRUE(std::filesystem::exists(s.path(boxes))) << boxes;
  }
}

}  // namespace
