// gridfind's decisions, on literal cases: option values, formats, names and shares of a batch,
// summary rows and the options they record, shell quoting of the printed calls, the blame of a
// pipe, and the step table's own consistency, which every step added to it must keep.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "batch.h"
#include "chain.h"
#include "endedcount.h"
#include "options.h"
#include "pipeline.h"
#include "record.h"
#include "slide.h"
#include "steps.h"
#include "summary.h"
#include "times.h"

namespace {

TEST(gridfindcore, optionvalues) {
  struct hint {
    std::string text;
    bool valid;
  };
  const hint hints[] = {{"16", true},     {"16.5", true},    {"1", true},     {"01", true},
                        {"1.0", true},    {"12,14.5", true}, {"0", false},    {"0.9", false},
                        {"00", false},    {"", false},       {"12,", false},  {",12", false},
                        {"1.2.3", false}, {"12,x", false},   {"12\n", false}, {"12,14,16", false},
                        {"-3", false},    {".5", false},     {"5.", false},   {"1e3", false}};
  for (const hint& h : hints) EXPECT_EQ(gridfind::validhint(h.text), h.valid) << h.text;
  for (const char* good : {"0", "255", "65535"}) EXPECT_TRUE(gridfind::validthreshold(good));
  for (const char* bad : {"", "-1", "1.5", "12a", " 3"})
    EXPECT_FALSE(gridfind::validthreshold(bad));
}

// The options a row records are those that change a result: another set of channels, or another
// one to find the grid on, measures other columns, so a batch runs the scan again.
TEST(gridfindcore, recordedoptions) {
  gridfind::options o;
  EXPECT_EQ(gridfind::resultoptions(o), "");
  o.hint = "14";
  o.jobs = 8;
  o.quiet = true;
  o.with = {"cy5.tif", "/data/cy3.tif"};
  o.gridon = 2;
  EXPECT_EQ(gridfind::resultoptions(o), "-p 14 --with cy5.tif --with /data/cy3.tif --gridon 2");
}

TEST(gridfindcore, batchnamesandshares) {
  const std::pair<const char*, const char*> names[] = {
      {"scans/a.pgm", "a"}, {"a.tar.pgm", "a.tar"}, {"scans/.pgm", ""}, {"x.y/plain", "plain"}};
  for (const auto& [path, name] : names) EXPECT_EQ(gridfind::scanname(path), name) << path;
  for (const char* scan :
       {"A.PGM", "b.tiff", "c.Tif", "d.pam", "e.png", "dir.png/f.ppm", "g.jpg", "h.JPEG"}) {
    EXPECT_TRUE(gridfind::isscan(scan)) << scan;
  }
  for (const char* other : {"notes.txt", "a.pgm.bak", "pgm", "a.gif"}) {
    EXPECT_FALSE(gridfind::isscan(other)) << other;
  }
  struct split {
    unsigned jobs;
    std::size_t scans;
    unsigned parallel, each;
  };
  // Fewer scans than processes: each scan gets its share of them; else one each.
  const split splits[] = {{15, 20, 15, 1}, {15, 15, 15, 1}, {15, 4, 4, 3},     {8, 3, 3, 2},
                          {1, 1, 1, 1},    {15, 0, 15, 1},  {4096, 1, 1, 4096}};
  for (const split& s : splits) {
    const gridfind::share got = gridfind::sharejobs(s.jobs, s.scans);
    EXPECT_EQ(got.parallel, s.parallel) << s.jobs << " for " << s.scans;
    EXPECT_EQ(got.each, s.each) << s.jobs << " for " << s.scans;
  }
}

TEST(gridfindcore, summaryrows) {
  // The record of the scan and its options closes every row: four fields, empty when unknown.
  EXPECT_EQ(gridfind::summaryrow("a.pgm", 1, "no grid\tat all", 1.0149, ""),
            "a.pgm\t1\tno grid\\tat all\t1.014\t\t\t\t\t\t\t\t\t\t\n");
  // A name of any bytes keeps to its row and its column.
  EXPECT_EQ(gridfind::summaryrow("a\tb\nc\\d\re.pgm", 2, "", 1, ""),
            "a\\tb\\nc\\\\d\\re.pgm\t2\t\t1.000\t\t\t\t\t\t\t\t\t\t\n");
  EXPECT_EQ(gridfind::notrunrow("x\ny"), "x\\ny\t\tnot run\t\t\t\t\t\t\t\t\t\t\t\n");
  EXPECT_EQ(gridfind::summaryrow("b.pgm", 0, "", 0.0004, "16\t18\t0.1\t52\t0.06\t1",
                                 {"120", "1.000000002", "ab12", "-p 12\t13 --invert"}),
            "b.pgm\t0\t\t0.000\t16\t18\t0.1\t52\t0.06\t1\t120\t1.000000002\tab12\t"
            "-p 12\\t13 --invert\n");
  EXPECT_EQ(gridfind::notrunrow("c"), "c\t\tnot run\t\t\t\t\t\t\t\t\t\t\t\n");
  const std::string table = std::string(gridfind::summaryheader) +
                            gridfind::summaryrow("a.pgm", 0, "", 1, "1\t2\t3\t4\t5\t0") +
                            gridfind::summaryrow("b.pgm", 1, "no grid", 1, "") +
                            gridfind::notrunrow("c") + gridfind::summaryrow("d.pgm", 10, "", 1, "");
  EXPECT_EQ(gridfind::failures(table), 3u);
  EXPECT_EQ(gridfind::milliseconds(12.3456), "12.345");
  EXPECT_EQ(gridfind::milliseconds(-1), "0.000");
}

TEST(gridfindcore, shellquoting) {
  const std::pair<std::string, std::string> words[] = {
      {"scan.pgm", "scan.pgm"},
      {"out/grid.txt", "out/grid.txt"},
      {"-p", "-p"},
      {"", "''"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"<x", "'<x'"},
      {"a|b", "'a|b'"},
      {"*.pgm", "'*.pgm'"},
      {"~", "'~'"},
      {"line\nfeed", "'line\nfeed'"},
  };
  for (const auto& [word, quoted] : words) EXPECT_EQ(gridfind::shellquoted(word), quoted) << word;
}

TEST(gridfindcore, theblameofapipe) {
  const int pipekilled = SIGPIPE;  // a wait status: killed by the signal
  const int exited1 = 1 << 8, exited2 = 2 << 8;
  struct pipecase {
    std::vector<int> statuses;
    int blamed;
  };
  const pipecase cases[] = {
      {{0, 0}, -1},
      {{pipekilled, exited1}, 1},  // the reader failed; the writer only lost its reader
      {{exited2, exited1}, 0},     // the writer failed first, the reader on what it got
      {{pipekilled, 0}, 0},        // the reader stopped early: the writer's output was cut
      {{0, pipekilled, exited1}, 2},
      {{0, 0, exited1}, 2},
  };
  for (const pipecase& c : cases) {
    std::vector<processes::ending> stages;
    for (int status : c.statuses) stages.push_back({status, 0});
    EXPECT_EQ(processes::blamed(stages), c.blamed);
  }
}

// Real pipes: what each program ends with, its log, its CPU time, and a program that is not
// there.
TEST(gridfindcore, pipesofprograms) {
  processes::children children;
  std::string error;
  const std::string log = ::testing::TempDir() + "gridfindcore-pipe.log";
  const std::string out = ::testing::TempDir() + "gridfindcore-pipe.out";
  processes::pipe p{{{{"yes"}, log, ""}, {{"head", "-n", "2"}, log, ""}}, "", out};
  const int id = children.start(p, error);
  ASSERT_GE(id, 0) << error;
  const processes::pipeend end = children.wait(id);
  ASSERT_EQ(end.stages.size(), 2u);
  EXPECT_TRUE(WIFSIGNALED(end.stages[0].status) && WTERMSIG(end.stages[0].status) == SIGPIPE);
  EXPECT_EQ(end.stages[1].status, 0);
  EXPECT_GE(end.wall, 0);
  EXPECT_GE(end.cpu, 0);
  processes::pipe said{{{{"sh", "-c", "echo said >&2; exit 3"}, log, ""}}, "", out};
  const processes::pipeend saying = children.wait(children.start(said, error));
  ASSERT_EQ(saying.stages.size(), 1u);
  EXPECT_EQ(processes::shellstatus(saying.stages[0].status), 3);
  std::ifstream written(log);
  std::string line;
  EXPECT_TRUE(std::getline(written, line));
  EXPECT_EQ(line, "said");

  processes::pipe missing{{{{"gridfind-no-such-program"}, "", ""}}, "", ""};
  EXPECT_EQ(children.start(missing, error), -1);
  EXPECT_EQ(error, "cannot run gridfind-no-such-program: No such file or directory");
  error.clear();
  processes::pipe nolog{{{{"true"}, "/nonexistent/folder/x.log", ""}}, "", ""};
  EXPECT_EQ(children.start(nolog, error), -1);
  EXPECT_EQ(error, "cannot create /nonexistent/folder/x.log: No such file or directory");
}

// Every step added to the table keeps it whole: known tokens only, a log of its own for every
// logged program, and a background step for every step that waits for one.
TEST(gridfindcore, thesteptable) {
  const std::set<std::string> tokens = {
      "{scan}",          "{shown}", "{scanname}", "{mask}",     "{hint}", "{plot}",
      "{plot0}",         "{plot2}", "{limits}",   "{sizeplot}", "{name}", "{channel}",
      "{columnperiods}", "{given}", "{measure}",  "{sumof}",    "{drawn}"};
  std::set<std::string> logs, begun;
  std::vector<gridfind::step> all = gridfind::chain();
  all.push_back(gridfind::samplestep());
  for (const gridfind::step& s : all) {
    SCOPED_TRACE(s.name);
    if (s.mode == gridfind::how::begin) begun.insert(s.name);
    if (s.mode == gridfind::how::finish || s.mode == gridfind::how::tell) {
      EXPECT_TRUE(s.calls.empty());
      EXPECT_EQ(begun.count(s.name), 1u) << "waits for a step not begun before it";
      continue;
    }
    ASSERT_FALSE(s.calls.empty());
    for (const gridfind::call& c : s.calls) {
      if (c.log != nullptr) {
        EXPECT_TRUE(logs.insert(c.log).second) << "two programs log to " << c.log;
      }
      for (std::size_t w = 1; w < c.words.size(); ++w) {
        const std::string word = c.words[w];
        if (word.front() == '{' && word.rfind("{w}", 0) != 0 && word.rfind("{kept}", 0) != 0) {
          EXPECT_EQ(tokens.count(word), 1u) << word;
        }
      }
    }
  }
}

// The picture shows what the grid is found on: the scan as given (not its inverted copy), the
// sum of a slide's channels, one drawn out of its file, or the first page of a --with file; its
// caption names the channels shown.
TEST(gridfindcore, thepictureshowswhatthegridisfoundon) {
  const struct {
    const char* name;
    bool invert;
    std::vector<std::string> with;
    unsigned gridon;
    std::vector<std::size_t> pages;
    std::string drawn, caption;
  } cases[] = {
      {"a scan of one page", false, {}, 0, {1}, "w/scan/slide.tif", "slide.tif"},
      {"dark spots", true, {}, 0, {1}, "w/scan/slide.tif", "slide.tif"},
      {"the channels' sum",
       false,
       {"cy5.pgm"},
       0,
       {2, 1},
       "w/channels.pgm",
       "slide.tif (the channels' sum)"},
      {"the second page of the scan",
       false,
       {"cy5.pgm"},
       2,
       {2, 1},
       "w/channels.pgm",
       "slide.tif (channel 2)"},
      {"the first page of the scan",
       false,
       {"cy5.pgm"},
       1,
       {2, 1},
       "w/scan/slide.tif",
       "slide.tif (channel 1)"},
      {"a --with file",
       false,
       {"/data/cy5.pgm"},
       3,
       {2, 1},
       "w/scan/cy5.pgm",
       "slide.tif (channel 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gridfind::options o;
    o.invert = c.invert;
    o.with = c.with;
    o.gridon = c.gridon;
    gridfind::context x = gridfind::contextof(o, {"/opt/bin", ""}, "w", "/data/slide.tif");
    x.label = "/data/slide.tif";
    ASSERT_EQ(gridfind::setchannels(o, c.pages, x), std::nullopt);
    const gridfind::call picture{{"gridshow", "{name}", "{drawn}"}};
    EXPECT_EQ(gridfind::fill(picture, x),
              (std::vector<std::string>{"/opt/bin/gridshow", c.caption, c.drawn}));
  }
}

// The words of a call as the run fills them in.
TEST(gridfindcore, filledwords) {
  gridfind::context x;
  x.bin = "/opt/bin";
  x.work = "o/.w";
  x.scan = "o/.w/inverted.pgm";
  x.mask = {"--threshold", "7"};
  x.hint = "12,14";
  const gridfind::call fit{{"gridfit", "{hint}", "--", "{scanname}", "{mask}", "{w}grid.txt"}};
  EXPECT_EQ(gridfind::fill(fit, x),
            (std::vector<std::string>{"/opt/bin/gridfit", "--hint", "12,14", "--", "inverted.pgm",
                                      "--threshold", "7", "o/.w/grid.txt"}));
  x.hint.clear();
  x.mask.clear();
  const gridfind::call plot{{"latticeplot", "{hint}", "{mask}", "{plot}", "{plot2}"}};
  // The frame's file is not there: its words are none, and a word of it is empty.
  EXPECT_EQ(gridfind::fill(plot, x), (std::vector<std::string>{"/opt/bin/latticeplot", ""}));
  // A slide of channels: gridfit measures each file, by the user's names, and channelsum makes
  // the sum, or channel 3 alone.
  x.measured = {"o/.w/scan/slide.tif", "o/.w/scan/cy5.pgm"};
  x.measurednames = {"/data/slide.tif", "cy5.pgm"};
  const gridfind::call channels{{"gridfit", "{measure}", "|", "channelsum", "{sumof}"}};
  EXPECT_EQ(gridfind::fill(channels, x), (std::vector<std::string>{"/opt/bin/gridfit",
                                                                   "--measure",
                                                                   "scan/slide.tif",
                                                                   "--measurename",
                                                                   "/data/slide.tif",
                                                                   "--measure",
                                                                   "scan/cy5.pgm",
                                                                   "--measurename",
                                                                   "cy5.pgm",
                                                                   "--gridon",
                                                                   "sum",
                                                                   "|",
                                                                   "channelsum",
                                                                   "--name",
                                                                   "/data/slide.tif",
                                                                   "--name",
                                                                   "cy5.pgm",
                                                                   "--",
                                                                   "o/.w/scan/slide.tif",
                                                                   "o/.w/scan/cy5.pgm"}));
  x.only = 3;
  const std::vector<std::string> words = gridfind::fill(channels, x);
  EXPECT_EQ(std::vector<std::string>(words.begin() + 9, words.begin() + 15),
            (std::vector<std::string>{"--gridon", "3", "|", "channelsum", "--only", "3"}));
}

// Jobs ending at once write their counts in order, and a job killed while it holds the count's
// lock leaves it to the others.
TEST(gridfindcore, endedjobscountinorder) {
  const gridfind::endedcount ended;
  int lines[2];
  ASSERT_EQ(::pipe(lines), 0);
  constexpr int jobs = 8, ends = 40;
  std::vector<pid_t> children;
  for (int job = 0; job < jobs; ++job) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0; n < ends; ++n) {
        ended.end([&](unsigned count) {
          // A job that takes its count and is then put aside writes it late.
          ::usleep(50);
          const std::string line = std::to_string(count) + "\n";
          (void)!::write(lines[1], line.data(), line.size());
        });
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  const pid_t dies = ::fork();
  ASSERT_GE(dies, 0);
  if (dies == 0) ended.end([](unsigned) { ::_exit(3); });
  children.push_back(dies);
  for (const pid_t child : children) ::waitpid(child, nullptr, 0);
  ::close(lines[1]);
  std::string said;
  char part[4096];
  for (ssize_t got; (got = ::read(lines[0], part, sizeof part)) > 0;) said.append(part, got);
  ::close(lines[0]);
  std::vector<unsigned> counts;
  for (std::size_t at = 0; at < said.size(); at = said.find('\n', at) + 1)
    counts.push_back(static_cast<unsigned>(std::stoul(said.substr(at))));
  // Every job's count, in order; the killed job took one and wrote none.
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(jobs * ends)) << said;
  for (std::size_t n = 1; n < counts.size(); ++n) EXPECT_LT(counts[n - 1], counts[n]) << n;
  unsigned last = 0;
  EXPECT_TRUE(ended.end([&](unsigned count) { last = count; }));
  EXPECT_EQ(last, static_cast<unsigned>(jobs * ends + 2));
}

}  // namespace
