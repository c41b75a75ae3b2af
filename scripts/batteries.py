#!/usr/bin/python3
"""batteries.py [-b BUILD] [-w WORKDIR] [-s SEEDS] [-F FIRST] [-j JOBS] [-c CLASS]... [-f FINDER]...

The accuracy batteries: for every class of scan a real one holds (faint spots, pixel phases,
turns of -90 to 90 degrees, bows, drifting periods, debris, rings, saturation, 16 bits, uneven
light, arrays printed as blocks, two colours of one slide, two lattices, no grid at all), SEEDS
cases (seeds FIRST on, 0 by default; other seeds give scans nobody tuned on) of sizes 512 to
4096 and periods 6 to 40 drawn from the seed, made by spotgen with their truth, each found by
every FINDER (gridfind, and the numpy/scipy peer bench/peer/gridpeer.py) and scored by
gridscore, gridfind's reference chain (its grid-svm.txt) as a finder of its own. Prints one row per case and finder (the lines matched once of those expected, extra
lines, the worst and mean error and the bias in pixels, the CPU seconds) and a table per class.
A class with a grid holds when every case finds every line once and no other, worst at most
0.10 px and mean at most 0.02 px; a class without one when every case ends with status 1 and a
reason. Exits 1 when a class of gridfind's does not hold.

WORKDIR (default a temporary folder, removed at the end) keeps every scan, truth and result.
"""

import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORST, MEAN = 0.10, 0.02
SIZES = (512, 1024, 2048, 4096)
CAPTURE = 1.5  # gridscore's reach from a true line, below half the smallest period
# Discs lit by the pixel's centre alone are off by up to a fifth of a pixel at some phases; along
# a bowed row or a drifting period the phase sweeps slowly, and along the rows of a lattice
# barely turned it stays, so that the error no longer averages out over a line. Drawn by the
# share of each pixel they cover (as a real scan's pixel integrates its area), the warped
# classes and those added since measure the finder, not the drawing; the older classes keep
# their scans, to compare with earlier tables.
DISCCOVERAGE = 16


def period(rng, low=6, high=40):
    return round(rng.uniform(low, high), 2)


def sized(rng, seed):
    """Image size of case `seed`: the sizes in turn, the odd ones not square."""
    side = SIZES[seed % len(SIZES)]
    return side, side if seed % 2 == 0 else int(side * 0.75)


def lattice(rng, seed, lowperiod=6, highperiod=40):
    """The options of a plain lattice for case `seed`."""
    width, height = sized(rng, seed)
    rowperiod = period(rng, lowperiod, highperiod)
    colperiod = round(rowperiod * rng.uniform(0.8, 1.25), 2) if seed % 3 else rowperiod
    colperiod = max(lowperiod, min(highperiod, colperiod))
    radius = round(min(rowperiod, colperiod) * rng.uniform(0.18, 0.3), 2)
    return {
        "width": width, "height": height, "rowperiod": rowperiod, "colperiod": colperiod,
        "radius": radius, "shape": "disc" if seed % 2 else "gauss",
        "rotation": round(rng.uniform(-3, 3), 2), "noise": rng.choice((3, 5, 8)),
        "missing": rng.choice((0, 0.02, 0.05)), "seed": seed + 1,
    }


def plain(rng, seed):
    return lattice(rng, seed)


def oddsizes(rng, seed):
    """Scans of any shape, tall ones too, 300 to 3000 px a side, the lattice at any turn."""
    o = lattice(rng, seed)
    o["width"], o["height"] = rng.randint(300, 3000), rng.randint(300, 3000)
    o["rotation"] = round(rng.uniform(-90, 90), 2)
    o["cover"] = 1
    o["coverage"] = DISCCOVERAGE
    return o


def turned(rng, seed):
    o = lattice(rng, seed, 8, 40)
    fixed = (45, -45, 90, -90, 30, 60)
    o["rotation"] = fixed[seed] if seed < len(fixed) else round(rng.uniform(-90, 90), 2)
    o["cover"] = 1
    # At a turn of 45 or 90 degrees the spots along a line share their sub-pixel phase; discs
    # lit by the pixel's centre alone then give the same image over a range of centres, and
    # the line is off by the drawing's bias. Drawn by coverage, the class measures the finder.
    o["coverage"] = 16
    return o


