// The score, the offset, the window mean, one fold with its file, and the period search.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "images.h"
#include "pitchfold.h"
#include "run.h"

namespace {

using pitchfold::failure;
using pitchfold::fault;

gridview<const double> view(const std::vector<double>& cells, std::int32_t columns) {
  return gridview<const double>(cells.data(), columns);
}

TEST(foldeddeviation, populationdeviation) {
  EXPECT_EQ(pitchfold::foldeddeviation(view({1, 2, 3, 4}, 2), 2, 2), std::sqrt(1.25));
  EXPECT_EQ(pitchfold::foldeddeviation(view({7}, 1), 1, 1), 0.0);
  // Two passes: the deviations from the mean are squared, not the values.
  EXPECT_EQ(pitchfold::foldeddeviation(view({1e9 + 1, 1e9 + 2, 1e9 + 3}, 3), 1, 3),
            std::sqrt(2.0 / 3.0));
  // Rows of 3 of which 2 are used.
  EXPECT_EQ(pitchfold::foldeddeviation(view({1, 3, 99, 5, 7, 99}, 3), 2, 2), std::sqrt(5.0));
  EXPECT_TRUE(std::isnan(pitchfold::foldeddeviation(view({}, 0), 0, 5)));
  EXPECT_TRUE(std::isnan(pitchfold::foldeddeviation(view({}, 0), 3, 0)));
}

TEST(findoffset, table) {
  const struct {
    const char* name;
    std::int32_t rows, columns;
    std::vector<double> cells;
    std::int32_t offset;
  } cases[] = {
      {"more columns: by row", 2, 3, {1, 2, 3, 4, 5, 0}, 1},
      {"more rows: by column", 3, 2, {1, 4, 2, 5, 3, 0}, 1},
      {"square: by column", 2, 2, {0, 3, 2, 1}, 1},
      {"equal sums: lowest index", 2, 3, {1, 1, 1, 1, 1, 1}, 0},
      // Column 1 holds more (6.9 against 6) but its grey levels add to 5 against 6.
      {"grey levels are truncated", 4, 3, {6, 2.5, 255, 0, 2.5, -250.5, 0, 1.9, 0, 0, 0, 0}, 0},
      {"all negative: largest sum", 2, 3, {-1, -2, -3, -4, -5, -6}, 0},
      {"no rows", 0, 4, {}, 0},
      {"no columns", 3, 0, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pitchfold::findoffset(view(c.cells, c.columns), c.rows, c.columns), c.offset)
        << c.name;
  }
}

TEST(rolling_avg, windows) {
  std::vector<pitchfold::scored> list;
  for (int k = 0; k < 320; ++k) list.push_back({4 + 0.125f * static_cast<float>(k), k * 1.0});
  const struct {
    std::int64_t k;
    double mean;
  } cases[] = {
      {1, 5},        // 0 ... 10
      {318, 313.5},  // 308 ... 319
      {100, 99.5},   // 90 ... 109
      {0, 4.5},      // 0 ... 9
      {319, 314},    // 309 ... 319
      {-5, 2},       // 0 ... 4
  };
  for (const auto& c : cases) EXPECT_EQ(pitchfold::rolling_avg(list, c.k, 10), c.mean) << c.k;
  EXPECT_EQ(pitchfold::rolling_avg(list, 50, 1), 49.5);
  EXPECT_TRUE(std::isnan(pitchfold::rolling_avg(list, 400, 10)));
  EXPECT_TRUE(std::isnan(pitchfold::rolling_avg({}, 0, 10)));
}

// An image and the production kernel over it.
struct folding {
  pitchfold::image image;
  pitchfold::streamfold kernel{image};
  pitchfold::source from{image, std::ref(kernel)};

