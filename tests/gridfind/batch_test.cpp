// gridfind over many scans: `--batch ROOT FOLDER` runs every scan as a job of its own, skips the
// scans already done, and gathers one summary row per scan, a failing scan's row included; the
// Snakemake workflow runs the same job and writes the same table. And a scan's grid does not
// depend on how many processes its run may use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batchscans.h"
#include "run.h"

namespace {

using batchscans::lines;
using batchscans::makescans;
using batchscans::split;
using batchscans::timeless;

const std::string header =
    "scan\tstatus\tmessage\tseconds\trowperiod\tcolumnperiod\trotation\tlines\tresidual\twarnings"
    "\tsize\tmodified\tchecksum\toptions\n";
// The fields of a row: ten of the run, then the record of its scan and options.
constexpr std::size_t rowfields = 14;
const std::string blank = "P2 2 2 255 0 0 0 0\n";

// The full path of `program` on the PATH, or nothing.
std::string onpath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The number of the chain's warnings in the member "comparison" of report `text`.
std::size_t chainwarnings(const std::string& text) {
  const std::string start = "\"warnings\": [";
  const std::size_t list = text.find(start, text.find("\n  \"comparison\": "));
  if (list == std::string::npos) return 0;
  const std::size_t end = text.find(']', list);
  std::size_t quotes = 0;
  for (std::size_t k = list + start.size(); k < end; ++k) quotes += text[k] == '"';
  return quotes / 2;
}

bool svmmissing() {
  return onpath("svm-train").empty();
}

TEST(gridfindbatch, summaryofeveryscanandaresumedrun) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  makescans(s, "scans", 19);
  s.write("scans/blank.pgm", blank);
  s.write("scans/notes.txt", "not a scan\n");

  const harness::outcome first = harness::run("gridfind", {"--batch", "root", "scans"}, s.dir());
  EXPECT_EQ(first.status, 1);
  const std::vector<std::string> said = lines(first.err);
  ASSERT_EQ(said.size(), 24u) << first.err;
  EXPECT_EQ(said[0],
            "gridfind: scans/notes.txt is not a scan: its name ends in none of .pgm .pnm .ppm .pbm "
            ".pam .png .tif .tiff .jpg .jpeg");
  EXPECT_EQ(said[1].rfind("gridfind: finding the grids of 20 scans, ", 0), 0u) << first.err;
  // A line per scan as it ends, counting up to the last: "gridfind: K of 20: NAME: how".
  std::vector<std::string> ends;
  for (std::size_t k = 1; k <= 20; ++k) {
    const std::string count = "gridfind: " + std::to_string(k) + " of 20: ";
    ASSERT_EQ(said[k + 1].rfind(count, 0), 0u) << first.err;
    ends.push_back(said[k + 1].substr(count.size()));
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(
      ends[0],
      "blank.pgm: no credible grid in scans/blank.pgm (gridfit: no spots in the masked image)");
  EXPECT_EQ(ends[7], "s07.pgm: done");
  EXPECT_EQ(said[22], "gridfind: summary of 20 scans in root/summary.tsv");
  EXPECT_EQ(said[23], "gridfind: 1 of 20 scans without a grid");
  EXPECT_EQ(s.read("root/notscans.tsv"),
            "file\treason\nscans/notes.txt\tits name ends in none of .pgm .pnm .ppm .pbm .pam "
            ".png .tif .tiff .jpg .jpeg\n");

  const std::string summary = s.read("root/summary.tsv").value_or("");
  const std::vector<std::string> rows = lines(summary);
  ASSERT_EQ(rows.size(), 21u) << summary;
  EXPECT_EQ(rows[0] + "\n", header);
  // The failing scan: its status and message, and nothing measured.
  const std::vector<std::string> failed = split(rows[1], '\t');
  ASSERT_EQ(failed.size(), rowfields) << rows[1];
  EXPECT_EQ(failed[0], "blank.pgm");
  EXPECT_EQ(failed[1], "1");
  // The reason gridfit gave, not only gridfind's last line.
  EXPECT_EQ(failed[2],
            "no credible grid in scans/blank.pgm (gridfit: no spots in the masked image)");
  for (std::size_t f = 4; f < 10; ++f) EXPECT_EQ(failed[f], "") << rows[1];
  EXPECT_EQ(s.read("root/blank/grid.txt"), std::nullopt);
  // Every other scan, in name order: found, with the periods it was made with.
  for (int i = 1; i <= 19; ++i) {
    const std::string name = std::string("s") + (i < 10 ? "0" : "") + std::to_string(i);
    SCOPED_TRACE(name);
    const std::vector<std::string> fields = split(rows[static_cast<std::size_t>(i) + 1], '\t');
    ASSERT_EQ(fields.size(), rowfields);
    EXPECT_EQ(fields[0], name + ".pgm");
    EXPECT_EQ(fields[1], "0");
    EXPECT_EQ(fields[2], "");
    const double period = 12 + i % 5;
    EXPECT_NEAR(std::stod(fields[4]), period, 0.05);
    EXPECT_NEAR(std::stod(fields[5]), period, 0.05);
    EXPECT_GT(std::stoi(fields[7]), 0);
    // No warnings of gridfit's on a clean scan; the count is the chain's, as in the report.
    const std::string report = s.read("root/" + name + "/grid.json").value_or("");
    EXPECT_EQ(report.find("\n  \"warnings\""), std::string::npos);
    EXPECT_NE(report.find("\n  \"comparison\": {\"with\": \"the chain\""), std::string::npos);
    EXPECT_EQ(fields[9], std::to_string(chainwarnings(report))) << report;
    EXPECT_NE(s.read("root/" + name + "/grid.txt"), std::nullopt);
  }

  // Run again: every scan is done already, the failed one too, and no row changes.
  const harness::outcome again = harness::run("gridfind", {"--batch", "root", "scans"}, s.dir());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "gridfind: scans/notes.txt is not a scan: its name ends in none of .pgm .pnm .ppm .pbm "
            ".pam .png .tif .tiff .jpg .jpeg\n"
            "gridfind: 20 of 20 scans already done, skipped\n"
            "gridfind: summary of 20 scans in root/summary.tsv\n"
            "gridfind: 1 of 20 scans without a grid\n");
  EXPECT_EQ(s.read("root/summary.tsv"), summary);

