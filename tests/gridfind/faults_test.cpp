// gridfind when the world around it fails: a disk that fills up under a run, and two batches
// writing into one root at once. Whatever happens, OUTDIR holds the earlier results whole or the
// new ones whole, a failure says why, and every scan ends with one row.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batchscans.h"
#include "onpath.h"
#include "resultsets.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

std::string lastline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

using resultsets::resultsin;

// gridfind run over a complete earlier run on disks of many sizes, the scan on the same disk:
// a run that finds no room fails with the reason and leaves the earlier set whole; one that
// finds room leaves the new set whole; and no work folder is left either way.
TEST(gridfindfaults, afulldisk) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  const std::optional<std::vector<std::string>> shell = harness::mountnamespace(s);
  if (!shell) GTEST_SKIP() << "no mount namespace here, so no small disk to fill";
  ASSERT_TRUE(resultsets::maketwosets(s));
  const auto earlier = resultsin(s, "earlier");
  const auto fresh = resultsin(s, "new");

  // Inside the namespace: a disk of $1 KB holding the earlier run and the scan, gridfind on
  // it, and what it left copied out, since the disk goes with the namespace.
  const std::string script =
      "mkdir -p disk && mount -t tmpfs -o size=\"$1\"k none disk && cp -a earlier disk/out &&"
      " cp scan.pgm disk/ && cd disk && { \"$0\" -q scan.pgm out 2>../err; echo $? >../status; }"
      " && cp -a out ../after";
  int failed = 0, found = 0;
  for (int kb = 500; kb <= 1300; kb += 100) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    fs::remove_all(s.path("after"));
    std::vector<std::string> words(shell->begin() + 1, shell->end());
    words.insert(words.end(),
                 {"/bin/sh", "-c", script, harness::program("gridfind"), std::to_string(kb)});
    ASSERT_EQ(harness::run(shell->front(), words, s.dir()).status, 0);
    const std::string err = s.read("err").value_or("");
    const std::string status = s.read("status").value_or("");
    const auto left = resultsin(s, "after");
    if (status == "0\n") {
      ++found;
      EXPECT_TRUE(left == fresh) << "the new set, whole";
    } else {
      ++failed;
      EXPECT_EQ(status, "1\n") << err;
      EXPECT_TRUE(left == earlier) << "the earlier set, whole";
      const std::string said = lastline(err), why = ": no space left on the disk of out";
      EXPECT_EQ(said.rfind("gridfind: ", 0), 0u) << err;
      ASSERT_GT(said.size(), why.size()) << err;
      EXPECT_EQ(said.substr(said.size() - why.size()), why) << err;
      EXPECT_EQ(said.find(".gridfind.work"), std::string::npos) << "a work file named: " << said;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(s.path("after"))) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name.rfind(".gridfind.", 0), 0u) << name << " left";
    }
  }
  // The sizes reach from too small for the run to enough for it.
  EXPECT_GT(failed, 0);
  EXPECT_GT(found, 0);
}

// Two batches started together on one root, round after round: one over a folder, the other
// over scans of it and of another folder. Both end well, no scan of one is failed for the
// other's sake, and the summary left holds every scan once, with the row its folder holds.
TEST(gridfindfaults, twobatchesononeroot) {
  if (!onpath("svm-train")) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is missing";
  harness::scratch s;
  batchscans::makescans(s, "scans", 6);
  batchscans::makescans(s, "more", 1);
  fs::rename(s.path("more/s01.pgm"), s.path("more/t01.pgm"));
  const std::vector<std::vector<std::string>> batches = {
      {"-j", "3", "--batch", "root", "scans"},
      {"-j", "2", "--batch", "root", "scans/s01.pgm", "scans/s04.pgm", "more"}};
  const std::vector<std::string> names = {"s01", "s02", "s03", "s04", "s05", "s06", "t01"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "into a new root" : "into a root whose rows hold");
    harness::outcome ends[2];
    std::thread other([&] { ends[1] = harness::run("gridfind", batches[1], s.dir()); });
    ends[0] = harness::run("gridfind", batches[0], s.dir());
    other.join();
    for (const harness::outcome& o : ends) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err.find("another gridfind is writing"), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find("cannot write"), std::string::npos) << o.err;
    }
    const std::vector<std::string> rows =
        batchscans::lines(s.read("root/summary.tsv").value_or(""));
    ASSERT_EQ(rows.size(), names.size() + 1);
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(rows[k + 1] + "\n", s.read("root/" + names[k] + "/row.tsv")) << names[k];
      EXPECT_EQ(batchscans::split(rows[k + 1], '\t')[1], "0") << rows[k + 1];
    }
  }
}

}  // namespace