  explicit folding(const pixels& p) : image(makeimage(p)) {}
};

// One fold with a name prefix in a scratch directory: the score, what was written to the
// output, the files made and the failure.
struct onefold {
  double score;
  std::string out;
  std::map<std::string, std::string> files;
  failure f;
};

onefold foldonce(const pitchfold::source& from, harness::scratch& s, float px, float py,
                 const char* prefix, int offsetflag) {
  onefold r;
  {
    textout out = textout::create(s.path("out").c_str());
    r.score = pitchfold::repeatevery(from, px, py, prefix, offsetflag, out, r.f);
    out.finish();
  }
  r.out = s.read("out").value_or("");
  for (const auto& entry : std::filesystem::directory_iterator(s.dir())) {
    const std::string name = entry.path().filename().string();
    if (name != "out" && entry.is_regular_file()) r.files[name] = s.read(name).value_or("");
  }
  return r;
}

// A 4 x 3 image; folded by 2 rows, cell (i, j) is image[i][j] + image[i + 2][j].
const pixels fourbythree{4, 3, {10, 20, 30, 1, 2, 3, 50, 60, 70, 5, 4, 3}};

TEST(repeatevery_test, folds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    pixels image;
    float px, py;
    const char* prefix;  // in the scratch directory, or none
    int offsetflag;
    fault what;
    std::optional<double> score;  // not a number when there are no cells; none: not checked
    std::map<std::string, std::string> files;
    std::string out;
  } cases[] = {
      // Cells 60 80 100 / 6 6 6: mean 43, squared deviations adding to 9014; the rows hold
      // 612 and 45 grey levels, and with more columns than rows the offset is a row.
      {"fold, file and offset",
       fourbythree,
       2,
       3,
       "pre",
       1,
       fault::none,
       std::sqrt(9014.0 / 6),
       {{"pre-2.000000-3.000000.pgm", harness::writtenpgm(3, 2, {153, 204, 255, 15, 15, 15})}},
       "0\n"},
      {"no prefix, no offset",
       fourbythree,
       2,
       3,
       nullptr,
       0,
       fault::none,
       std::sqrt(9014.0 / 6),
       {},
       ""},
      {"period below 1: no cells",
       fourbythree,
       0.5f,
       3,
       "p",
       1,
       fault::none,
       nan,
       {{"p-0.500000-3.000000.pgm", "P2\n3 0\n255\n"}},
       "0\n"},
      // 5 rows of which the last lies past the image, 4 columns of which the last does; by
      // column (4 <= 5), the sums are 239, 311, 384 and 0.
      {"periods beyond the image",
       fourbythree,
       5.5f,
       4,
       "w",
       1,
       fault::none,
       std::nullopt,
       {{"w-5.500000-4.000000.pgm",
         harness::writtenpgm(
             4, 5, {36, 72, 109, 0, 3, 7, 10, 0, 182, 218, 255, 0, 18, 14, 10, 0, 0, 0, 0, 0})}},
       "2\n"},
      {"no value above 0: no offset",
       {3, 4, std::vector<std::int32_t>(12, 0)},
       2,
       4,
       "z",
       1,
       fault::nooffset,
       0,
       {{"z-2.000000-4.000000.pgm", harness::writtenpgm(4, 2, std::vector<int>(8, 0))}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const folding image(c.image);
    harness::scratch s;
    const std::string prefix = c.prefix == nullptr ? "" : s.path(c.prefix);
    const onefold r = foldonce(image.from, s, c.px, c.py,
                               c.prefix == nullptr ? nullptr : prefix.c_str(), c.offsetflag);
    EXPECT_EQ(r.f.what, c.what);
    if (c.score && std::isnan(*c.score)) {
      EXPECT_TRUE(std::isnan(r.score)) << r.score;
    } else if (c.score) {
      EXPECT_EQ(r.score, *c.score);
    }
    EXPECT_EQ(r.files, c.files);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(repeatevery_test, files) {
  const folding image(fourbythree);
  harness::scratch s;
  // A file that cannot be created is skipped; the offset is printed all the same.
  const std::string missing = s.path("nofolder/f");
  onefold r = foldonce(image.from, s, 2, 3, missing.c_str(), 1);
  EXPECT_FALSE(r.f);
  EXPECT_EQ(r.out, "0\n");
  EXPECT_TRUE(r.files.empty());
  // A name longer than any the system takes is held whole and then cannot be created.
  const std::string longprefix = s.path(std::string(5000, 'n'));
  EXPECT_EQ(pitchfold::foldname(longprefix.c_str(), 2, 3), longprefix + "-2.000000-3.000000.pgm");
  r = foldonce(image.from, s, 2, 3, longprefix.c_str(), 1);
  EXPECT_FALSE(r.f);
  EXPECT_EQ(r.out, "0\n");
  // A file that opens but cannot take the data is a failure, with its name and error.
  std::filesystem::create_symlink("/dev/full", s.path("full-2.000000-3.000000.pgm"));
  const std::string full = s.path("full");
  r = foldonce(image.from, s, 2, 3, full.c_str(), 1);
  EXPECT_EQ(r.f.what, fault::writefailed);
  EXPECT_EQ(r.f.path, full + "-2.000000-3.000000.pgm");
  EXPECT_EQ(r.f.error, ENOSPC);
  EXPECT_EQ(r.out, "");
}

TEST(repeatevery_test, foldnames) {
  EXPECT_EQ(pitchfold::foldname("run", 12.5f, 640), "run-12.500000-640.000000.pgm");
  EXPECT_EQ(pitchfold::foldname("", 480, 1.0f / 3), "-480.000000-0.333333.pgm");
  EXPECT_EQ(pitchfold::foldname("a/b c", 43.99609375f, 1e10f),
            "a/b c-43.996094-10000000000.000000.pgm");
}

TEST(repeatevery_test, foldedimagetoolarge) {
  const folding image(fourbythree);
  harness::scratch s;
  for (const float p : {3e9f, 1e9f, std::numeric_limits<float>::infinity()}) {
    const onefold r = foldonce(image.from, s, p, 1e9f, nullptr, 1);
    EXPECT_EQ(r.f.what, fault::nomemory) << p;
    EXPECT_EQ(r.f.columns, 1e9);
    EXPECT_TRUE(std::isnan(r.score));
    EXPECT_EQ(r.out, "");
  }
}

struct search {
  double period;
  std::string out;
  std::vector<std::string> log;
  failure f;
};

// The search over a stand-in kernel: the fold of period p has deviation `deviation(p)` (the
// folded image holds +d and -d alternately, on an image of 2 x 2 pixels, so that its cell
// count is even), and the period score of p is floor(p) d.
class calcper_test : public testing::Test {
 protected:
  const pitchfold::image image = makeimage({2, 2, {0, 0, 0, 0}});
  std::function<double(float)> deviation;
  int folds = 0;  // the folds made since the last search began

  bool designedfold(float px, float py, gridview<double> cells, std::int32_t rows,
                    std::int32_t columns) {
    ++folds;
    const double d = deviation(px == static_cast<float>(image.rows()) ? py : px);
    for (std::int32_t i = 0; i < rows; ++i)
      for (std::int32_t j = 0; j < columns; ++j) cells[i][j] = (i * columns + j) % 2 == 0 ? d : -d;
    return true;
  }

  // The search along `axis`, its fine candidates logged as the driver logs them. The search
  // itself writes nothing on the error stream.
  search runsearch(pitchfold::foldaxis axis, float hint) {
    search r;
    harness::scratch s;
    folds = 0;
    auto logged = [&r](const pitchfold::finecandidate& c) {
      char line[128];
      std::snprintf(line, sizeof line, "(%f %f) -> %.16f", static_cast<double>(c.rowperiod),
                    static_cast<double>(c.columnperiod), c.score);
      r.log.push_back(line);
    };
    const pitchfold::source from{
        image, [this](float px, float py, gridview<double> cells, std::int32_t rows,
                      std::int32_t columns) { return designedfold(px, py, cells, rows, columns); }};
    testing::internal::CaptureStderr();
    {
      textout out = textout::create(s.path("out").c_str());
      r.period = pitchfold::calcper(from, axis, hint, logged, out, r.f);
      out.finish();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    r.out = s.read("out").value_or("");
    return r;
  }

  // Runs calcper with deviations d(p) = values[p] (0 for the periods not listed).
  search searchwith(const std::map<float, double>& values,
                    pitchfold::foldaxis axis = pitchfold::foldaxis::rows, float hint = 0) {
    deviation = [&values](float p) {
      const auto it = values.find(p);
      return it == values.end() ? 0.0 : it->second;
    };
    return runsearch(axis, hint);
  }
};

// The fold log line of the row search for candidate p with the stand-in's 2 columns.
std::string rowlog(double p, double score) {
  char line[128];
  std::snprintf(line, sizeof line, "(%f 2.000000) -> %.16f", p, score);
  return line;
}

TEST_F(calcper_test, equalratiosgotothesmallerperiod) {
  // Two isolated peaks, 40 and 80, each 20 times the mean of its window; a fine candidate
  // (10 + 1/256, which the coarse scan does not visit) with the best score exactly does not
  // replace it.
  const search r = searchwith({{10.0f, 4}, {20.0f, 4}, {10.00390625f, 4}});
  EXPECT_FALSE(r.f);
  EXPECT_EQ(r.period, 10.0);
  EXPECT_EQ(r.out, "10.000000\n");
  ASSERT_EQ(r.log.size(), 256u);
  EXPECT_EQ(r.log.front(), "(9.500000 2.000000) -> 0.0000000000000000");
  EXPECT_EQ(r.log[128], "(10.000000 2.000000) -> 40.0000000000000000");
  EXPECT_EQ(r.log[129], "(10.003906 2.000000) -> 40.0000000000000000");
  EXPECT_EQ(r.log.back(), "(10.496094 2.000000) -> 0.0000000000000000");
}

TEST_F(calcper_test, highestratiowinsoverhighestscore) {
  // The peak at 20 scores 2000 but stands on a shoulder: ratio 2000 / 197.5.
  const search r = searchwith({{10.0f, 4}, {19.875f, 50}, {20.0f, 100}, {20.125f, 50}});
  EXPECT_EQ(r.out, "10.000000\n");
}

TEST_F(calcper_test, nopeak) {
  std::map<float, double>
      shoulder;  // 800 and 900 at 38 ... 46, then 0, 10, 0: 10 is below the mean
  for (int k = 38; k <= 46; ++k) shoulder[4 + 0.125f * static_cast<float>(k)] = 100;
  shoulder[10.0f] = 1;
  const struct {
    const char* name;
    std::map<float, double> values;
  } cases[] = {
      {"blank", {}},
      {"plateau", {{10.0f, 4}, {10.125f, 4}}},
      {"first and last candidates", {{4.0f, 5}, {43.875f, 5}}},
      {"not above the window mean", shoulder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const search r = searchwith(c.values);
    EXPECT_EQ(r.f.what, fault::nopeak);
    EXPECT_EQ(r.f.axis, pitchfold::foldaxis::rows);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.log.empty());
  }
  EXPECT_EQ(searchwith({}, pitchfold::foldaxis::columns).f.axis, pitchfold::foldaxis::columns);
}

TEST_F(calcper_test, fineranges) {
  const struct {
    const char* name;
    std::map<float, double> values;
    float hint;
    std::size_t candidates;
    std::string first, last, out;
  } cases[] = {
      {"coarse best at the second candidate",
       {{4.125f, 3}},
       0,
       160,
       rowlog(4, 0),
       rowlog(4.62109375, 0),
       "4.125000\n"},
      {"coarse best at the next to last",
       {{43.75f, 3}},
       0,
       192,
       rowlog(43.25, 0),
       rowlog(43.99609375, 0),
       "43.750000\n"},
      {"hint 4.25", {}, 4.25f, 192, rowlog(4, 0), rowlog(4.74609375, 0), "4.250000\n"},
      {"hint 44.5", {}, 44.5f, 0, "", "", "44.500000\n"},
      {"hint 3", {}, 3, 0, "", "", "3.000000\n"},
      {"hint 1", {}, 1, 0, "", "", "1.000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const search r = searchwith(c.values, pitchfold::foldaxis::rows, c.hint);
    EXPECT_FALSE(r.f);
    EXPECT_EQ(r.out, c.out);
    ASSERT_EQ(r.log.size(), c.candidates);
    if (c.candidates == 0) continue;
    EXPECT_EQ(r.log.front(), c.first);
    EXPECT_EQ(r.log.back(), c.last);
  }
}

TEST_F(calcper_test, improvementsextendthescan) {
  // d(p) = p from 10 up to 12: the coarse peak is 11.875 and every fine candidate below 12
  // improves on the last, so the range ends at 11.99609375 + 0.5.
  deviation = [](float p) { return p >= 10 && p < 12 ? static_cast<double>(p) : 0.0; };
  const search r = runsearch(pitchfold::foldaxis::rows, 0);
  EXPECT_EQ(r.out, "11.996094\n");
  EXPECT_EQ(r.period, 11.99609375);
  ASSERT_EQ(r.log.size(), 287u);
  EXPECT_EQ(r.log.front(), rowlog(11.375, 11 * 11.375));
  EXPECT_EQ(r.log.back(), rowlog(12.4921875, 0));
}

TEST_F(calcper_test, columnsearchlogsthefullheightfirst) {
  deviation = [](float p) { return p == 7.5f ? 2.0 : 0.0; };
  const search r = runsearch(pitchfold::foldaxis::columns, 7.5f);
  EXPECT_EQ(r.out, "7.500000\n");
  ASSERT_EQ(r.log.size(), 256u);
  EXPECT_EQ(r.log.front(), "(2.000000 7.000000) -> 0.0000000000000000");
  EXPECT_EQ(r.log[128], "(2.000000 7.500000) -> 14.0000000000000000");
}

TEST_F(calcper_test, startisfoldedonce) {
  // The start's own fine candidate takes its score instead of a second fold: a hint gives
  // 1 + 255 folds for 256 candidates, a coarse scan 320 + 255.
  deviation = [](float p) { return p == 7.5f ? 2.0 : 0.0; };
  EXPECT_EQ(runsearch(pitchfold::foldaxis::rows, 7.5f).log.size(), 256u);
  EXPECT_EQ(folds, 256);
  EXPECT_EQ(runsearch(pitchfold::foldaxis::rows, 0).log.size(), 256u);
  EXPECT_EQ(folds, 320 + 255);
}

TEST_F(calcper_test, failedfoldendsthesearch) {
  deviation = [](float) { return 1.0; };
  const search r = runsearch(pitchfold::foldaxis::rows, 3e9f);
  EXPECT_EQ(r.f.what, fault::nomemory);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.log.empty());
}

}  // namespace
