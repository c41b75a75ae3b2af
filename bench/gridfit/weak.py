#!/usr/bin/python3
"""weak.py [-b BUILD] [-w WORKDIR] [-s SEEDS]

How well gridfit measures a spot's background and tells the spots that are not clearly above
it. For each case (spotgen scans of several peaks, spreads, noises, periods and shapes, SEEDS
seeds each) it prints the found spots; how far the ring's mean lies from the true background
and its deviation beside the true noise; the net volume's bias (net times the foreground's
pixels less the true volume, summed over the found spots, as a share of their true volume); the
spots flagged weak, those truly faint and the two ways they disagree; and the foreground disc's
pixels (the median over the found spots: a disc the border cuts holds fewer).

A spot is truly faint when its true volume (spotgen's --intensities) is less than
WEAKDEVIATIONS deviations of the noise of its step over the ring, as gridfit's test puts it
with the truth in place of its measures: volume < 3 * noise * sqrt(fgpixels * (1 + fgpixels /
bgpixels)). The column "faint by disc" leaves the ring's noise out: volume < 3 * noise *
sqrt(fgpixels).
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
BACKGROUND = 20
# name, noise, spotgen options (on a background of BACKGROUND)
CASES = [
    ("p24 r5 disc peak50 spread0.95", 6, ["--rowperiod", "24", "--colperiod", "24", "--radius",
                                          "5", "--shape", "disc", "--peak", "50", "--spread",
                                          "0.95"]),
    ("p24 r5 gauss peak50 spread0.95", 6, ["--rowperiod", "24", "--colperiod", "24", "--radius",
                                           "5", "--peak", "50", "--spread", "0.95"]),
    ("p24 r5 gauss peak120 spread0.9", 6, ["--rowperiod", "24", "--colperiod", "24", "--radius",
                                           "5", "--peak", "120", "--spread", "0.9"]),
    ("p16 r3 gauss peak30 spread0.9", 6, ["--rowperiod", "16", "--colperiod", "16", "--radius",
                                          "3", "--peak", "30", "--spread", "0.9"]),
    ("p16 r3 gauss peak20 spread0.5 noise3", 3, ["--rowperiod", "16", "--colperiod", "16",
                                                 "--radius", "3", "--peak", "20", "--spread",
                                                 "0.5"]),
    ("p12 r2 gauss peak60 spread0.5 noise10", 10, ["--rowperiod", "12", "--colperiod", "12",
                                                   "--radius", "2", "--peak", "60", "--spread",
                                                   "0.5"]),
    ("p24 r4 disc sizes+-30% peak60 spread0.5", 6, ["--rowperiod", "24", "--colperiod", "24",
                                                    "--radius", "4", "--shape", "disc",
                                                    "--sizespread", "0.3", "--peak", "60",
                                                    "--spread", "0.5"]),
    ("p40 r8 gauss peak25 spread0.9", 6, ["--rowperiod", "40", "--colperiod", "40", "--radius",
                                          "8", "--peak", "25", "--spread", "0.9"]),
    ("p30 r6 disc peak20 spread0.5", 6, ["--rowperiod", "30", "--colperiod", "30", "--radius",
                                         "6", "--shape", "disc", "--peak", "20", "--spread",
                                         "0.5"]),
    ("p20 r3 gauss peak200 spread0.2", 6, ["--rowperiod", "20", "--colperiod", "20", "--radius",
                                           "3", "--peak", "200", "--spread", "0.2"]),
    ("p20 r3 gauss peak200 300 specks", 6, ["--rowperiod", "20", "--colperiod", "20", "--radius",
                                            "3", "--peak", "200", "--specks", "300"]),
]


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        return done.stderr.strip()
    return None


def table(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def case(bin, folder, noise, options, seed):
    """The row's figures after the seed; None when no grid."""
    problem = run([os.path.join(bin, "spotgen"), "--width", "640", "--height", "480", "--seed",
                   str(seed), "--noise", str(noise), "--background", str(BACKGROUND),
                   "--intensities", "truth.tsv"] + options + ["scan.pgm", "grid-truth.txt"],
                  folder)
    problem = problem or run([os.path.join(bin, "spotmask"), "scan.pgm", "masked.pgm"], folder)
    problem = problem or run([os.path.join(bin, "gridfit"), "scan.pgm", "masked.pgm", "grid.txt",
                              "spots.tsv", "lattice.txt"], folder)
    if problem:
        return None
    truth = {}
    for t in table(os.path.join(folder, "truth.tsv")):
        truth[(round(float(t["row"])), round(float(t["column"])))] = float(t["volume"])
    found = weak = faint = discfaint = weaknotfaint = faintnotweak = 0
    bgoff = bgsd = measured = true = 0.0
    fgcounts = []
    for r in table(os.path.join(folder, "spots.tsv")):
        if "found" not in r["flags"].split(",") or r["bgsd"] == "NA":
            continue
        key = (round(float(r["row"])), round(float(r["column"])))
        near = [truth[(key[0] + dr, key[1] + dc)] for dr in (-1, 0, 1) for dc in (-1, 0, 1)
                if (key[0] + dr, key[1] + dc) in truth]
        volume = max(near) if near else 0
        fgpixels, bgpixels = int(r["fgpixels"]), int(r["bgpixels"])
        fgcounts.append(fgpixels)
        isweak = "weak" in r["flags"].split(",")
        isfaint = volume < WEAKDEVIATIONS * noise * math.sqrt(fgpixels * (1 + fgpixels / bgpixels))
        found += 1
        weak += isweak
        faint += isfaint
        discfaint += volume < WEAKDEVIATIONS * noise * math.sqrt(fgpixels)
        weaknotfaint += isweak and not isfaint
        faintnotweak += isfaint and not isweak
        bgoff += float(r["bgmean"]) - BACKGROUND
        bgsd += float(r["bgsd"])
        measured += float(r["net"]) * fgpixels
        true += volume
    if found == 0:
        return None
    return ["%+.2f" % (bgoff / found), "%.2f (%g)" % (bgsd / found, noise),
            "%+.1f%%" % (100 * (measured / true - 1)), weak, faint, discfaint, weaknotfaint,
            faintnotweak, sorted(fgcounts)[len(fgcounts) // 2]], found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-b", "--build", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))), "build"))
    parser.add_argument("-w", "--workdir")
    parser.add_argument("-s", "--seeds", type=int, default=3)
    a = parser.parse_args()
    bin = os.path.join(os.path.abspath(a.build), "bin")
    work = a.workdir or tempfile.mkdtemp(prefix="weak-")
    print("| case | seed | found | bgmean off | bgsd (noise) | net volume off | weak | truly faint "
          "| faint by disc | weak, not faint | faint, not weak | fg pixels |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    try:
        for c, (name, noise, options) in enumerate(CASES):
            for seed in range(1, a.seeds + 1):
                folder = os.path.join(work, "c%d-s%d" % (c, seed))
                os.makedirs(folder, exist_ok=True)
                figures = case(bin, folder, noise, options, seed)
                if figures is None:
                    print("| %s | %d | no grid | | | | | | | | | |" % (name, seed))
                else:
                    row, found = figures
                    print("| %s | %d | %d | %s |" % (name, seed, found,
                                                     " | ".join(str(n) for n in row)))
    finally:
        if not a.workdir:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
