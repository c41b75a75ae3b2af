// The real program on small files: arguments, statuses, messages, standard output and files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "images.h"
#include "run.h"

namespace {

const std::string reading = "S - Reading input\nD - Reading input\nS - Calculating periodicity\n";

// Discs of radius r on a 0 background, centred at rows rowoffset + k rowperiod and columns
// columnoffset + l columnperiod: a grid whose periods and offsets are known exactly.
pixels discgrid(std::int32_t rows, std::int32_t columns, std::int32_t rowperiod,
                std::int32_t columnperiod, std::int32_t rowoffset, std::int32_t columnoffset,
                std::int32_t r) {
  pixels p{rows, columns, {}};
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < columns; ++j) {
      const std::int32_t di = i % rowperiod - rowoffset, dj = j % columnperiod - columnoffset;
      p.values.push_back(di * di + dj * dj <= r * r ? 255 : 0);
    }
  }
  return p;
}

// The first `rows` rows and `columns` columns of `p`, written as the toolkit writes an image.
std::string topleft(const pixels& p, std::int32_t rows, std::int32_t columns) {
  std::vector<int> v;
  for (std::int32_t i = 0; i < rows; ++i)
    for (std::int32_t j = 0; j < columns; ++j)
      v.push_back(p.values[static_cast<std::size_t>(i * p.columns + j)]);
  return harness::writtenpgm(columns, rows, v);
}

// 80 x 96 pixels, row period 10 and column period 8, spots centred at row 3 and column 5.
const pixels grid = discgrid(80, 96, 10, 8, 3, 5, 2);
const std::string image = pgmtext(grid);
const std::string imageline = "Image is 80x96 with max graylevel 255\n";
const std::string answer = "10.000000\n3\n8.000000\n5\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

