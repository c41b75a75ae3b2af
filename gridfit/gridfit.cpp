#include "gridfit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "blocks.h"
#include "cells.h"
#include "consensus.h"
#include "detect.h"
#include "median.h"
#include "warnings.h"
#include "warp.h"

namespace gridfit {

namespace {

// Groups far from the usual pixel count are merged blobs or specks, not spots.
constexpr double oddabove = 1.7, oddbelow = 0.2;
// Usual counts tried beyond the first (buildlargergrid), each of the groups beyond the last's odd
// limit.
constexpr int largercounts = 2;
// A group holding this share of the image has swallowed the background around the spots; so has
// one of a smaller share that is far larger than the usual spot.
constexpr double mergedshare = 0.2, largeshare = 0.05, largefactor = 20;
// No credible grid: fewer than half the spots on the lattice, or residuals this large against
// the spot size or the shorter period: spots of a grid lie within 0.02 of a period on average
// even when faint, two blocks linked as one (1.2 periods apart) 0.066 of it.
constexpr double leastinliers = 0.5, largestresidual = 0.25, largestshare = 0.05;
// Nor is a lattice of fewer spots than a 3 x 3 array whose longer period is this many times
// their size: any three groups lie on a lattice, a few blobs on one of a period of hundreds.
constexpr std::int64_t fewspots = 9;
constexpr double sparseperiod = 3;
// Outliers that may be a second lattice: at least this many, and this share of the centres; they
// are one when this share of them lies on one lattice whose periods or turn differ from the
// first's by more than these.
constexpr std::int64_t secondleast = 20;
constexpr double secondshare = 0.15, secondinliers = 0.5;
constexpr double otherperiod = 0.05, otherturn = 2;  // share of the period, degrees
// A second lattice's centres lie within this share of its shorter period of it on average:
// scattered specks lie about a quarter of a period off any lattice the walk gives them.
constexpr double secondresidual = 0.1;
// Centres off the lattice that stand in for its spots, this share of the centres, are a second
// lattice even where their own fit fails: laid over the first, its spots merge with the first's
// into groups of the usual size whose centres lie off the first and on the two lattices' beat,
// not on the second (0.41 of the centres). Specks of the spots' size lie in cells that hold a spot
// or beyond the array (0.05 of the centres stand in for a spot with 300 specks to 250 spots).
constexpr double displacedshare = 0.25;
// A hint is contradicted when the period found is further than this share from it.
constexpr double hintshare = 0.1;
constexpr double degreesperradian = 57.29577951308232;
// The spots found on the scan alone give a grid when its empty cells are fewer than this share
// of its spots used (a third of the cells) and it uses at least this share of them: noise found
// as spots gives a few cells of a loose lattice.
constexpr double leastfilled = 0.5, leastdetectedused = 0.5;

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

double median(std::vector<double> v) {
  return medianinplace(v);
}

// A phase's verdict: `found` to go on, or why nothing was found.
struct verdict {
  gridoutcome outcome = gridoutcome::found;
  std::string problem;
};

verdict failure(gridoutcome outcome, std::string problem) {
  return {outcome, std::move(problem)};
}

// The usual pixel count of the groups of more than `above` pixels: their median, of those the
// border does not cut when there are any; 0 when no group is that large.
double usualcount(const std::vector<spot>& spots, double above) {
  std::vector<double> counts, cutcounts;
  for (const spot& s : spots) {
    const double count = static_cast<double>(s.pixels);
    if (count <= above) continue;
    (s.rowcut || s.columncut ? cutcounts : counts).push_back(count);
  }
  if (counts.empty()) counts.swap(cutcounts);
  return counts.empty() ? 0 : median(std::move(counts));
}

// Whether the groups can be spots at all; `usual` becomes their usual pixel count.
verdict screengroups(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     double& usual) {
  if (spots.empty()) return failure(gridoutcome::nospots, "no spots in the masked image");
  std::vector<double> allcounts;
  std::int64_t largest = 0, covered = 0;
  for (const spot& s : spots) {
    covered += s.pixels;
    allcounts.push_back(static_cast<double>(s.pixels));
    largest = std::max(largest, s.pixels);
  }
  if (covered == static_cast<std::int64_t>(rows) * columns) {
    return failure(gridoutcome::nospots, "no spots: the mask keeps every pixel");
  }
  usual = usualcount(spots, 0);
  const double image = static_cast<double>(rows) * columns;
  const double share = static_cast<double>(largest) / image;
  if (share >= mergedshare ||
      (share >= largeshare && static_cast<double>(largest) >= largefactor * median(allcounts))) {
    return failure(gridoutcome::merged,
                   "one group covers " + fixed(100 * share, 0) +
                       "% of the image: the spots are merged with the background");
  }
  return {};
}

// The spots of the usual size enter the lattice fit; a cut spot only needs to be no larger, and
// a corner spot gives neither coordinate. The rest are odd.
std::vector<centre> choosecentres(const std::vector<spot>& spots, double usual,
                                  std::vector<spotstatus>& status) {
  std::vector<centre> centres;
  status.assign(spots.size(), spotstatus::used);
  for (std::size_t n = 0; n < spots.size(); ++n) {
    const spot& s = spots[n];
    const double count = static_cast<double>(s.pixels);
    const bool cut = s.rowcut || s.columncut;
    if (count > oddabove * usual || (!cut && count < oddbelow * usual)) {
      status[n] = spotstatus::odd;
      continue;
    }
    if (cut) status[n] = spotstatus::border;
    if (s.rowcut && s.columncut) continue;  // a corner spot gives neither coordinate
    centres.push_back({s.centre, !s.rowcut, !s.columncut});
  }
  return centres;
}

// Whether the lattice holds enough of the centres.
verdict judgelattice(const latticefit& fit, std::size_t centres) {
  if (!fit.problem.empty()) return failure(gridoutcome::nogrid, "no grid: " + fit.problem);
  if (static_cast<double>(fit.inliers) < leastinliers * static_cast<double>(centres)) {
    return failure(gridoutcome::nogrid, "no credible grid: only " + std::to_string(fit.inliers) +
                                            " of " + std::to_string(centres) +
                                            " spots lie on one lattice");
  }
  return {};
}

// Whether the first lattice's outliers lie on a second lattice of their own: then one grid over
// both would be wrong, and the scan holds two grids.
verdict judgesecond(const std::vector<centre>& centres, const latticefit& fit) {
  std::vector<centre> rest;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (!fit.inlier[k]) rest.push_back(centres[k]);
  }
  const double share = static_cast<double>(rest.size()) / static_cast<double>(centres.size());
  if (static_cast<std::int64_t>(rest.size()) < secondleast || share < secondshare) return {};
  const latticefit second = fitlattice(rest);
  const bool own =
      second.problem.empty() && second.inliers >= secondleast &&
      static_cast<double>(second.inliers) >= secondinliers * static_cast<double>(rest.size()) &&
      second.rms <=
          secondresidual * std::min(length(second.grid.rowstep), length(second.grid.columnstep));
  if (!own) {
    const std::size_t displaced = displacedspots(centres, fit);
    if (static_cast<double>(displaced) < displacedshare * static_cast<double>(centres.size())) {
      return {};
    }
    return failure(
        gridoutcome::twolattices,
        "no credible grid: " + std::to_string(displaced) + " of " + std::to_string(centres.size()) +
            " spots of the usual size lie off the lattice of periods " +
            fixed(length(fit.grid.rowstep), 2) + " x " + fixed(length(fit.grid.columnstep), 2) +
            " in its empty cells, on no lattice of their own: a second grid laid "
            "over it, its spots merged with the first's? crop the scan to one grid");
  }
  auto turn = [](const fittedlattice& g) {
    return std::atan2(g.columnstep.row, g.columnstep.column) * degreesperradian;
  };
  const double a = length(fit.grid.rowstep), b = length(fit.grid.columnstep);
  const double c = length(second.grid.rowstep), d = length(second.grid.columnstep);
  const bool sameperiods =
      std::fabs(c / a - 1) <= otherperiod && std::fabs(d / b - 1) <= otherperiod;
  if (sameperiods && std::fabs(turn(second.grid) - turn(fit.grid)) <= otherturn) return {};
  return failure(gridoutcome::twolattices,
                 "no credible grid: two lattices, " + std::to_string(fit.inliers) +
                     " spots on one of periods " + fixed(a, 2) + " x " + fixed(b, 2) + " and " +
                     std::to_string(second.inliers) + " on another of periods " + fixed(c, 2) +
                     " x " + fixed(d, 2) + " turned " +
                     fixed(turn(second.grid) - turn(fit.grid), 1) +
                     " degrees from it; crop the scan to one grid");
}

// Whether the spots inside the image span two rows and two columns (one of either for a block
// cut to a line) and lie close to the lattice for their size and its period; a block cut to a
// line takes its lattice from a whole neighbour, so its few spots stand.
verdict judgerange(const cellrange& range, const fittedlattice& grid, double rms,
                   const gridresult& result, bool oneline) {
  const double spotheight = result.spotheight, spotwidth = result.spotwidth;
  const double shorter = std::min(length(grid.rowstep), length(grid.columnstep));
  const double longer = std::max(length(grid.rowstep), length(grid.columnstep));
  const bool onerow = range.firstrow == range.lastrow;
  const bool onecolumn = range.firstcolumn == range.lastcolumn;
  if (!range.any || (onerow && (!oneline || onecolumn))) {
    return failure(gridoutcome::nogrid, "no grid: fewer than two spot rows");
  }
  if (onecolumn && !oneline) {
    return failure(gridoutcome::nogrid, "no grid: fewer than two spot columns");
  }
  if (rms > largestresidual * std::min(spotheight, spotwidth) || rms > largestshare * shorter) {
    return failure(gridoutcome::nogrid, "no credible grid: the spots lie " + fixed(rms, 2) +
                                            " px off the lattice on average");
  }
  if (!oneline && result.used < fewspots &&
      longer > sparseperiod * std::max(spotheight, spotwidth)) {
    return failure(gridoutcome::nogrid,
                   "no credible grid: only " + std::to_string(result.used) +
                       " spots lie on a lattice of period " + fixed(longer, 1) +
                       " px, many times their size; if the spots are faint, try --threshold");
  }
  return {};
}

// Whether the periods found agree with the hinted ones.
verdict judgehint(const gridresult& result, const gridoptions& options) {
  const double rowperiod = result.rowperiod(), columnperiod = result.columnperiod();
  if (options.hintrow > 0 && std::fabs(rowperiod / options.hintrow - 1) > hintshare) {
    return failure(gridoutcome::contradicted, "the spot rows lie " + fixed(rowperiod, 2) +
                                                  " px apart, not " + fixed(options.hintrow, 2) +
                                                  " as hinted");
  }
  if (options.hintcolumn > 0 && std::fabs(columnperiod / options.hintcolumn - 1) > hintshare) {
    return failure(gridoutcome::contradicted, "the spot columns lie " + fixed(columnperiod, 2) +
                                                  " px apart, not " + fixed(options.hintcolumn, 2) +
                                                  " as hinted");
  }
  return {};
}

// Cell 0, 0 becomes the first row and column inside the image.
void renumber(const cellrange& range, fittedlattice& grid, placement& places, gridresult& result) {
  grid.renumber(range.firstrow, range.firstcolumn);
  for (std::size_t n = 0; n < places.gridrow.size(); ++n) {
    places.gridrow[n] -= range.firstrow;
    places.gridcolumn[n] -= range.firstcolumn;
  }
  result.grid = grid;
  result.firstrow = 0;
  result.lastrow = range.lastrow - range.firstrow;
  result.firstcolumn = 0;
  result.lastcolumn = range.lastcolumn - range.firstcolumn;
}

}  // namespace