  // An interrupted run, as far as the next one can tell: two scans without their rows are run
  // again, and only they; their rows come back in place.
  std::filesystem::remove(s.path("root/s03/row.tsv"));
  std::filesystem::remove(s.path("root/blank/row.tsv"));
  const harness::outcome resumed =
      harness::run("gridfind", {"-j", "2", "--batch", "root", "scans"}, s.dir());
  EXPECT_EQ(resumed.status, 1);
  EXPECT_EQ(resumed.err.rfind("gridfind: scans/notes.txt is not a scan: its name ends in none of "
                              ".pgm .pnm .ppm .pbm .pam .png .tif .tiff .jpg .jpeg\n"
                              "gridfind: 18 of 20 scans already done, skipped\n"
                              "gridfind: finding the grids of 2 scans, 2 at a time\n",
                              0),
            0u)
      << resumed.err;
  EXPECT_EQ(timeless(s.read("root/summary.tsv").value_or("")), timeless(summary));
}

// A batch run on part of a root keeps the rows of the other scans; a scan runs again when its
// bytes or the options that shape its result changed since its row, and only then: a new time
// on the same bytes, or another -j, runs nothing.
TEST(gridfindbatch, rowsthatstillhold) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  makescans(s, "scans", 3);
  makescans(s, "other", 4);
  ASSERT_EQ(harness::run("gridfind", {"-q", "--batch", "root", "scans"}, s.dir()).status, 0);
  const std::string whole = s.read("root/summary.tsv").value_or("");
  ASSERT_EQ(lines(whole).size(), 4u) << whole;
  const auto rowof = [&](const std::string& name) {
    return s.read("root/" + name + "/row.tsv").value_or("");
  };

  struct rerun {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> args;
    std::string err;
    const char* ran;  // the scan run again, or none
  };
  const rerun reruns[] = {
      {"one scan of the batch again",
       [] {},
       {"scans/s02.pgm"},
       "gridfind: 1 of 1 scans already done, skipped\n"
       "gridfind: summary of 3 scans in root/summary.tsv\n",
       nullptr},
      {"a new time, the same bytes",
       [&] {
         std::filesystem::last_write_time(s.path("scans/s01.pgm"),
                                          std::filesystem::file_time_type::clock::now());
       },
       {"-j", "3", "scans"},
       "gridfind: 3 of 3 scans already done, skipped\n"
       "gridfind: summary of 3 scans in root/summary.tsv\n",
       nullptr},
      {"other bytes of the same size",
       [&] {
         std::filesystem::copy_file(s.path("other/s04.pgm"), s.path("scans/s03.pgm"),
                                    std::filesystem::copy_options::overwrite_existing);
       },
       {"scans"},
       "gridfind: scans/s03.pgm: changed since its row, run again\n"
       "gridfind: 2 of 3 scans already done, skipped\n"
       "gridfind: finding the grids of 1 scans, 1 at a time\n"
       "gridfind: 1 of 1: s03.pgm: done\n"
       "gridfind: summary of 3 scans in root/summary.tsv\n",
       "s03"},
      {"another period hint",
       [] {},
       {"-p", "14", "scans/s02.pgm"},
       "gridfind: scans/s02.pgm: its row has other options, run again\n"
       "gridfind: finding the grids of 1 scans, 1 at a time\n"
       "gridfind: 1 of 1: s02.pgm: done\n"
       "gridfind: summary of 3 scans in root/summary.tsv\n",
       "s02"},
  };
  for (const rerun& r : reruns) {
    SCOPED_TRACE(r.name);
    std::map<std::string, std::string> before;
    for (const char* name : {"s01", "s02", "s03"}) before[name] = rowof(name);
    r.change();
    std::vector<std::string> args = {"-j", "1", "--batch", "root"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const harness::outcome o = harness::run("gridfind", args, s.dir());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, r.err);
    std::string table = header;
    for (const char* name : {"s01", "s02", "s03"}) {
      const bool ran = r.ran != nullptr && std::string(r.ran) == name;
      EXPECT_EQ(rowof(name) != before[name], ran) << name;
      table += rowof(name);
    }
    EXPECT_EQ(s.read("root/summary.tsv"), table);
  }
  // What the row records: the scan's size and bytes, and the options it ran with.
  const std::vector<std::string> fields = split(lines(rowof("s02"))[0], '\t');
  ASSERT_EQ(fields.size(), rowfields);
  EXPECT_EQ(fields[10], std::to_string(std::filesystem::file_size(s.path("scans/s02.pgm"))));
  EXPECT_EQ(fields[12].size(), 64u) << "a SHA-256 in hex";
  EXPECT_EQ(fields[13], "-p 14");
  EXPECT_NEAR(std::stod(split(lines(rowof("s03"))[0], '\t')[4]), 12 + 4 % 5, 0.05)
      << "the new bytes' grid";
}

