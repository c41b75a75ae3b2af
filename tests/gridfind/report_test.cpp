// The batch report, ROOT/index.html: a row per scan, failures first, links only to the files a
// scan's folder holds, and names of any bytes shown as text, never read as markup; and the page
// of a real batch as a real browser (headless Chromium) loads it: its rows, its script run
// without a word on the console, and a screenshot kept beside the tests.

#include "report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string header =
    "scan\tstatus\tmessage\tseconds\trowperiod\tcolumnperiod\trotation\tlines\tresidual\twarnings"
    "\n";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The rows of the page's table of scans, or of the one whose tag starts with `table`, each from
// "<tr" to "</tr>".
std::vector<std::string> tablerows(const std::string& page,
                                   const std::string& table = "<table id=\"scans\">") {
  std::vector<std::string> rows;
  const std::size_t body = page.find("<tbody>", page.find(table));
  const std::size_t end = page.find("</tbody>", body);
  for (std::size_t at = page.find("<tr", body); body != std::string::npos && at < end;
       at = page.find("<tr", at + 1)) {
    rows.push_back(page.substr(at, page.find("</tr>", at) - at));
  }
  return rows;
}

TEST(batchreport, rowsfailuresfirstlinksonlytowhatexists) {
  harness::scratch s;
  std::filesystem::create_directories(s.path("root/s01"));
  std::filesystem::create_directories(s.path("root/<script>"));
  std::filesystem::create_directories(s.path("root/a\tb"));
  s.write("root/s01/grid.png", "");
  s.write("root/s01/grid.txt", "");
  s.write("root/<script>/failed.png", "");
  s.write("root/<script>/gridfind.log", "");
  const std::string summary =
      header +
      "s01.pgm\t0\t\t0.120\t12.000000\t13.000000\t0.100000\t14\t0.010000\t0\n"
      "<script>.pgm\t1\tno credible grid in \"<script>.pgm\" & more\t0.050\t\t\t\t\t\t\n"
      "a\\tb.png\t\tnot run\t\t\t\t\t\t\t\n";
  const std::string page = gridfind::batchreport(s.path("root"), summary, "file\treason\n");

  const std::vector<std::string> rows = tablerows(page);
  ASSERT_EQ(rows.size(), 3u) << page;
  EXPECT_EQ(rows[0].rfind("<tr class=\"failed\">", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("<tr class=\"notrun\">", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("<tr class=\"found\">", 0), 0u) << rows[2];
  EXPECT_NE(page.find("<p id=\"counts\">3 scans: 1 with a grid, 1 without, 1 not run</p>"),
            std::string::npos);

  // The failed scan: its picture and log, its name and reason as text, its folder's name as a
  // URL's segment.
  EXPECT_NE(rows[0].find("<a href=\"%3Cscript%3E/failed.png\"><img src=\"%3Cscript%3E/failed.png\" "
                         "alt=\"failed.png of &lt;script&gt;.pgm\"></a>"),
            std::string::npos)
      << rows[0];
  EXPECT_NE(rows[0].find("<td data-key=\"&lt;script&gt;.pgm\"><a href=\"%3Cscript%3E/\">"
                         "&lt;script&gt;.pgm</a><div class=\"files\"><a "
                         "href=\"%3Cscript%3E/failed.png\">failed.png</a> <a "
                         "href=\"%3Cscript%3E/gridfind.log\">gridfind.log</a> </div></td><td "
                         "class=\"status\" data-key=\"0\">failed</td><td>no credible grid in "
                         "&quot;&lt;script&gt;.pgm&quot; &amp; more</td>"),
            std::string::npos)
      << rows[0];
  // The page's own script is the only one; with no file left out, no list of them.
  EXPECT_EQ(count(page, "<script"), 1u);
  EXPECT_EQ(page.find("<table id=\"notscans\">"), std::string::npos);

  // A name the summary holds escaped is the scan's own name again, its folder found.
  EXPECT_NE(rows[1].find("<a href=\"a%09b/\">a\tb.png</a><div class=\"files\"></div>"),
            std::string::npos)
      << rows[1];
  EXPECT_EQ(rows[1].find("<img"), std::string::npos) << rows[1];

  // The scan with a grid: its figures in the table's order, the files that exist and no other.
  EXPECT_NE(rows[2].find("<td class=\"number\">12.000000</td><td class=\"number\">13.000000</td>"
                         "<td class=\"number\">0.100000</td><td class=\"number\">14</td><td "
                         "class=\"number\">0.010000</td><td class=\"number\">0</td><td "
                         "class=\"number\">0.120</td>"),
            std::string::npos)
      << rows[2];
  EXPECT_NE(rows[2].find("<div class=\"files\"><a href=\"s01/grid.png\">grid.png</a> <a "
                         "href=\"s01/grid.txt\">grid.txt</a> </div>"),
            std::string::npos)
      << rows[2];
}

// A summary of other columns (one without the figures, say) still gives a row per scan.
TEST(batchreport, columnsbytheirnames) {
  harness::scratch s;
  const std::string page =
      gridfind::batchreport(s.path("root"), "status\tscan\n1\tx.pgm\n0\ty.pgm\n", "");
  const std::vector<std::string> rows = tablerows(page);
  ASSERT_EQ(rows.size(), 2u) << page;
  EXPECT_NE(rows[0].find(">x.pgm</a>"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(">y.pgm</a>"), std::string::npos) << rows[1];
}

// The files a batch did not take for scans, below the scans: their names and reasons as
// notscans.tsv holds them, escaped there, shown as text; the counts say how many.
TEST(batchreport, thefilesnottakenforscans) {
  harness::scratch s;
  const std::string notscans =
      "file\treason\n"
      "scans/.hidden\ta hidden file\n"
      "scans/<b>notes</b>.txt\tits name ends in none of .pgm .png\n"
      "scans/odd\\tname\ta folder: a batch takes the scans of the folders it is given only\n";
  const std::string page =
      gridfind::batchreport(s.path("root"), header + "s01.pgm\t0\t\t\t\t\t\t\t\t\n", notscans);
  EXPECT_NE(page.find("<p id=\"counts\">1 scan: 1 with a grid, 0 without, 0 not run; 3 files "
                      "not taken for scans, below</p>"),
            std::string::npos)
      << page;
  EXPECT_EQ(tablerows(page).size(), 1u) << page;
  const std::vector<std::string> rows = tablerows(page, "<table id=\"notscans\">");
  ASSERT_EQ(rows.size(), 3u) << page;
  EXPECT_EQ(rows[0], "<tr><td>scans/.hidden</td><td>a hidden file</td>");
  EXPECT_EQ(rows[1],
            "<tr><td>scans/&lt;b&gt;notes&lt;/b&gt;.txt</td><td>its name ends in none of .pgm "
            ".png</td>");
  EXPECT_EQ(rows[2].rfind("<tr><td>scans/odd\tname</td><td>a folder: ", 0), 0u) << rows[2];
  EXPECT_EQ(count(page, "<b>"), 0u);
  const std::string one =
      gridfind::batchreport(s.path("root"), header, "file\treason\nx.txt\tnot a scan\n");
  EXPECT_NE(one.find("; 1 file not taken for a scan, below</p>"), std::string::npos) << one;
}

const std::string blank = "P2 2 2 255 0 0 0 0\n";

// Headless Chromium as a test runs it: no network, nothing of the machine's profile, no first
// run's pages; no sandbox only where it cannot have one, as root.
std::vector<std::string> browser(const std::string& profile) {
  std::vector<std::string> words = {"--headless",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + profile,
                                    "--enable-logging=stderr",
                                    "--v=0"};
  if (::geteuid() == 0) words.push_back("--no-sandbox");
  return words;
}

// The full path of `program` on the PATH, or "".
std::string pathof(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  }
  return "";
}

// What the browser printed of the page's console: one line per message.
std::vector<std::string> console(const std::string& err) {
  std::vector<std::string> said;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    if (line.find(":CONSOLE") != std::string::npos) said.push_back(line);
  }
  return said;
}

TEST(batchreport, inarealbrowser) {
  if (pathof("svm-train").empty())
    GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  if (pathof("chromium").empty()) {
    GTEST_SKIP() << "chromium (Debian package chromium) is missing: the batch report is not "
                    "loaded in a browser";
  }
  harness::scratch s;
  std::filesystem::create_directories(s.path("scans"));
  // Two scans with a grid and one without, named to be markup if the page pasted them in.
  for (const std::string name : {"<script>", "a&b 'c'"}) {
    ASSERT_EQ(
        harness::run("spotgen",
                     {"--width", "96", "--height", "96", "--rowperiod", "12", "--colperiod", "14",
                      "--radius", "3", "--seed", "5", "scans/" + name + ".pgm", "truth.txt"},
                     s.dir())
            .status,
        0);
  }
  const std::string hostile = "<img src=x onerror=document.title=7>";
  s.write("scans/" + hostile + ".pgm", blank);
  s.write("scans/" + hostile + ".txt", "");
  const harness::outcome batch = harness::run("gridfind", {"--batch", "root", "scans"}, s.dir());
  ASSERT_EQ(batch.status, 1) << batch.err;

  // The harness runs programs of the build's bin folder: the browser is reached from there.
  const std::string bin = std::filesystem::path(harness::program("gridfind")).parent_path();
  const std::string relative = std::filesystem::relative(pathof("chromium"), bin).string();
  const std::string url = "file://" + s.path("root/index.html");

  std::vector<std::string> dump = browser(s.path("profile-dom"));
  dump.insert(dump.end(), {"--dump-dom", url});
  const harness::outcome dom = harness::run(relative, dump, s.dir());
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_EQ(console(dom.err), std::vector<std::string>{}) << dom.err;
  const std::string& page = dom.out;
  const std::vector<std::string> rows = tablerows(page);
  ASSERT_EQ(rows.size(), 3u) << page;
  EXPECT_EQ(rows[0].rfind("<tr class=\"failed\">", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find("&lt;img src=x onerror=document.title=7&gt;.pgm"), std::string::npos)
      << rows[0];
  EXPECT_NE(rows[0].find("/failed.png\"><img src="), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("&lt;script&gt;.pgm"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("a&amp;b 'c'.pgm"), std::string::npos) << rows[2];
  for (std::size_t r = 1; r < 3; ++r) {
    EXPECT_EQ(rows[r].rfind("<tr class=\"found\">", 0), 0u) << rows[r];
    EXPECT_NE(rows[r].find("/grid.png\"><img src="), std::string::npos) << rows[r];
  }
  // The page's script ran to its end; no name became an element or changed the page.
  EXPECT_NE(page.find("<span id=\"shown\">3 of 3 shown</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("<title>gridfind batch root</title>"), std::string::npos) << page;
  EXPECT_EQ(count(page, "<script"), 1u) << page;
  EXPECT_EQ(count(page, "<img"), 3u) << page;
  // The file that is not a scan, listed below the scans as text.
  const std::vector<std::string> others = tablerows(page, "<table id=\"notscans\">");
  ASSERT_EQ(others.size(), 1u) << page;
  EXPECT_NE(others[0].find("<td>scans/&lt;img src=x onerror=document.title=7&gt;.txt</td>"),
            std::string::npos)
      << others[0];

  // The page as it renders, kept beside the tests for a person to look at.
  const std::string shot = std::string(ARTEFACTS) + "/batch-report.png";
  std::filesystem::create_directories(ARTEFACTS);
  std::filesystem::remove(shot);
  std::vector<std::string> take = browser(s.path("profile-shot"));
  take.insert(take.end(), {"--window-size=1400,600", "--screenshot=" + shot, url});
  const harness::outcome screenshot = harness::run(relative, take, s.dir());
  ASSERT_EQ(screenshot.status, 0) << screenshot.err;
  EXPECT_EQ(console(screenshot.err), std::vector<std::string>{}) << screenshot.err;
  std::error_code missing;
  EXPECT_GT(std::filesystem::file_size(shot, missing), 10000u) << shot;
}

}  // namespace
