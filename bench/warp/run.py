#!/usr/bin/python3
"""run.py [-b BUILD] [-w WORKDIR] [-s SEEDS] [-F FIRST] [-j JOBS] [-c CLASS]...

The battery of warped lattices: rows and columns bowed by 0.5 to 4 px, periods drifting by 0.5
to 3 % across the scan, and both at once, SEEDS cases a class (seeds FIRST on) of sizes 512 to
4096, periods 8 to 30 and turns of up to 3 degrees, drawn from the seed, discs by pixel coverage
as scripts/batteries.py draws its warped classes; each found by gridfind and by the peer and
scored against spotgen's truth as scripts/batteries.py does (case, lines, worst, mean, bias, CPU
seconds; then a table per class). Exits 1 when a class of gridfind's does not hold.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import batteries  # noqa: E402


def bowed(depth):
    """Rows or columns (or both, every third seed) bowed by `depth` px either way."""
    def make(rng, seed):
        o = batteries.lattice(rng, seed, 8, 30)
        o["coverage"] = batteries.DISCCOVERAGE
        sign = rng.choice((-1, 1))
        if seed % 3 == 0:
            o["rowbow"], o["colbow"] = sign * depth, -sign * depth
        else:
            o["rowbow" if seed % 2 else "colbow"] = sign * depth
        return o
    return make


def drifting(share):
    """The row or column period (or both, every third seed) drifting by `share`."""
    def make(rng, seed):
        o = batteries.lattice(rng, seed, 8, 30)
        o["coverage"] = batteries.DISCCOVERAGE
        sign = rng.choice((-1, 1))
        if seed % 3 == 0:
            o["rowdrift"], o["coldrift"] = sign * share, sign * share
        else:
            o["coldrift" if seed % 2 else "rowdrift"] = sign * share
        return o
    return make


def both(rng, seed):
    """A bow of 1 to 3 px and a drift of 1 to 2 % on each axis."""
    o = batteries.lattice(rng, seed, 8, 30)
    o["coverage"] = batteries.DISCCOVERAGE
    for axis in ("row", "col"):
        o[axis + "bow"] = round(rng.uniform(1, 3), 2) * rng.choice((-1, 1))
        o[axis + "drift"] = round(rng.uniform(0.01, 0.02), 4) * rng.choice((-1, 1))
    return o


CLASSES = [("bow-%g" % d, bowed(d), True) for d in (0.5, 1, 2, 3, 4)] + \
          [("drift-%g%%" % (100 * s), drifting(s), True) for s in (0.005, 0.01, 0.02, 0.03)] + \
          [("bow+drift", both, True)]


if __name__ == "__main__":
    sys.exit(batteries.main(CLASSES, __doc__))