// A scan that a batch cannot tell apart from another is refused before any job runs.
TEST(gridfindbatch, refusals) {
  struct refusal {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status = 1;
  };
  const std::string tryhelp = "Try 'gridfind --help' for more information.\n";
  const refusal cases[] = {
      {"a folder given twice",
       {"--batch", "root", "scans", "scans"},
       "gridfind: scans/a.pgm is given twice\n"},
      {"a scan given twice, by two paths",
       {"--batch", "root", "scans/a.pgm", "./scans/a.pgm"},
       "gridfind: ./scans/a.pgm is given twice\n"},
      {"two scans of one name",
       {"--batch", "root", "scans", "other/a.png"},
       "gridfind: two scans would share root/a: scans/a.pgm and other/a.png\n"},
      {"a folder without scans",
       {"--batch", "root", "other/empty"},
       "gridfind: no scan to find a grid in\n"},
      {"a scan whose folder would be the summary",
       {"--batch", "root", "scans/summary.tsv.pgm"},
       "gridfind: a scan's folder would be the batch's summary, root/summary.tsv: "
       "scans/summary.tsv.pgm\n"},
      {"a scan whose folder would be the report",
       {"--batch", "root", "scans/index.html.png"},
       "gridfind: a scan's folder would be the batch's report, root/index.html: "
       "scans/index.html.png\n"},
      {"no scan at all",
       {"--batch", "root"},
       "gridfind: --batch needs the scans or folders of scans\n" + tryhelp,
       2},
      {"times of a batch",
       {"--times", "t.tsv", "--batch", "root", "scans"},
       "gridfind: --times times the steps of one scan, not of a batch\n" + tryhelp,
       2},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    std::filesystem::create_directories(s.path("scans"));
    std::filesystem::create_directories(s.path("other/empty"));
    s.write("scans/a.pgm", blank);
    s.write("scans/b.pgm", blank);
    s.write("other/a.png", blank);
    const harness::outcome o = harness::run("gridfind", c.args, s.dir());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(s.read("root/summary.tsv"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(s.path("root/a")));
  }
}

// A scan named like an option still reaches its job as a scan: it fails as a scan, in its row.
TEST(gridfindbatch, ascannamedlikeanoption) {
  harness::scratch s;
  s.write("-p.pgm", blank);
  const harness::outcome o = harness::run("gridfind", {"--batch", "root", "--", "-p.pgm"}, s.dir());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(
      s.read("root/summary.tsv")
          .value_or("")
          .rfind(header + "-p.pgm\t1\tno credible grid in -p.pgm (gridfit: no spots in the masked "
                          "image)\t",
                 0),
      0u)
      << o.err;
}

// A job's log replaces what stands at OUTDIR/gridfind.log, a symbolic link included, and is
// never written through it. A workflow's job locked out of its folder leaves the log and the row
// of the run that holds it alone; a batch's job waits for the folder, and finds the scan done
// by the run that held it.
TEST(gridfindbatch, thelogofajob) {
  harness::scratch s;
  ASSERT_TRUE(std::filesystem::create_directories(s.path("scans")));
  s.write("scans/blank.pgm", blank);
  s.write("outside.txt", "not gridfind's\n");
  ASSERT_TRUE(std::filesystem::create_directories(s.path("root/blank")));
  std::filesystem::create_symlink("../../outside.txt", s.path("root/blank/gridfind.log"));
  const std::vector<std::string> batch = {"--batch", "root", "scans"};
  const harness::outcome first = harness::run("gridfind", batch, s.dir());
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(s.read("outside.txt"), "not gridfind's\n");
  EXPECT_FALSE(std::filesystem::is_symlink(s.path("root/blank/gridfind.log")));
  EXPECT_NE(s.read("root/blank/gridfind.log").value_or("").find("no credible grid"),
            std::string::npos);

  const std::string row = s.read("root/blank/row.tsv").value_or("");
  ASSERT_FALSE(row.empty());
  std::filesystem::remove(s.path("root/blank/row.tsv"));
  s.write("root/blank/gridfind.log", "the running run's log\n");
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(s.path("root/blank"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const int folder = ::open(s.path("root/blank").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const harness::outcome locked = harness::run(
      "gridfind", {"--row", "root/blank/row.tsv", "scans/blank.pgm", "root/blank"}, s.dir());
  EXPECT_EQ(locked.err, "gridfind: blank.pgm: another gridfind is writing into root/blank\n");
  EXPECT_EQ(s.read("root/blank/gridfind.log"), "the running run's log\n");
  // Nor does it write the row that the run holding the folder will write.
  // The first run's picture of what it found, and gridfind's list of its names, stay.
  const std::vector<std::string> held = {".gridfind-files", "failed.png", "gridfind.log"};
  EXPECT_EQ(entries(), held);

  harness::outcome waited;
  std::thread batchrun([&] { waited = harness::run("gridfind", batch, s.dir()); });
  // The job waits with its own log made: the run holding the folder then ends with the row.
  while (entries().size() < held.size() + 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.write("root/blank/row.tsv", row);
  ::close(folder);
  batchrun.join();
  EXPECT_EQ(waited.status, 1);
  EXPECT_NE(waited.err.find("\ngridfind: 1 of 1: blank.pgm: done by another gridfind\n"),
            std::string::npos)
      << waited.err;
  EXPECT_EQ(s.read("root/blank/gridfind.log"), "the running run's log\n");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{".gridfind-files", "failed.png", "gridfind.log", "row.tsv"}));
  EXPECT_EQ(s.read("root/summary.tsv"), header + row);
}

// The grid of a scan is the same whatever number of processes the run may use, and the same
// from a batch's job as from a run of its own.
TEST(gridfindbatch, thegriddoesnotdependontheprocesses) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  std::filesystem::create_directory(s.path("scans"));
  ASSERT_EQ(harness::run("spotgen",
                         {"--width", "300", "--height", "260", "--rowperiod", "13.3", "--colperiod",
                          "15", "--rotation", "1.5", "--noise", "8", "scans/scan.pgm", "truth.txt"},
                         s.dir())
                .status,
            0);
  ASSERT_EQ(harness::run("gridfind", {"-j", "1", "scans/scan.pgm", "one"}, s.dir()).status, 0);
  ASSERT_EQ(
      harness::run("gridfind", {"--times", "times.tsv", "scans/scan.pgm", "every"}, s.dir()).status,
      0);
  ASSERT_EQ(harness::run("gridfind", {"-j", "3", "--batch", "root", "scans"}, s.dir()).status, 0);
  // The times of every step, those run in the background included, and of the whole run last:
  // wall clock and CPU seconds, the whole run's CPU the most of any step's.
  std::vector<std::string> steps;
  double mostcpu = 0, totalcpu = 0;
  for (const std::string& row : lines(s.read("times.tsv").value_or(""))) {
    const std::vector<std::string> fields = split(row, '\t');
    ASSERT_EQ(fields.size(), 3u) << row;
    EXPECT_GE(std::stod(fields[1]), 0) << row;
    EXPECT_GE(std::stod(fields[2]), 0) << row;
    if (fields[0] != "total") mostcpu = std::max(mostcpu, std::stod(fields[2]));
    if (fields[0] == "total") totalcpu = std::stod(fields[2]);
    steps.push_back(fields[0]);
  }
  EXPECT_GE(totalcpu, mostcpu);
  EXPECT_GT(totalcpu, 0);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "total");
  for (const char* step : {"spotmask-gridfit", "gridwarp-resample-spotmask", "pitchfold-rows",
                           "pitchfold-columns", "gridshow", "gridtrain"}) {
    EXPECT_EQ(std::count(steps.begin(), steps.end(), step), 1) << step;
  }
  if (!onpath("gnuplot").empty()) {
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "gnuplot"), 1);
  }
  const std::optional<std::string> grid = s.read("one/grid.txt");
  ASSERT_NE(grid, std::nullopt);
  ASSERT_NE(grid->find('\n'), std::string::npos);
  for (const std::string folder : {"every", "root/scan"}) {
    SCOPED_TRACE(folder);
    for (const std::string file : {"grid.txt", "grid-svm.txt", "spots.tsv", "lattice.txt"}) {
      EXPECT_EQ(s.read(folder + "/" + file), s.read("one/" + file)) << file;
    }
  }
}