double gridresult::rowperiod() const {
  return length(grid.rowstep);
}
double gridresult::columnperiod() const {
  return length(grid.columnstep);
}
double gridresult::rotation() const {
  return std::atan2(grid.columnstep.row, grid.columnstep.column) * degreesperradian;
}

namespace {

// A result of the spots of an image, nothing found in it yet.
gridresult startresult(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns) {
  gridresult result;
  result.rows = rows;
  result.columns = columns;
  result.spots = static_cast<std::int64_t>(spots.size());
  return result;
}

// The grid of the spots from their lattice fit on: the cells, the range inside the image, the
// judgements, the lines and the table.
gridresult finishgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                      const gridoptions& options, placement& places, latticefit& fit,
                      const std::vector<centre>& centres, bool oneline) {
  gridresult result = startresult(spots, rows, columns);
  const auto fail = [&](verdict v) {
    result.outcome = v.outcome;
    result.problem = std::move(v.problem);
    // The lattice refused (renumbered once the range is known) and the size of its spots, for
    // a picture of the failure.
    if (fit.problem.empty() && result.spotheight == 0) {
      usedsize(spots, places, result.used, result.spotheight, result.spotwidth);
    }
    result.refused = fit.problem.empty() && result.spotheight > 0 && result.spotwidth > 0;
    if (result.refused) result.grid = fit.grid;
    return result;
  };
  verdict v;
  if ((v = judgelattice(fit, centres.size())).outcome != gridoutcome::found) return fail(v);
  if ((v = judgesecond(centres, fit)).outcome != gridoutcome::found) return fail(v);

  placespots(spots, fit.grid, places);
  markclutter(fit.grid, rows, columns, places);
  trimedges(fit.grid, rows, columns, places);
  const cellrange range = rangeinside(places, fit.grid, rows, columns);
  usedsize(spots, places, result.used, result.spotheight, result.spotwidth);
  v = judgerange(range, fit.grid, fit.rms, result, oneline);
  if (v.outcome != gridoutcome::found) return fail(v);

  renumber(range, fit.grid, places, result);
  result.rms = fit.rms;
  if ((v = judgehint(result, options)).outcome != gridoutcome::found) return fail(v);

  const std::size_t rowcount = static_cast<std::size_t>(result.lastrow) + 1;
  const std::size_t columncount = static_cast<std::size_t>(result.lastcolumn) + 1;
  const double tolerance = std::max(2 * trimdeviations * fit.deviation, 2 * trimfloor);
  if (result.grid.warp) {
    result.lines =
        warpedgaplines(spots, places, result.grid, rowcount, columncount, tolerance, rows, columns);
  } else {
    const linepoints points = pointsoflines(spots, places, rowcount, columncount);
    result.scatter = linescatter(points, result.grid, tolerance);
    result.latticelines = result.scatter <= latticebreakeven;
    result.lines = fitgaplines(points, result.grid, tolerance, rows, columns, options.latticeslopes,
                               result.latticelines);
  }
  celltable cells = maketable(spots, places, result.grid, rowcount, columncount, rows, columns);
  result.table = std::move(cells.cells);
  result.clutter = std::move(cells.clutter);
  result.missing = cells.missing;
  result.warnings = cellwarnings(result.table, result.lastrow + 1, result.lastcolumn + 1);
  if (result.grid.warp) {
    std::string problem = judgewarp(result);
    if (!problem.empty()) return fail(failure(gridoutcome::nogrid, std::move(problem)));
  }
  return result;
}