def phases(rng, seed):
    """Integer periods, every spot at one sub-pixel phase 0, 0.1, ..., 0.9; discs drawn by the
    share of each pixel they cover, so that the phase moves the image and the error measured is
    the centre estimator's, not the drawing's."""
    o = lattice(rng, seed)
    o["coverage"] = 16
    o["rowperiod"] = o["colperiod"] = float(rng.randint(8, 24))
    o["radius"] = round(rng.uniform(1.5, min(6, o["rowperiod"] / 3)), 2)
    o["rotation"] = 0
    phase = (seed % 10) / 10
    o["rowoffset"] = o["coloffset"] = o["rowperiod"] / 2 + phase
    return o


def faint(rng, seed):
    """Peaks of 3 to 6 noise deviations over a background of 60."""
    o = lattice(rng, seed, 8, 30)
    o["noise"] = rng.choice((6, 10, 15, 20))
    o["peak"] = round(o["noise"] * rng.uniform(3, 6), 1)
    o["background"] = 60
    o["radius"] = round(max(o["radius"], 2.5), 2)
    return o


def sixteenbits(rng, seed):
    """Low contrast in 16 bits: values of about 1000 to 1400."""
    o = lattice(rng, seed)
    o.update({"maxgrey": 65535, "background": 1000, "peak": rng.choice((150, 250, 400)),
              "noise": 20})
    return o


def bowed(rng, seed):
    o = lattice(rng, seed, 8, 30)
    o["coverage"] = DISCCOVERAGE
    o["rowbow" if seed % 2 else "colbow"] = rng.choice((-2, 2))
    if seed % 3 == 0:
        o["rowbow"] = o["colbow"] = 2
    return o


def drifting(rng, seed):
    o = lattice(rng, seed, 8, 30)
    o["coverage"] = DISCCOVERAGE
    o["coldrift" if seed % 2 else "rowdrift"] = rng.choice((-0.02, 0.02))
    if seed % 3 == 0:
        o["rowdrift"] = o["coldrift"] = 0.02
    return o