TEST(pitchfold, failures) {
  const std::string blank = pgmtext({20, 24, std::vector<std::int32_t>(480, 0)});
  const std::string blankline = "Image is 20x24 with max graylevel 255\n";
  std::string blanklog;
  for (int k = 0; k < 192; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "(%f 24.000000) -> 0.0000000000000000\n", 4 + k / 256.0);
    blanklog += line;
  }
  const std::string badhint = "pitchfold: period hint \"%\" is not a number of at least 1\n";
  auto hintmessage = [&badhint](const std::string& hint) {
    std::string m = badhint;
    return m.replace(m.find('%'), 1, hint);
  };
  const std::string nopeak = "pitchfold: no period along the rows: the coarse scan has no peak\n";
  const std::string usage = "pitchfold: usage: pitchfold IMAGE [PREFIX [HINT]]\n";
  auto notp2 = [](const std::string& path) {
    return "pitchfold: " + path + " is not a readable plain PGM (P2) image\n";
  };
  const std::vector<harness::golden> cases = {
      {"no argument", {}, {}, "", 1, "", usage, {}},
      {"four arguments", {"in.pgm", "p", "12", "x"}, {{"in.pgm", image}}, "", 1, "", usage, {}},
      {"missing file", {"none.pgm"}, {}, "", 2, "", notp2("none.pgm"), {}},
      {"P5", {"in.pgm", "p"}, {{"in.pgm", "P5 2 2 255 0 0 0 0"}}, "", 2, "", notp2("in.pgm"), {}},
      {"empty file", {"in.pgm"}, {{"in.pgm", ""}}, "", 2, "", notp2("in.pgm"), {}},
      {"binary file",
       {"in.pgm"},
       {{"in.pgm", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}},
       "",
       2,
       "",
       notp2("in.pgm"),
       {}},
      {"absurd header",
       {"in.pgm"},
       {{"in.pgm", "P2 2000000000 2000000000 255\n"}},
       "",
       3,
       "",
       "Image is 2000000000x2000000000 with max graylevel 255\n"
       "pitchfold: cannot hold an image of 2000000000x2000000000 pixels\n",
       {}},
      {"negative width",
       {"in.pgm"},
       {{"in.pgm", "P2 -3 2 255\n"}},
       "",
       2,
       "",
       "Image is 2x-3 with max graylevel 255\n"
       "pitchfold: in.pgm: an image of 2x-3 pixels has nothing to fold\n",
       {}},
      {"negative height and width",
       {"in.pgm"},
       {{"in.pgm", "P2 -1 -1 255\n"}},
       "",
       2,
       "",
       "Image is -1x-1 with max graylevel 255\n"
       "pitchfold: in.pgm: an image of -1x-1 pixels has nothing to fold\n",
       {}},
      {"hint below 1",
       {"in.pgm", "p", "0.5"},
       {{"in.pgm", image}},
       "",
       4,
       "",
       hintmessage("0.5"),
       {{"p-0.500000-96.000000.pgm", std::nullopt}}},
      {"hint too large to fold by",
       {"in.pgm", "p", "1e9"},
       {{"in.pgm", image}},
       "",
       3,
       "",
       imageline + reading +
           "pitchfold: not enough memory to fold the image into 1000000000 x 96 cells\n",
       {}},
      {"negative hint",
       {"in.pgm", "p", "-12"},
       {{"in.pgm", image}},
       "",
       4,
       "",
       hintmessage("-12"),
       {}},
      {"hint not a number",
       {"in.pgm", "p", "nan"},
       {{"in.pgm", image}},
       "",
       4,
       "",
       hintmessage("nan"),
       {}},
      {"infinite hint",
       {"in.pgm", "p", "1e39"},
       {{"in.pgm", image}},
       "",
       4,
       "",
       hintmessage("1e39"),
       {}},
      {"blank image", {"in.pgm"}, {{"in.pgm", blank}}, "", 4, "", blankline + reading + nopeak, {}},
      // Every fold of a constant image scores alike, and no period may be taken from that.
      {"constant image",
       {"in.pgm", "p"},
       {{"in.pgm", pgmtext({20, 24, std::vector<std::int32_t>(480, 100)})}},
       "",
       4,
       "",
       blankline + reading + nopeak,
       {{"p-4.000000-24.000000.pgm", std::nullopt}}},
      {"header only",
       {"in.pgm"},
       {{"in.pgm", "P2 24 20 255"}},
       "",
       2,
       "",
       blankline + "pitchfold: in.pgm: the image data ends after 0 of 480 pixels\n",
       {}},
      {"comment in the header",
       {"in.pgm"},
       {{"in.pgm", "P2\n# made by hand\n2 2 255 1 2 3 4\n"}},
       "",
       2,
       "",
       "Image is 0x0 with max graylevel 0\n"
       "pitchfold: in.pgm: an image of 0x0 pixels has nothing to fold\n",
       {}},
      {"blank image with a hint",
       {"in.pgm", "p", "4.25"},
       {{"in.pgm", blank}},
       "",
       4,
       "4.250000\n",
       blankline + reading + blanklog +
           "pitchfold: no offset along the rows: the folded image has no value above 0\n",
       {{"p-4.250000-24.000000.pgm", harness::writtenpgm(24, 4, std::vector<int>(96, 0))}}},
  };
  for (const harness::golden& c : cases) harness::expectgolden("pitchfold", c);
}

TEST(pitchfold, findsaknowngrid) {
  harness::scratch s;
  s.write("in.pgm", image);
  const harness::outcome o = harness::run("pitchfold", {"in.pgm"}, s.dir());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, answer);
  const std::vector<std::string> err = lines(o.err);
  ASSERT_EQ(err.size(), 4u + 256 + 256 + 1);
  EXPECT_EQ(o.err.substr(0, imageline.size() + reading.size()), imageline + reading);
  EXPECT_EQ(err.back(), "D - Calculating periodicity");
  // The fine scans around the coarse bests 10 and 8; each fold log line names both periods.
  EXPECT_EQ(err[4].substr(0, 24), "(9.500000 96.000000) -> ");
  EXPECT_EQ(err[259].substr(0, 25), "(10.496094 96.000000) -> ");
  EXPECT_EQ(err[260].substr(0, 24), "(80.000000 7.500000) -> ");
  EXPECT_EQ(err[515].substr(0, 24), "(80.000000 8.496094) -> ");
  for (std::size_t k = 4; k < 516; ++k) {
    const std::string& line = err[k];
    const std::size_t point = line.rfind('.');
    EXPECT_EQ(line.size() - point - 1, 16u) << line;
  }
  EXPECT_EQ(s.read("in.pgm-10.000000-96.000000.pgm"), std::nullopt);
}