// The grid of one block from its own spots; the strays are outliers, kept out of every fit. A
// block cut to one spot row or column takes its other step from `neighbour`'s lattice.
gridresult buildblock(const std::vector<spot>& spots, const std::vector<bool>& strays,
                      std::int32_t rows, std::int32_t columns, const gridoptions& options,
                      double usual, const fittedlattice* neighbour) {
  placement places;
  std::vector<centre> centres = choosecentres(spots, usual, places.status);
  std::vector<centre> kept;
  std::size_t next = 0;  // the centre of spot n, as choosecentres made them
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (places.status[n] == spotstatus::odd) continue;
    if (strays[n]) places.status[n] = spotstatus::outlier;
    if (spots[n].rowcut && spots[n].columncut) continue;  // no centre
    if (!strays[n]) kept.push_back(centres[next]);
    ++next;
  }
  centres.swap(kept);
  latticefit fit = neighbour ? guidedfit(centres, *neighbour) : fitlattice(centres);
  return finishgrid(spots, rows, columns, options, places, fit, centres, neighbour != nullptr);
}

// The lattice of the whole block found nearest block k in block rows and columns; none when no
// whole block was found.
const fittedlattice* nearestwhole(const blocklayout& layout, const std::vector<gridresult>& built,
                                  std::size_t k) {
  const fittedlattice* nearest = nullptr;
  std::int32_t least = INT32_MAX;
  for (std::size_t other = 0; other < built.size(); ++other) {
    const blockplace& a = layout.blocks[k];
    const blockplace& b = layout.blocks[other];
    if (b.oneline || built[other].outcome != gridoutcome::found) continue;
    const std::int32_t apart =
        std::abs(a.blockrow - b.blockrow) + std::abs(a.blockcolumn - b.blockcolumn);
    if (apart < least) {
      least = apart;
      nearest = &built[other].grid;
    }
  }
  return nearest;
}