def debris(rng, seed):
    """An array inside a frame, a label below it, fiducials in the corners, specks, blobs and
    scratches over everything."""
    o = lattice(rng, seed, 8, 30)
    width, height = o["width"], o["height"]
    margin = 60
    o.update({"rotation": round(rng.uniform(-1.5, 1.5), 2), "rowoffset": margin,
              "coloffset": margin,
              "spotrows": int((height - 2 * margin) / o["rowperiod"]),
              "spotcols": int((width - 2 * margin) / o["colperiod"]),
              "frame": 3, "framemargin": 6, "fiducials": 8, "label": "SLIDE %d" % seed,
              "labelsize": 21, "specks": width * height // 4000, "blobs": 4, "scratches": 2})
    return o


def dust(rng, seed):
    """Debris of every size over the array: specks from half a pixel to one and a half spot
    radii, one for every 4 to 16 spots, and a few blobs."""
    o = lattice(rng, seed, 8, 30)
    spots = o["width"] * o["height"] / (o["rowperiod"] * o["colperiod"])
    o.update({"specks": int(spots / rng.choice((4, 8, 16))),
              "speckradius": round(max(1.5, 1.5 * o["radius"]), 2), "blobs": 3,
              "coverage": DISCCOVERAGE})
    return o


def rings(rng, seed):
    o = lattice(rng, seed, 10, 40)
    o["shape"] = "ring"
    o["radius"] = round(max(o["radius"], 3), 2)
    return o


def saturated(rng, seed):
    o = lattice(rng, seed)
    o["peak"] = rng.choice((400, 800))
    return o


def uneven(rng, seed):
    o = lattice(rng, seed, 10, 30)
    o.update({"peak": 60, "ramp": rng.choice((80, 120)), "rampangle": rng.randint(0, 359),
              "noise": 4})
    return o


def blocks(rng, seed):
    """Arrays printed as blocks, 2 x 2 to 4 x 12 of 10 to 20 spots a side, gaps of 1.5 to 3
    periods that need not be whole, each block shifted by up to 0.5 px and turned a little, the
    whole array turned by up to 3 degrees (every other seed: any turn); the scan holds the turned
    blocks with a margin of a few periods."""
    layout = rng.choice(((2, 2), (2, 3), (3, 4), (2, 6), (4, 4), (4, 12)))
    spots = rng.randint(10, 20)
    gap = round(rng.uniform(1.5, 3), 2)
    rotation = round(rng.uniform(-3, 3) if seed % 2 else rng.uniform(-90, 90), 2)
    extent = [n * (spots - 1 + gap) - gap + 1 for n in layout]  # in periods, rows then columns
    margin = 3
    sine, cosine = abs(math.sin(math.radians(rotation))), abs(math.cos(math.radians(rotation)))
    tallest = max(extent[0] * cosine + extent[1] * sine, extent[0] * sine + extent[1] * cosine)
    rowperiod = period(rng, 6, max(6, min(40, 4096 / (tallest + 2 * margin))))
    colperiod = rowperiod if seed % 3 else round(rowperiod * rng.uniform(0.9, 1.1), 2)
    tall, wide = extent[0] * rowperiod, extent[1] * colperiod
    height = int(tall * cosine + wide * sine + 2 * margin * rowperiod)
    width = int(wide * cosine + tall * sine + 2 * margin * colperiod)
    return {
        "width": width, "height": height, "rowperiod": rowperiod, "colperiod": colperiod,
        "rowoffset": round((height - tall) / 2 + rowperiod / 2, 2),
        "coloffset": round((width - wide) / 2 + colperiod / 2, 2),
        "radius": round(min(rowperiod, colperiod) * rng.uniform(0.18, 0.3), 2),
        "shape": "disc" if seed % 2 else "gauss", "rotation": rotation,
        "noise": rng.choice((3, 5, 8)), "missing": rng.choice((0, 0.02, 0.05)),
        "blockrows": layout[0], "blockcols": layout[1], "blockspotrows": spots,
        "blockspotcols": spots, "blockgap": gap, "blockshift": 0.5,
        "blockturn": rng.choice((0, 0.5, 1)), "coverage": DISCCOVERAGE, "seed": seed + 1,
    }


def twocolours(rng, seed):
    """Two channels of one slide, each spot's brightness and presence drawn apart in each (the
    second channel from another seed), so that many spots show in one channel only; the grid is
    found on their sum (gridfind --with), and the truth is the lines of either channel."""
    o = lattice(rng, seed, 8, 40)
    o.update({"spread": 0.9, "missing": rng.choice((0.2, 0.3, 0.4)), "coverage": DISCCOVERAGE})
    o["with"] = {"seed": seed + 1001, "peak": rng.choice((60, 120, 400)),
                 "missing": rng.choice((0.2, 0.3, 0.4))}
    return o


def twolattices(rng, seed):
    """A second grid beside the first or laid over it: no grid over both."""
    o = lattice(rng, seed, 10, 24)
    o["secondperiod"] = round(o["rowperiod"] * rng.uniform(1.3, 1.7), 2)
    o["secondrotation"] = round(rng.uniform(5, 30), 2)
    if seed % 2 == 0:
        o["secondfrom"] = o["width"] // 2
    return o


def nogrid(rng, seed):
    """Noise only, or a single row of spots."""
    o = lattice(rng, seed)
    if seed % 2:
        o["missing"] = 1
    else:
        o["spotrows"] = 1
    return o


# name, options of case `seed`, whether a grid is to be found
CLASSES = [
    ("plain", plain, True),
    ("turned", turned, True),
    ("odd-sizes", oddsizes, True),
    ("phases", phases, True),
    ("faint", faint, True),
    ("16-bit", sixteenbits, True),
    ("bowed", bowed, True),
    ("drifting", drifting, True),
    ("debris", debris, True),
    ("dust", dust, True),
    ("rings", rings, True),
    ("saturated", saturated, True),
    ("uneven", uneven, True),
    ("blocks", blocks, True),
    ("two-colours", twocolours, True),
    ("two-lattices", twolattices, False),
    ("no-grid", nogrid, False),
]


def cpu(command, stdout, stderr):
    """Runs command; its status and the CPU seconds of it and of the processes it waited for."""
    process = subprocess.Popen(command, stdout=stdout, stderr=stderr)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime + usage.ru_stime


def finders(build):
    """Each finder's command on a scan (and the channels' sum the peer reads when a second
    channel is given) into a folder."""
    return {
        "gridfind": lambda scan, second, out: [os.path.join(build, "bin", "gridfind")] + (
            ["--with", second[0]] if second else []) + [scan, out],
        "peer": lambda scan, second, out: ["/usr/bin/python3", os.path.join(
            TOP, "bench", "peer", "gridpeer.py"), second[1] if second else scan,
            os.path.join(out, "grid.txt")],
    }


def spotgen(build, options, scan, truth):
    words = [os.path.join(build, "bin", "spotgen")]
    for key, value in options.items():
        words += ["--" + key, str(value)]
    subprocess.run(words + [scan, truth], check=True)


def eitherchannel(first, second, truth):
    """The truth of two channels of one lattice: the first's values and clutter, and the gap
    lines of either, each once (a shared line is written alike in both)."""
    def lines(path):
        with open(path) as f:
            return f.read().splitlines()
    a, b = lines(first), lines(second)
    gaps = [line for line in a if line[:2] in ("h ", "v ")]
    gaps += [line for line in b if line[:2] in ("h ", "v ") and line not in gaps]
    gaps.sort(key=lambda line: (line[0], float(line.split()[4])))
    head = [line for line in a if line.split()[0] in (
        "rowperiod", "colperiod", "rowoffset", "coloffset", "rotation")]
    rest = [line for line in a if line not in head and line[:2] not in ("h ", "v ")]
    with open(truth, "w") as f:
        f.write("\n".join(head + gaps + rest) + "\n")


def makecase(build, folder, options):
    """The scan and its truth; with a second channel, also it and the channels' sum."""
    scan, truth = os.path.join(folder, "scan.pgm"), os.path.join(folder, "truth.txt")
    first = {k: v for k, v in options.items() if k != "with"}
    if "with" not in options:
        spotgen(build, first, scan, truth)
        return scan, truth, None
    spotgen(build, first, scan, os.path.join(folder, "truth1.txt"))
    second = [os.path.join(folder, "second.pgm"), os.path.join(folder, "sum.pgm")]
    spotgen(build, dict(first, **options["with"]), second[0], os.path.join(folder, "truth2.txt"))
    subprocess.run([os.path.join(build, "bin", "channelsum"), scan, second[0], second[1]],
                   check=True, stderr=subprocess.DEVNULL)
    eitherchannel(os.path.join(folder, "truth1.txt"), os.path.join(folder, "truth2.txt"), truth)
    return scan, truth, second


def runcase(build, work, names, klass, seed, options, wanted):
    """Makes the case and runs every finder of `names` on it; one result per finder."""
    name = "%s-%d" % (klass, seed)
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    scan, truth, second = makecase(build, folder, options)
    results = []
    for finder, command in finders(build).items():
        if finder not in names:
            continue
        out = os.path.join(folder, finder)
        os.makedirs(out, exist_ok=True)
        with open(os.path.join(out, "run.log"), "wb") as log:
            status, seconds = cpu(command(scan, second, out), subprocess.DEVNULL, log)
        with open(os.path.join(out, "run.log"), "rb") as log:
            said = log.read().decode("utf-8", "replace").strip().splitlines()
        reason = said[-1] if said else ""
        r = {"case": name, "finder": finder, "status": status, "seconds": seconds,
             "reason": reason, "wanted": wanted, "options": options}
        results.append(scored(build, r, truth, os.path.join(out, "grid.txt")))
        if finder == "gridfind":
            # The reference chain's lines, from the same run, scored as a finder of their own.
            results.append(scored(build, dict(r, finder="chain", seconds=0.0), truth,
                                  os.path.join(out, "grid-svm.txt")))
    return results


def scored(build, r, truth, found):
    """Result `r` with the scores of grid file `found` against `truth`, and whether it holds."""
    options = r["options"]
    if r["status"] == 0 and os.path.exists(found):
        score = subprocess.run(
            [os.path.join(build, "bench", "gridscore", "gridscore"), "--capture", str(CAPTURE),
             str(options["height"]), str(options["width"]), truth, found],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        values = dict(zip(score[0::2], score[1::2]))
        r.update({k: float(values[k]) for k in ("worst", "mean", "bias")})
        r.update({k: int(values[k]) for k in ("expected", "matched", "missing", "extra")})
    r["holds"] = holds(r)
    return r


def holds(r):
    if not r["wanted"]:
        return r["status"] == 1 and r["reason"] != ""
    return (r["status"] == 0 and "worst" in r and r["missing"] == 0 and r["extra"] == 0
            and r["matched"] == r["expected"] and r["worst"] <= WORST and r["mean"] <= MEAN)


def row(r):
    o = r["options"]
    shape = "%dx%d p%g/%g t%g" % (o["width"], o["height"], o["rowperiod"], o["colperiod"],
                                  o.get("rotation", 0))
    if "worst" in r:
        lines = "%d/%d+%d" % (r["matched"], r["expected"], r["extra"])
        numbers = "%7.4f %7.4f %+8.4f" % (r["worst"], r["mean"], r["bias"])
    else:
        lines = "status %d" % r["status"]
        numbers = "%7s %7s %8s" % ("-", "-", "-")
    note = "" if r["holds"] or "worst" in r else "  " + r["reason"][:70]
    return "%-16s %-8s %-28s %-12s %s %7.2f %s%s" % (
        r["case"], r["finder"], shape, lines, numbers, r["seconds"],
        "ok" if r["holds"] else "FAIL", note)


def summary(results, names):
    print("\n%-14s %-8s %6s %8s %8s %9s %8s" % ("class", "finder", "held", "worst", "mean",
                                                "bias", "seconds"))
    failed = False
    for klass in names:
        for finder in ("gridfind", "chain", "peer"):
            rs = [r for r in results if r["case"].rsplit("-", 1)[0] == klass
                  and r["finder"] == finder]
            if not rs:
                continue
            # A finder that matched no line (the peer on blocks: its lines have no block) has no
            # errors to sum.
            scored = [r for r in rs if "worst" in r and r["wanted"] and r["matched"] > 0]
            held = sum(r["holds"] for r in rs)
            worst = "%8.4f" % max(r["worst"] for r in scored) if scored else "%8s" % "-"
            mean = ("%8.4f" % (sum(r["mean"] for r in scored) / len(scored)) if scored
                    else "%8s" % "-")
            bias = ("%+9.4f" % max((r["bias"] for r in scored), key=abs) if scored
                    else "%9s" % "-")
            seconds = sum(r["seconds"] for r in rs) / len(rs)
            print("%-14s %-8s %3d/%-2d %s %s %s %8.2f" % (klass, finder, held, len(rs), worst,
                                                        mean, bias, seconds))
            failed |= finder == "gridfind" and held < len(rs)
    return failed


def main(classes=CLASSES, doc=__doc__):
    """Runs the batteries of `classes` with the options of `doc`'s first line."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[2])
    parser.add_argument("-b", default=os.path.join(TOP, "build"), help="the build folder")
    parser.add_argument("-w", help="keep every case in this folder")
    parser.add_argument("-s", type=int, default=4, help="cases per class (4)")
    parser.add_argument("-F", type=int, default=0, help="the first seed (0)")
    parser.add_argument("-j", type=int, default=4, help="cases run at once (4)")
    parser.add_argument("-c", action="append", help="only the classes matching this pattern")
    parser.add_argument("-f", action="append", choices=sorted(finders("")),
                        help="only this finder (every one when not given)")
    args = parser.parse_args()
    names = args.f or list(finders(""))
    build = os.path.abspath(args.b)
    work = args.w or tempfile.mkdtemp(prefix="batteries.")
    classes = [c for c in classes if not args.c or any(re.search(p, c[0]) for p in args.c)]
    jobs = []
    for klass, make, wanted in classes:
        for seed in range(args.F, args.F + args.s):
            rng = random.Random("%s-%d" % (klass, seed))
            jobs.append((klass, seed, make(rng, seed), wanted))
    print("%-16s %-8s %-28s %-12s %7s %7s %8s %7s" % ("case", "finder", "scan", "lines",
                                                     "worst", "mean", "bias", "seconds"))
    results = []
    with ThreadPoolExecutor(max_workers=args.j) as pool:
        for rs in pool.map(lambda j: runcase(build, work, names, *j), jobs):
            for r in rs:
                print(row(r), flush=True)
            results += rs
    failed = summary(results, [c[0] for c in classes])
    if not args.w:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
