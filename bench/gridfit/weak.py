#!/ usr / bin / python3
"""weak.py [-b BUILD] [-w WORKDIR] [-s SEEDS]

How well gridfit's weak flag tells the spots that are not clearly above their background. For
each case (spotgen scans of several peaks, spreads, periods and shapes, SEEDS seeds each) it
counts the found spots, those flagged weak, those truly faint, and the two ways they disagree,
beside the foreground disc's pixels and the true spot's own footprint.

A spot is truly faint when its true volume (spotgen's --intensities) is less than
WEAKDEVIATIONS deviations of the noise of a volume measured over the foreground disc:
volume < 3 * noise * sqrt(fgpixels).
"""

import argparse
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile

WEAKDEVIATIONS = 3
NOISE = 6
#name, spotgen options(the noise is NOISE throughout)
CASES = [
    ("p24 r5 disc peak50 spread0.95", ["--rowperiod", "24", "--colperiod", "24", "--radius", "5",
                                       "--shape", "disc", "--peak", "50", "--spread", "0.95"]),
    ("p24 r5 gauss peak50 spread0.95", ["--rowperiod", "24", "--colperiod", "24", "--radius",
                                        "5", "--peak", "50", "--spread", "0.95"]),
    ("p24 r5 gauss peak120 spread0.9", ["--rowperiod", "24", "--colperiod", "24", "--radius",
                                        "5", "--peak", "120", "--spread", "0.9"]),
    ("p16 r3 gauss peak30 spread0.9", ["--rowperiod", "16", "--colperiod", "16", "--radius", "3",
                                       "--peak", "30", "--spread", "0.9"]),
    ("p30 r6 disc peak20 spread0.5", ["--rowperiod", "30", "--colperiod", "30", "--radius", "6",
                                      "--shape", "disc", "--peak", "20", "--spread", "0.5"]),
    ("p20 r3 gauss peak200 spread0.2", ["--rowperiod", "20", "--colperiod", "20", "--radius",
                                        "3", "--peak", "200", "--spread", "0.2"]),
]


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        return done.stderr.strip()
    return None


def table(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def case(bin, folder, options, seed):
    """found, weak, faint, weak-not-faint, faint-not-weak, fg pixels; None when no grid."""
    problem = run([os.path.join(bin, "spotgen"), "--width", "640", "--height", "480", "--seed",
                   str(seed), "--noise", str(NOISE), "--intensities", "truth.tsv"] + options +
                  ["scan.pgm", "grid-truth.txt"], folder)
    problem = problem or run([os.path.join(bin, "spotmask"), "scan.pgm", "masked.pgm"], folder)
    problem = problem or run([os.path.join(bin, "gridfit"), "scan.pgm", "masked.pgm", "grid.txt",
                              "spots.tsv", "lattice.txt"], folder)
    if problem:
        return None
    truth = {}
    for t in table(os.path.join(folder, "truth.tsv")):
        truth[(round(float(t["row"])), round(float(t["column"])))] = float(t["volume"])
    counts = [0] * 5
    fgpixels = 0
    for r in table(os.path.join(folder, "spots.tsv")):
        if "found" not in r["flags"].split(","):
            continue
        key = (round(float(r["row"])), round(float(r["column"])))
        near = [truth[(key[0] + dr, key[1] + dc)] for dr in (-1, 0, 1) for dc in (-1, 0, 1)
                if (key[0] + dr, key[1] + dc) in truth]
        volume = max(near) if near else 0
        fgpixels = int(r["fgpixels"])
        weak = "weak" in r["flags"].split(",")
        faint = volume < WEAKDEVIATIONS * NOISE * math.sqrt(fgpixels)
        counts[0] += 1
        counts[1] += weak
        counts[2] += faint
        counts[3] += weak and not faint
        counts[4] += faint and not weak
    return counts + [fgpixels]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-b", "--build", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))), "build"))
    parser.add_argument("-w", "--workdir")
    parser.add_argument("-s", "--seeds", type=int, default=3)
    a = parser.parse_args()
    bin = os.path.join(a.build, "bin")
    work = a.workdir or tempfile.mkdtemp(prefix="weak-")
    print("| case | seed | found | weak | truly faint | weak, not faint | faint, not weak | fg pixels |")
    print("|---|---|---|---|---|---|---|---|")
    try:
        for c, (name, options) in enumerate(CASES):
            for seed in range(1, a.seeds + 1):
                folder = os.path.join(work, "c%d-s%d" % (c, seed))
                os.makedirs(folder, exist_ok=True)
                counts = case(bin, folder, options, seed)
                if counts is None:
                    print("| %s | %d | no grid | | | | | |" % (name, seed))
                else:
                    print("| %s | %d | %s |" % (name, seed, " | ".join(str(n) for n in counts)))
    finally:
        if not a.workdir:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