// The grids of the blocks of `layout`, merged block after block; the whole takes the lattice,
// the range and the spot size of the block with the most spots used.
gridresult buildblocks(const std::vector<spot>& spots, const blocklayout& layout, std::int32_t rows,
                       std::int32_t columns, const gridoptions& options, double usual) {
  std::vector<gridresult> built(layout.blocks.size());
  // The whole blocks first: a block cut to a line takes a step of the nearest of them.
  for (const bool oneline : {false, true}) {
    for (std::size_t k = 0; k < layout.blocks.size(); ++k) {
      if (layout.blocks[k].oneline != oneline) continue;
      std::vector<spot> own;
      std::vector<bool> strays;
      for (std::size_t n = 0; n < spots.size(); ++n) {
        if (layout.blockof[n] != k) continue;
        own.push_back(spots[n]);
        strays.push_back(layout.stray[n]);
      }
      const fittedlattice* neighbour = oneline ? nearestwhole(layout, built, k) : nullptr;
      if (oneline && neighbour == nullptr) continue;  // a whole block failed: it says why
      built[k] = buildblock(own, strays, rows, columns, options, usual, neighbour);
    }
  }
  gridresult whole = startresult(spots, rows, columns);
  whole.blockrows = layout.blockrows;
  whole.blockcolumns = layout.blockcolumns;
  double squares = 0;
  std::int64_t most = -1;
  for (std::size_t k = 0; k < layout.blocks.size(); ++k) {
    const blockplace& place = layout.blocks[k];
    gridresult& block = built[k];
    if (block.outcome != gridoutcome::found) {
      whole.outcome = block.outcome;
      whole.grid = block.grid;
      whole.refused = block.refused;
      whole.problem = "block " + std::to_string(place.number) + " (block row " +
                      std::to_string(place.blockrow) + ", block column " +
                      std::to_string(place.blockcolumn) + "): " + block.problem;
      return whole;
    }
    for (const std::string& w : block.warnings) {
      whole.warnings.push_back("block " + std::to_string(place.number) + ": " + w);
    }
    for (gapline& g : block.lines) g.block = place.number;
    for (spotrecord& r : block.table) r.block = place.number;
    for (spotrecord& r : block.clutter) r.block = place.number;
    whole.lines.insert(whole.lines.end(), block.lines.begin(), block.lines.end());
    whole.table.insert(whole.table.end(), block.table.begin(), block.table.end());
    whole.clutter.insert(whole.clutter.end(), block.clutter.begin(), block.clutter.end());
    whole.used += block.used;
    whole.missing += block.missing;
    squares += block.rms * block.rms * static_cast<double>(block.used);
    if (block.used > most) {
      most = block.used;
      whole.grid = block.grid;
      whole.lastrow = block.lastrow;
      whole.lastcolumn = block.lastcolumn;
      whole.spotheight = block.spotheight;
      whole.spotwidth = block.spotwidth;
    }
    whole.blocks.push_back({place.number, place.blockrow, place.blockcolumn, block.grid,
                            block.lastrow, block.lastcolumn, block.spots, block.used, block.missing,
                            block.rms, block.spotheight, block.spotwidth, block.scatter,
                            block.latticelines});
  }
  whole.rms = whole.used > 0 ? std::sqrt(squares / static_cast<double>(whole.used)) : 0;
  return whole;
}

