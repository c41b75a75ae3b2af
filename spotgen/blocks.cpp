/*
 * Places spots that lie in separately shifted and turned blocks, both for drawing and for the
 * truth. checkblocks has to pass first, since the 32-bit spot numbers and the draw indexes rely on
 * its bound. placeof works out a block's shift and turn from the seed, and placed carries a
 * position in spot units through them into the image. blockspots files the spots under the image
 * rows they touch, while writeblocktruth derives grid lines. Both recompute the placement instead
 * of sharing it, and agree because draws are looked up by number.
 */
#include "blocks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "geometry.h"

namespace spotgen {

namespace {

constexpr double maxblockturn = 10;              // degrees
constexpr std::int64_t maxblockspots = 1 << 24;  // spots in all blocks together

struct blockplace {
  double rowshift, colshift, turn;  // pixels, pixels, degrees
  double s, k;                      // sine and cosine of the turn
  point middle;                     // the block's centre before its turn and shift
};

// Where block (a, b) lies and how it is turned.
blockplace placeof(const params& p, std::int64_t a, std::int64_t b) {
  const std::uint64_t key = splitmix(p.seed, blockstream);
  const std::uint64_t n = static_cast<std::uint64_t>(a * p.blockcols + b);
  blockplace place{};
  // With blockshift 0 and a draw below one half the product is -0; adding 0.0 turns it into plain
  // 0 before it reaches the truth.
  place.rowshift = p.blockshift * (2 * uniform(key, 3 * n) - 1) + 0.0;
  place.colshift = p.blockshift * (2 * uniform(key, 3 * n + 1) - 1) + 0.0;
  place.turn = p.blockturn * (2 * uniform(key, 3 * n + 2) - 1) + 0.0;  // never -0
  const sincos sc = sincosnear(place.turn * (pi / 180));
  place.s = place.turn != 0 ? sc.sin : 0;
  place.k = place.turn != 0 ? sc.cos : 1;
  // Periods from the first spot of one block to the first of the next: 4 spot rows and a gap of 2
  // give 3 + 2 = 5, so the last row at 3 faces the next block at 5.
  const double rowstride = p.blockspotrows - 1 + p.blockgap;
  const double colstride = p.blockspotcols - 1 + p.blockgap;
  place.middle = {p.rowoffset + (static_cast<double>(a) * rowstride + (p.blockspotrows - 1) / 2.0) *
                                    p.rowperiod,
                  p.coloffset + (static_cast<double>(b) * colstride + (p.blockspotcols - 1) / 2.0) *
                                    p.colperiod};
  return place;
}

// A position of block (a, b) in spot units from its first spot, turned and shifted with the
// block and then with the whole grid about the image centre.
point placed(const params& p, const blockplace& place, std::int64_t a, std::int64_t b, double i,
             double j) {
  const double rowstride = p.blockspotrows - 1 + p.blockgap;
  const double colstride = p.blockspotcols - 1 + p.blockgap;
  const double ur = p.rowoffset + (static_cast<double>(a) * rowstride + i) * p.rowperiod;
  const double uc = p.coloffset + (static_cast<double>(b) * colstride + j) * p.colperiod;
  double dr = ur - place.middle.row, dc = uc - place.middle.column;
  // Same sense of rotation as turn::forward, so the block's angle and the grid's add up. The shift
  // comes in before the grid's turn and is therefore turned with it.
  const double row = place.middle.row + dc * place.s + dr * place.k + place.rowshift;
  const double col = place.middle.column + dc * place.k - dr * place.s + place.colshift;
  return turn(p).forward(row, col);
}

// The draw index of spot (i, j) of block (a, b), as the spots of one grid count theirs.
std::uint64_t drawindex(const params& p, std::int64_t a, std::int64_t b, std::int64_t i,
                        std::int64_t j) {
  // The spot row fills the upper 32 bits and the spot column the lower; row 1 of block row 2 with
  // 4 spot rows counts as 2 * 4 + 1 = 9.
  return static_cast<std::uint64_t>(a * p.blockspotrows + i) << 32 |
         static_cast<std::uint64_t>(b * p.blockspotcols + j);
}

bool missing(const params& p, std::uint64_t index) {
  return p.missing > 0 && uniform(splitmix(p.seed, 0), index) < p.missing;
}

// Pixel centres lie at whole numbers, so an image 100 high reaches from -0.5 to 99.5.
bool onimage(const params& p, point c) {
  return c.row >= -0.5 && c.row <= p.height - 0.5 && c.column >= -0.5 && c.column <= p.width - 0.5;
}

}  // namespace

bool inblocks(const params& p) {
  return p.blockspotrows > 0 || p.blockspotcols > 0;
}

std::string checkblocks(const params& p) {
  if (!inblocks(p)) {
    if (p.blockrows != 1 || p.blockcols != 1 || p.blockgap != 2 || p.blockshift != 0 ||
        p.blockturn != 0)
      return "the block options need --blockspotrows and --blockspotcols";
    return {};
  }
  if (p.blockspotrows == 0 || p.blockspotcols == 0)
    return "--blockspotrows and --blockspotcols go together";
  if (static_cast<std::int64_t>(p.blockrows) * p.blockspotrows *
          (static_cast<std::int64_t>(p.blockcols) * p.blockspotcols) >
      maxblockspots)
    return "the blocks must hold at most 16777216 spots together";
  // Written as a negated comparison so that NaN fails as well; the two tests below do the same.
  if (!(p.blockgap >= 1)) return "--blockgap must be at least 1";
  if (!(p.blockshift >= 0 && p.blockshift <= 0.5 * std::min(p.rowperiod, p.colperiod)))
    return "--blockshift must lie from 0 to half the smaller period";
  if (!(p.blockturn >= 0 && p.blockturn <= maxblockturn))
    return "--blockturn must lie from 0 to 10";
  return {};
}

blockspots::blockspots(const params& p, double reach) : rows_(static_cast<std::size_t>(p.height)) {
  // Spot columns run outermost across the blocks, so numbers are handed out by spot column, then
  // spot row, and appending them keeps each row's list in the order near promises.
  for (std::int64_t b = 0; b < p.blockcols; ++b) {
    for (std::int64_t j = 0; j < p.blockspotcols; ++j) {
      for (std::int64_t a = 0; a < p.blockrows; ++a) {
        const blockplace place = placeof(p, a, b);
        for (std::int64_t i = 0; i < p.blockspotrows; ++i) {
          const point c = placed(p, place, a, b, static_cast<double>(i), static_cast<double>(j));
          // A centre at row 10.3 with reach 2.5 touches rows 8 to 12. One at -5 gives 0 and -3,
          // which the test below drops before a negative value can be cast to an unsigned row.
          const double first = std::max(0.0, std::ceil(c.row - reach));
          const double last = std::min(p.height - 1.0, std::floor(c.row + reach));
          if (first > last || c.column < -reach || c.column > p.width - 1 + reach) continue;
          const std::uint64_t index = drawindex(p, a, b, i, j);
          if (missing(p, index)) continue;
          const auto k = static_cast<std::uint32_t>(spots_.size());
          spots_.push_back({c, index});
          for (auto r = static_cast<std::size_t>(first); r <= static_cast<std::size_t>(last); ++r)
            rows_[r].push_back(k);
        }
      }
    }
  }
}

void writeblocktruth(textout& out, const params& p) {
  const double middlerow = (p.height - 1) / 2.0, middlecol = (p.width - 1) / 2.0;
  const turn grid(p);
  const double tilt = grid.turned ? grid.s / grid.k : 0;
  auto number = [&](double v) {
    out.put(' ');
    out.putf(v, 6);
  };
  for (std::int64_t a = 0; a < p.blockrows; ++a) {
    for (std::int64_t b = 0; b < p.blockcols; ++b) {
      const std::int64_t n = a * p.blockcols + b;
      const blockplace place = placeof(p, a, b);
      out.put("block ");
      out.putint(n);
      out.put(" blockrow ");
      out.putint(a);
      out.put(" blockcolumn ");
      out.putint(b);
      out.put(" rowshift");
      number(place.rowshift);
      out.put(" colshift");
      number(place.colshift);
      out.put(" turn");
      number(place.turn);
      out.put('\n');
      // A row or column counts as held through a single spot. The test is on the centre, so a spot
      // that only reaches in from beyond the edge does not count.
      std::vector<bool> rowheld(static_cast<std::size_t>(p.blockspotrows));
      std::vector<bool> colheld(static_cast<std::size_t>(p.blockspotcols));
      for (std::int64_t i = 0; i < p.blockspotrows; ++i) {
        for (std::int64_t j = 0; j < p.blockspotcols; ++j) {
          const point c = placed(p, place, a, b, static_cast<double>(i), static_cast<double>(j));
          if (!onimage(p, c) || missing(p, drawindex(p, a, b, i, j))) continue;
          rowheld[static_cast<std::size_t>(i)] = true;
          colheld[static_cast<std::size_t>(j)] = true;
        }
      }
      // The block's rows run at its turn plus the grid's: tan of the sum from the two tans.
      const double blocktilt = place.s / place.k;
      // Used only when the block is not steep; tangents 0.1 and 0.2 give 0.3 / 0.98, about 0.306.
      const double lean = (blocktilt + tilt) / (1 - blocktilt * tilt);
      // A block turned beyond 45 degrees in all has its spot rows run closer to the image's
      // columns: the rows' gaps are v lines and the columns' h, at the cotangent of its turn.
      const double sine = place.s * grid.k + place.k * grid.s;
      const double cosine = place.k * grid.k - place.s * grid.s;
      // A block turn of 10 and a grid turn of 40 degrees have sine 0.766 and cosine 0.643, hence
      // steep with cotangent 0.839. Magnitudes are compared so that a turn near 180 degrees is not
      // steep.
      const bool steep = std::fabs(sine) > std::fabs(cosine);
      const double cotangent = steep ? cosine / sine : 0;
      // The fields satisfy x * column + y * row + r = 0, and position is where the line crosses
      // the image's middle column (h) or middle row (v). With lean 0.1 through row 20, column 50,
      // x is -0.1, y 1, r -15, and at middle column 99.5 the position is 24.95.
      auto line = [&](char family, double x, double y, double r, double position) {
        out.put(family);
        for (double v : {x, y, r, position}) number(v);
        out.put(' ');
        out.putint(n);
        out.put('\n');
      };
      const double middlei = (p.blockspotrows - 1) / 2.0, middlej = (p.blockspotcols - 1) / 2.0;
      // A gap needs both neighbours held, and its line passes midway between them at the block's
      // middle column. A block of one spot row has none.
      auto rowgaps = [&](auto emit) {
        for (std::size_t i = 0; i + 1 < rowheld.size(); ++i) {
          if (rowheld[i] && rowheld[i + 1])
            emit(placed(p, place, a, b, static_cast<double>(i) + 0.5, middlej));
        }
      };
      auto columngaps = [&](auto emit) {
        for (std::size_t j = 0; j + 1 < colheld.size(); ++j) {
          if (colheld[j] && colheld[j + 1])
            emit(placed(p, place, a, b, middlei, static_cast<double>(j) + 0.5));
        }
      };
      // Column gaps go first here because they are the h lines of a steep block, which keeps h
      // before v.
      if (steep) {
        columngaps([&](point c) {
          // row = c.row - cotangent * (column - c.col)
          line('h', cotangent + 0.0, 1, (0.0 - c.row) - cotangent * c.column,
               c.row - cotangent * (middlecol - c.column));
        });
        rowgaps([&](point c) {
          // column = c.col + cotangent * (row - c.row)
          line('v', 1, 0.0 - cotangent, cotangent * c.row - c.column + 0.0,
               c.column + cotangent * (middlerow - c.row));
        });
        continue;
      }
      rowgaps([&](point c) {
        // row = c.row + lean * (column - c.col)
        line('h', 0.0 - lean, 1, lean * c.column - c.row + 0.0,
             c.row + lean * (middlecol - c.column));
      });
      columngaps([&](point c) {
        // column = c.col - lean * (row - c.row)
        line('v', 1, lean + 0.0, (0.0 - c.column) - lean * c.row,
             c.column - lean * (middlerow - c.row));
      });
    }
  }
}

}  // namespace spotgen