TEST(pitchfold, writesbothfoldedimages) {
  // The grid repeats exactly, so each folded image scales back to the first period of it.
  harness::golden c =
      harness::row("prefix").args({"in.pgm", "fold"}).given("in.pgm", image).out(answer);
  c.files = {{"fold-10.000000-96.000000.pgm", topleft(grid, 10, 96)},
             {"fold-80.000000-8.000000.pgm", topleft(grid, 80, 8)}};
  harness::scratch s;
  s.write("in.pgm", image);
  const harness::outcome plain = harness::run("pitchfold", {"in.pgm"}, s.dir());
  c.err = plain.err;  // the same run writes the same error stream, files or not
  harness::expectgolden("pitchfold", c);

  // Files that cannot be created are skipped: in a missing folder, or under a name longer
  // than the system takes.
  for (const std::string& prefix : {std::string("nofolder/fold"), std::string(300, 'n')}) {
    c.args = {"in.pgm", prefix};
    c.files = {{prefix + "-10.000000-96.000000.pgm", std::nullopt}};
    harness::expectgolden("pitchfold", c);
  }
}

TEST(pitchfold, hints) {
  harness::scratch s;
  s.write("in.pgm", image);
  const harness::outcome none = harness::run("pitchfold", {"in.pgm", "p"}, s.dir());
  for (const char* hint : {"0", "word", "0x0", "-0"}) {
    const harness::outcome o = harness::run("pitchfold", {"in.pgm", "p", hint}, s.dir());
    EXPECT_EQ(o.status, 0) << hint;
    EXPECT_EQ(o.out, none.out) << hint;
    EXPECT_EQ(o.err, none.err) << hint;
  }
  // A hint serves both axes: here the row period, and a column search around 10 too.
  harness::scratch s12;
  s12.write("in.pgm", pgmtext(discgrid(96, 120, 12, 12, 6, 6, 3)));
  const harness::outcome o = harness::run("pitchfold", {"in.pgm", "p", "12"}, s12.dir());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "12.000000\n6\n12.000000\n6\n");
  const std::vector<std::string> err = lines(o.err);
  ASSERT_EQ(err.size(), 4u + 256 + 256 + 1);
  EXPECT_EQ(err[4].substr(0, 26), "(11.500000 120.000000) -> ");
  EXPECT_EQ(err[260].substr(0, 25), "(96.000000 11.500000) -> ");
  // Hints at or past 44.5 leave no fine candidate: the hint is the period on both axes.
  const harness::outcome far = harness::run("pitchfold", {"in.pgm", "p", "44.5"}, s12.dir());
  EXPECT_EQ(far.status, 0);
  const std::vector<std::string> out = lines(far.out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "44.500000");
  EXPECT_EQ(out[2], "44.500000");
  EXPECT_EQ(far.err,
            "Image is 96x120 with max graylevel 255\n" + reading + "D - Calculating periodicity\n");
}