// Whether a grid of the spots found on the scan alone stands. Spots missed among faint ones
// leave gaps that look like those between printed blocks, so such a grid stands as one block.
bool credible(const gridresult& detected) {
  const double used = static_cast<double>(detected.used);
  return detected.outcome == gridoutcome::found && detected.blocks.empty() &&
         static_cast<double>(detected.missing) <= leastfilled * used &&
         used >= leastdetectedused * static_cast<double>(detected.spots);
}

// The grid of the spots whose pixel count is close to `usual`.
gridresult gridofcount(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                       const gridoptions& options, double usual) {
  placement places;
  const std::vector<centre> centres = choosecentres(spots, usual, places.status);
  latticefit fit = fitlattice(centres);
  if (fit.problem.empty()) {
    const blocklayout layout = findblocks(spots, places.status, rows, columns, fit.grid);
    if (!layout.blocks.empty()) return buildblocks(spots, layout, rows, columns, options, usual);
    warpfit(centres, fit);
  }
  return finishgrid(spots, rows, columns, options, places, fit, centres, false);
}

}  // namespace

gridresult buildgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     const gridoptions& options) {
  double usual = 0;
  const verdict v = screengroups(spots, rows, columns, usual);
  if (v.outcome != gridoutcome::found) {
    gridresult result = startresult(spots, rows, columns);
    result.outcome = v.outcome;
    result.problem = v.problem;
    return result;
  }
  return gridofcount(spots, rows, columns, options, usual);
}