// The workflow's local run, as Snakemake users expect it: every file of a scan an output, a log
// per job, a scan without a grid failing its job (the others done, with --keep-going) and so the
// run, gridfind found on the PATH or through the config, two scans of one name refused, and a
// name that Snakemake would read as a pattern refused.
// Without failures, the same table as a batch's.
TEST(gridfindbatch, snakemakeworkflowrunslocally) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  const std::string snakemake = onpath("snakemake");
  if (snakemake.empty()) GTEST_SKIP() << "snakemake (Debian package snakemake) is missing";
  harness::scratch s;
  // A folder named like a number: Snakemake's --config reads its values as YAML.
  makescans(s, "2024", 2);
  s.write("2024/blank.pgm", blank);
  // The harness runs programs of the build's bin folder: env and snakemake are reached from
  // there, and env puts that folder on the PATH.
  const std::string bin = std::filesystem::path(harness::program("gridfind")).parent_path();
  const std::string env = std::filesystem::relative("/usr/bin/env", bin).string();
  const auto workflow = [&](const std::string& path, std::vector<std::string> config) {
    std::vector<std::string> args = {"PATH=" + path, snakemake,  "-s",        SNAKEFILE, "-j", "2",
                                     "--keep-going", "--config", "scans=2024"};
    args.insert(args.end(), config.begin(), config.end());
    return harness::run(env, args, s.dir());
  };
  const std::string onthepath = bin + ":/usr/bin:/bin";

  const harness::outcome failing = workflow(onthepath, {"root=root"});
  EXPECT_NE(failing.status, 0) << failing.err;
  EXPECT_NE(failing.err.find("Error in rule scan:"), std::string::npos) << failing.err;
  for (const char* file : {"grid.txt", "grid.json", "spots.tsv", "lattice.txt", "gridfit-row.tsv",
                           "grid-svm.txt", "grid.png", "row.tsv"}) {
    EXPECT_TRUE(std::filesystem::exists(s.path(std::string("root/s02/") + file))) << file;
  }
  EXPECT_EQ(s.read("root/logs/blank.log"),
            "gridfind: blank.pgm: no credible grid in 2024/blank.pgm (gridfit: no spots in the "
            "masked image)\n");
  EXPECT_EQ(s.read("root/blank/row.tsv"), std::nullopt) << "a failed job's outputs go";
  EXPECT_EQ(s.read("root/summary.tsv"), std::nullopt);

  std::filesystem::remove(s.path("2024/blank.pgm"));
  const harness::outcome o =
      workflow("/usr/bin:/bin", {"root=root", "gridfind=" + harness::program("gridfind")});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string summary = s.read("root/summary.tsv").value_or("");
  ASSERT_EQ(lines(summary).size(), 3u) << summary;
  ASSERT_EQ(harness::run("gridfind", {"--batch", "batch", "2024"}, s.dir()).status, 0);
  EXPECT_EQ(timeless(summary), timeless(s.read("batch/summary.tsv").value_or("")));
  EXPECT_EQ(s.read("root/s01/grid.txt"), s.read("batch/s01/grid.txt"));

  const harness::outcome nowhere = workflow("/usr/bin:/bin", {"root=other"});
  EXPECT_NE(nowhere.status, 0);
  EXPECT_NE(nowhere.err.find("gridfind is not on the PATH: put it there or give --config "
                             "gridfind=PATH"),
            std::string::npos)
      << nowhere.err;
  s.write("2024/s01.png", blank);
  const harness::outcome shared = workflow(onthepath, {"root=other"});
  EXPECT_NE(shared.status, 0);
  EXPECT_NE(shared.err.find("scans that would share a folder of other: s01.pgm and s01.png as s01"),
            std::string::npos)
      << shared.err;
  EXPECT_FALSE(std::filesystem::exists(s.path("other")));

  // Snakemake takes braces in a path for a wildcard's: such a name is refused, and said.
  std::filesystem::remove(s.path("2024/s01.png"));
  s.write("2024/a{name}.pgm", blank);
  const harness::outcome braced = workflow(onthepath, {"root=other"});
  EXPECT_NE(braced.status, 0);
  EXPECT_NE(braced.err.find("a name with { or } is a wildcard to Snakemake: rename "
                            "2024/a{name}.pgm, or run gridfind --batch, which takes any name"),
            std::string::npos)
      << braced.err;
  EXPECT_FALSE(std::filesystem::exists(s.path("other")));
}

