#include "gridtrain.h"

#include <libsvm/svm.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "boundeq.h"
#include "linecompare.h"
#include "trainingset.h"

namespace gridtrain {

namespace {

// The next line of `text` without its newline, taken off the front.
std::string_view takeline(std::string_view& text) {
  const std::size_t end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

// The middle of lo and hi rounded up: every value from lo to hi minus it fits 32 bits, even
// from the least to the greatest (rounded down, the greatest would be 2^31 above it).
std::int32_t middleof(std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(lo) + hi + 1) >> 1);
}

void quiet(const char*) {}

// svm-train's parameters with "-t 0 -e tolerance": a C-SVC with a linear kernel, C 1, a cache
// of 100 MB, shrinking, and gamma 1 / 2 for its two features, which the linear kernel ignores.
svm_parameter svmtraindefaults() {
  svm_parameter p{};
  p.svm_type = C_SVC;
  p.kernel_type = LINEAR;
  p.degree = 3;
  p.gamma = 0.5;
  p.coef0 = 0;
  p.nu = 0.5;
  p.cache_size = 100;
  p.C = 1;
  p.eps = tolerance;
  p.p = 0.1;
  p.shrinking = 1;
  p.probability = 0;
  p.nr_weight = 0;
  p.weight_label = nullptr;
  p.weight = nullptr;
  return p;
}

}  // namespace

std::optional<midlineends> midlinesof(const segmentfamilies& f, bool horizontal) {
  const std::vector<segment>& other = horizontal ? f.vertical : f.horizontal;
  if (other.empty()) return std::nullopt;
  // sidelabel's nearest whole number: floor(v + 0.5) in double precision.
  auto nearest = [](float v) {
    return static_cast<std::int32_t>(std::floor(static_cast<double>(v) + 0.5));
  };
  midlineends ends;
  ends.byrow = !horizontal;
  ends.first = nearest(horizontal ? other.front().x0 : other.front().y0);
  ends.last = nearest(horizontal ? other.back().x0 : other.back().y0);
  return ends;
}

lineplan planline(std::string_view text, const std::optional<midlineends>& ends) {
  lineplan plan;
  std::vector<trainingpoint> points;
  bool malformed = false, seen[2] = {false, false};
  std::int32_t lo[2] = {std::numeric_limits<std::int32_t>::max(),
                        std::numeric_limits<std::int32_t>::max()};
  std::int32_t hi[2] = {std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::min()};
  while (!text.empty()) {
    trainingpoint p{};
    if (!readpoint(takeline(text), p)) {
      malformed = true;
      continue;
    }
    const std::int32_t along = ends && ends->byrow ? p.row : p.column;
    if (!ends || (along != ends->first && along != ends->last))
      seen[p.label == pointlabel::plus] = true;
    lo[0] = std::min(lo[0], p.column), hi[0] = std::max(hi[0], p.column);
    lo[1] = std::min(lo[1], p.row), hi[1] = std::max(hi[1], p.row);
    points.push_back(p);
  }
  if (!(seen[0] && seen[1])) return plan;
  if (malformed) {
    plan.what = verdict::failed;
    return plan;
  }
  plan.what = verdict::trained;
  plan.middle = {middleof(lo[0], hi[0]), middleof(lo[1], hi[1])};
  for (trainingpoint& p : points) {
    p.column -= plan.middle.column;
    p.row -= plan.middle.row;
  }
  plan.moved = std::move(points);
  return plan;
}

bool trainline(const std::vector<trainingpoint>& points, lineequation& line) {
  svm_set_print_string_function(quiet);
  // Each point as svm-train reads its data line: feature 1, feature 2 and the end mark.
  std::vector<svm_node> nodes;
  nodes.reserve(points.size() * 3);
  std::vector<double> labels;
  labels.reserve(points.size());
  for (const trainingpoint& p : points) {
    labels.push_back(p.label == pointlabel::plus ? 1 : -1);
    nodes.push_back({1, static_cast<double>(p.column)});
    nodes.push_back({2, static_cast<double>(p.row)});
    nodes.push_back({-1, 0});
  }
  std::vector<svm_node*> rows;
  rows.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) rows.push_back(&nodes[3 * i]);
  svm_problem problem{};
  problem.l = static_cast<int>(points.size());
  problem.y = labels.data();
  problem.x = rows.data();
  const svm_parameter parameters = svmtraindefaults();
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      svm_check_parameter(&problem, &parameters) != nullptr) {
    return false;
  }
  svm_model* model = svm_train(&problem, &parameters);
  if (model == nullptr) return false;
  boundeq::linesums sums;
  for (int i = 0; i < model->l; ++i) {
    const double c = model->sv_coef[0][i];
    sums.w1 += c * model->SV[i][0].value;
    sums.w2 += c * model->SV[i][1].value;
  }
  sums.rho = model->rho[0];
  sums.announced = sums.vectors = model->l;
  svm_free_and_destroy_model(&model);
  line = boundeq::scaleline(sums);
  return true;
}

lineresult placeline(linefamily family, const lineequation& model, origin middle, std::int32_t rows,
                     std::int32_t columns) {
  // x (column - c) + y (row - r) + r0 = 0 is x column + y row + (r0 - x c - y r) = 0.
  const lineequation moved{model.x, model.y,
                           model.r - model.x * middle.column - model.y * middle.row};
  const std::optional<gridline> placed = ::placeline(family, moved, rows, columns);
  lineresult result;
  result.line = {family, moved.x, moved.y, moved.r, placed ? placed->position : 0};
  result.what = placed ? verdict::trained : verdict::noline;
  return result;
}

tally count(const std::vector<lineresult>& results) {
  tally t;
  for (const lineresult& result : results) {
    switch (result.what) {
      case verdict::trained:
        ++t.trained;
        break;
      case verdict::oneclass:
        ++t.oneclass;
        break;
      case verdict::failed:
      case verdict::noline:
        ++t.failed;
        break;
    }
  }
  return t;
}

std::string summary(const tally& t) {
  std::string s = std::to_string(t.trained) + " lines trained";
  if (t.oneclass > 0)
    s += ", " + std::to_string(t.oneclass) + " border lines without spots on one side";
  if (t.failed > 0) s += ", " + std::to_string(t.failed) + " trainings failed";
  return s;
}

}  // namespace gridtrain