// Runs pitchfold in `dir` with standard output into `out` and the error stream through a pipe
// of one page, handing over each line of it as it comes. The program blocks once a page is
// unread, so it cannot be far ahead of the line being handed over.
int runpiped(const std::vector<std::string>& args, const std::string& dir, const std::string& out,
             const std::function<void(const std::string&)>& online) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  ::fcntl(pipefd[0], F_SETPIPE_SZ, 4096);
  std::string exe = harness::program("pitchfold");
  std::vector<std::string> words(args);
  std::vector<char*> argv{exe.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || ::dup2(o, 1) < 0 || ::dup2(pipefd[1], 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::close(pipefd[0]);
    ::alarm(60);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  std::string line;
  char c;
  while (::read(pipefd[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    online(line);
    line.clear();
  }
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(pitchfold, rowfileiscompletebeforethecolumnsearch) {
  harness::scratch s;
  s.write("in.pgm", image);
  bool checked = false;
  const int status =
      runpiped({"in.pgm", "fold"}, s.dir(), s.path("out"), [&](const std::string& line) {
        if (checked || line.rfind("(80.000000 ", 0) != 0) return;
        checked = true;
        EXPECT_EQ(s.read("fold-10.000000-96.000000.pgm"), topleft(grid, 10, 96));
        EXPECT_EQ(s.read("fold-80.000000-8.000000.pgm"), std::nullopt);
      });
  EXPECT_TRUE(checked);
  EXPECT_EQ(status, 0);
}

TEST(pitchfold, writefailures) {
  harness::scratch s;
  s.write("in.pgm", image);
  std::string err;
  const int status =
      runpiped({"in.pgm"}, s.dir(), "/dev/full", [&err](const std::string& line) { err = line; });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(err, "pitchfold: cannot write standard output: No space left on device");

  // A folded image file that opens but cannot be written ends the run.
  ASSERT_EQ(::symlink("/dev/full", s.path("full-10.000000-96.000000.pgm").c_str()), 0);
  const harness::outcome o = harness::run("pitchfold", {"in.pgm", "full"}, s.dir());
  EXPECT_EQ(o.status, 5);
  EXPECT_EQ(o.out, "10.000000\n");
  const std::vector<std::string> lastlines = lines(o.err);
  EXPECT_EQ(lastlines.back(),
            "pitchfold: cannot write full-10.000000-96.000000.pgm: No space left on device");
}

TEST(pitchfold, oddimages) {
  // None of these has a grid; each run ends cleanly, with the line that tells why.
  const std::string rows = "pitchfold: no period along the rows: the coarse scan has no peak";
  const std::string columns = "pitchfold: no period along the columns: the coarse scan has no peak";
  const struct {
    const char* name;
    std::string file;
    int status;
    std::size_t outlines;
    std::string lastline;
  } cases[] = {
      {"one pixel", "P2 1 1 255 7", 4, 0, rows},
      {"one row", pgmtext(randompixels(1, 200, 0, 255, 21)), 4, 0, rows},
      // The noise down the one column has a period; across it there is nothing to fold.
      {"one column", pgmtext(randompixels(150, 1, 0, 255, 22)), 4, 2, columns},
      // Images without pixels to fold, or whose pixels end early, are refused.
      {"short pixel section", "P2 30 30 255 1 2 3 255 0 255", 2, 0,
       "pitchfold: in.pgm: the image data ends after 6 of 900 pixels"},
      {"a word among the pixels", "P2 30 30 255 255 0 255 x 255 255" + std::string(1800, ' '), 2, 0,
       "pitchfold: in.pgm: the image data ends after 3 of 900 pixels"},
      {"zero columns", "P2 0 30 255", 2, 0,
       "pitchfold: in.pgm: an image of 30x0 pixels has nothing to fold"},
      {"zero rows", "P2 30 0 255", 2, 0,
       "pitchfold: in.pgm: an image of 0x30 pixels has nothing to fold"},
      {"values far beyond the maximum", pgmtext(randompixels(40, 40, -2147483647, 2147483647, 23)),
       0, 4, "D - Calculating periodicity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    s.write("in.pgm", c.file);
    const harness::outcome o = harness::run("pitchfold", {"in.pgm", "p"}, s.dir());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(lines(o.out).size(), c.outlines);
    EXPECT_EQ(lines(o.err).back(), c.lastline);
  }
}

}  // namespace