// Scans whose names hold a tab, a line feed or a backslash keep to their own rows of the
// summary, their names escaped, and to one line of the error stream each.
TEST(gridfindbatch, namesofanybytes) {
  harness::scratch s;
  std::filesystem::create_directory(s.path("scans"));
  for (const char* name : {"tab\there.pgm", "line\nfeed.pgm", "back\\slash.pgm"}) {
    s.write(std::string("scans/") + name, blank);
  }
  const harness::outcome o = harness::run("gridfind", {"-q", "--batch", "root", "scans"}, s.dir());
  EXPECT_EQ(o.status, 1) << o.err;
  // Each message one line, the line feed of a name written as \n.
  for (const std::string& line : lines(o.err)) EXPECT_EQ(line.rfind("gridfind: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("line\\nfeed.pgm: "), std::string::npos) << o.err;
  const std::vector<std::string> rows = lines(s.read("root/summary.tsv").value_or(""));
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> names;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> fields = split(rows[r], '\t');
    EXPECT_EQ(fields.size(), rowfields) << rows[r];
    EXPECT_EQ(fields[1], "1") << rows[r];
    names.push_back(fields[0]);
  }
  // In the bytewise order of the names: "\\" (0x5c) sorts before "l" and "t".
  EXPECT_EQ(names,
            (std::vector<std::string>{"back\\\\slash.pgm", "line\\nfeed.pgm", "tab\\there.pgm"}));

  // The same batch in a locale that orders letters otherwise, "I" and "i" among them: the
  // same rows in the same order.
  s.write("scans/I.pgm", blank);
  s.write("scans/i.pgm", blank);
  std::string tables[2];
  for (int run = 0; run < 2; ++run) {
    std::filesystem::remove_all(s.path("root"));
    const std::string sh = std::filesystem::relative(
        "/bin/sh", std::filesystem::path(harness::program("gridfind")).parent_path());
    const char* locale = run == 0 ? "C" : "tr_TR.UTF-8";
    harness::run(sh,
                 {"-c", std::string("LC_ALL=") + locale + " exec \"$0\" -q --batch root scans",
                  harness::program("gridfind")},
                 s.dir());
    tables[run] = timeless(s.read("root/summary.tsv").value_or(""));
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_LT(tables[0].find("\nI.pgm\t"), tables[0].find("\nback")) << tables[0];
}

// The batch of root over scans run again: it ends well, every scan with its grid.
void expectresumed(const harness::scratch& s) {
  const harness::outcome resumed =
      harness::run("gridfind", {"-q", "--batch", "root", "scans"}, s.dir());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  for (const std::string& row : lines(s.read("root/summary.tsv").value_or(""))) {
    if (row.rfind("scan\t", 0) != 0) {
      EXPECT_EQ(split(row, '\t')[1], "0") << row;
    }
  }
}

// TERM to the batch's own process, sent by a program of its first scan: no scan starts after
// it, the scans stopped are not failures, the summary is written, and the batch ends by the
// signal; run again, it runs every scan that has no row.
TEST(gridfindbatch, stoppedbyterm) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  makescans(s, "scans", 3);
  // gnuplot's parent is the scan's process, whose parent is the batch.
  std::filesystem::create_directory(s.path("bin"));
  s.write("bin/gnuplot",
          "#!/bin/sh\nbatch=$(cut -d ' ' -f 4 /proc/$PPID/stat)\nkill -TERM \"$batch\"\n");
  std::filesystem::permissions(s.path("bin/gnuplot"), std::filesystem::perms::owner_all);
  const std::string sh = std::filesystem::relative(
      "/bin/sh", std::filesystem::path(harness::program("gridfind")).parent_path());
  const harness::outcome stopped =
      harness::run(sh,
                   {"-c", "PATH=$PWD/bin:$PATH exec \"$0\" -j 1 --batch root scans",
                    harness::program("gridfind")},
                   s.dir());
  EXPECT_EQ(stopped.status, 128 + 15) << stopped.err;
  const std::string summary = s.read("root/summary.tsv").value_or("");
  ASSERT_EQ(lines(summary).size(), 4u) << summary;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(split(lines(summary)[static_cast<std::size_t>(i)], '\t')[2], "not run") << summary;
  }
  EXPECT_EQ(s.read("root/s02/row.tsv"), std::nullopt) << "a scan started after the stop";

  expectresumed(s);
}

