#pragma once
// Lattices whose rows and columns bow and whose periods drift smoothly across the scan: the
// straight lattice leaves many spots off it, or a smooth pattern in their residuals; a lattice
// with a warp (warpfield.h) fitted to the walk's cells holds them.

#include <string>
#include <vector>

#include "cells.h"
#include "latticefit.h"
#include "lines.h"

namespace gridfit {

// A warp smaller than this is left out, so that a straight scan keeps its straight lattice.
constexpr double leastwarp = 0.25;
// A real bow or drift changes the warp by a few hundredths of a step from one cell to the next:
// a bow of b px across a scan L px long by about pi b / L, a drift by about half its share. A
// warp that bends faster follows clutter among the spots, and no grid is claimed with it.
constexpr double steepestwarp = 0.1;
// A warp stands clear of the spots' scatter about it: it moves them by at least this many times
// their residual on it. Real bows and drifts stand 5 to 30 times clear; a warp fitted to spots
// that specks merged with, 1.3 to 3 times.
constexpr double clearwarp = 4;

// Replaces `fit`, the straight lattice of `centres`, by a warped one when its residuals show a
// smooth pattern and the warp, at least `leastwarp` in size, holds clearly more of the centres
// or halves their residual. The warped fit starts from the walk's cells and is trimmed as the
// straight one, its cells taken again from the warped lattice. A warp that would replace it but
// bends faster than `steepestwarp` is no array's, and one that does not stand `clearwarp` clear
// of its residual cannot be told from clutter: `fit` gets a problem. False when no warp replaced
// `fit`.
bool warpfit(const std::vector<centre>& centres, latticefit& fit);

// The gap lines of a grid of a warped lattice, `rowcount` x `columncount` cells, on the image
// `rows` x `columns`: each the least-squares line through the midpoints, on the image, of the
// spots of its two rows (or columns) cell by cell, as a finder that fits each gap straight
// would place it. A spot is where it was measured when it is used and lies within `tolerance`
// of its cell, and elsewhere (missing, an outlier, beyond the border) where the lattice puts
// it; a gap the image shows over less than `shortshare` of its extent (near a border the turn
// crosses) is the lattice's midpoints alone. h lines first, each family in order.
std::vector<gapline> warpedgaplines(const std::vector<spot>& spots, const placement& places,
                                    const fittedlattice& grid, std::size_t rowcount,
                                    std::size_t columncount, double tolerance, std::int32_t rows,
                                    std::int32_t columns);

// Where the gap line `g` of a warped grid of `rowcount` x `columncount` cells lies midway between
// the lattice's spots of its two rows (or columns), cell by cell, on the image `rows` x `columns`.
std::vector<point> gapcurve(const gapline& g, const fittedlattice& grid, std::int32_t rowcount,
                            std::int32_t columncount, std::int32_t rows, std::int32_t columns);

// How far the gap line `g` of a warped grid of `rowcount` x `columncount` cells lies at most,
// across, from the middle of its two spot rows (or columns) on the image `rows` x `columns`:
// a straight line through rows that bow leaves them near its ends and its middle.
double gapbend(const gapline& g, const fittedlattice& grid, std::int32_t rowcount,
               std::int32_t columncount, std::int32_t rows, std::int32_t columns);

struct gridresult;

// The warp of a found grid of a warped lattice: its size and the largest bend of its gap lines
// into the result, and a warning that tells both. A straight gap line that comes nearer a spot
// centre of its two rows (or columns) than half the spot's extent crosses spots: the reason
// then, empty when the grid stands.
std::string judgewarp(gridresult& result);

}  // namespace gridfit