std::optional<gridresult> buildlargergrid(const std::vector<spot>& spots, std::int32_t rows,
                                          std::int32_t columns, const gridoptions& options) {
  double usual = 0;
  if (screengroups(spots, rows, columns, usual).outcome != gridoutcome::found) return {};
  for (int k = 0; k < largercounts; ++k) {
    usual = usualcount(spots, oddabove * usual);
    if (usual == 0) break;
    gridresult larger = gridofcount(spots, rows, columns, options, usual);
    if (larger.outcome == gridoutcome::found) return larger;
  }
  return {};
}

namespace {

// A scan without a grid: the boxes of its spots, for a picture of the failure; when a lattice was
// fitted and refused, the groups far from the usual size, which never entered its fit, are its
// clutter instead.
void splitfound(const std::vector<spot>& spots, gridresult& result) {
  std::vector<spotstatus> status(spots.size(), spotstatus::used);
  if (result.refused) choosecentres(spots, usualcount(spots, 0), status);
  result.clutter = refusedclutter(spots, status, result.grid, result.found);
}

// The most credible grid of the spots detected on the flattened scan at each width, when any is;
// or the first width's verdict of two lattices.
std::optional<gridresult> detectgrid(gridview<const std::int32_t> grey, const flattened& flat,
                                     std::int32_t rows, std::int32_t columns,
                                     const gridoptions& options) {
  gridoptions faint = options;
  faint.latticeslopes = true;
  std::optional<gridresult> best;
  const std::vector<std::int32_t> levels = levelled(flat);
  for (const std::int32_t width : detectionwidths) {
    const std::vector<spot> spots = detectspots(grey, flat, levels, rows, columns, width);
    gridresult detected = buildgrid(spots, rows, columns, faint);
    if (detected.outcome == gridoutcome::twolattices) {
      for (const spot& s : spots) detected.found.push_back(s.box);
      return detected;
    }
    if (!credible(detected)) continue;
    if (!best || detected.used > best->used) best = std::move(detected);
  }
  return best;
}

// Whether every pixel of the scan holds one value: no spot shows at any width then.
bool onevalue(gridview<const std::int32_t> grey, std::int32_t rows, std::int32_t columns) {
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::int32_t* values = grey[row];
    if (std::any_of(values, values + columns, [&](std::int32_t v) { return v != grey[0][0]; }))
      return false;
  }
  return true;
}

}  // namespace

gridresult fitscan(gridview<const std::int32_t> grey, gridview<std::int32_t> masked,
                   std::int32_t rows, std::int32_t columns, const gridoptions& options) {
  const std::vector<spot> spots = findspots(grey, masked, rows, columns);
  gridresult result = buildgrid(spots, rows, columns, options);
  if (result.outcome != gridoutcome::found) splitfound(spots, result);
  if (result.outcome == gridoutcome::contradicted || result.outcome == gridoutcome::twolattices ||
      (result.outcome == gridoutcome::found && result.missing <= result.used)) {
    return result;
  }
  // A blank scan, or a decompression bomb's zeros: the detection would cost 30 bytes and half a
  // microsecond a pixel to find nothing (34 s and 2 GB for 8000 x 8000).
  if (rows > 0 && columns > 0 && onevalue(grey, rows, columns)) return result;
  flattened flat = flatten(grey, rows, columns);
  if (std::optional<gridresult> detected = detectgrid(grey, flat, rows, columns, options)) {
    return std::move(*detected);
  }
  if (result.outcome == gridoutcome::found) return result;
  if (result.outcome == gridoutcome::nogrid) {
    if (std::optional<gridresult> larger = buildlargergrid(spots, rows, columns, options)) {
      return std::move(*larger);
    }
  }
  // Spots darker than their background lie on a grid of their own when the scan turned over
  // gives one: the one failure a single option mends.
  for (double& v : flat.values) v = -v;
  const std::optional<gridresult> inverted = detectgrid(grey, flat, rows, columns, options);
  if (inverted && inverted->outcome == gridoutcome::found) {
    result.problem +=
        "; the scan's dark spots lie on a grid: try --invert, or leave it out if given";
  }
  return result;
}

}  // namespace gridfit