// Each scan's own process killed from outside, as the system does when memory runs out: the
// batch names the scan and the signal, its row is "not run", and a resumed batch runs it and
// clears what the killed run left (its work folder, its log that no run handed on).
TEST(gridfindbatch, ascansprocesskilled) {
  if (svmmissing()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  makescans(s, "scans", 2);
  const std::string sh = std::filesystem::relative(
      "/bin/sh", std::filesystem::path(harness::program("gridfind")).parent_path());
  const harness::outcome killed = harness::run(
      sh,
      {"-c", "SPOTGRID_KILL_AT=started:gridshow exec \"$0\" -q -j 1 --batch root scans",
       harness::program("gridfind")},
      s.dir());
  EXPECT_EQ(killed.status, 1) << killed.err;
  EXPECT_EQ(
      killed.err,
      "gridfind: s01.pgm: its run was ended by SIGKILL: run the batch again to find its grid\n"
      "gridfind: s02.pgm: its run was ended by SIGKILL: run the batch again to find its grid\n"
      "gridfind: 2 of 2 scans without a grid\n");
  const std::vector<std::string> rows = lines(s.read("root/summary.tsv").value_or(""));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(split(rows[i], '\t')[2], "not run");

  expectresumed(s);
  for (const char* scan : {"root/s01", "root/s02"}) {
    for (const auto& e : std::filesystem::directory_iterator(s.path(scan))) {
      EXPECT_NE(e.path().filename().string().rfind(".gridfind.", 0), 0u) << e.path() << " left";
    }
  }
}

}  // namespace
