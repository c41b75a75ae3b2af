#!/usr/bin/python3
"""intensities.py [-b BUILD] [-w WORKDIR] [-s SEEDS]

The intensity battery: for every class of scan (Gaussian and flat spots at no noise, noise,
16 bits, spots of several sizes, specks, saturation, two channels) SEEDS cases made by spotgen
with --intensities, masked by spotmask and measured by gridfit; each used spot's net volume
(net signal times foreground pixels) is held to its true volume. Prints a row per class: the
spots measured, the worst and the mean share off (the bias), and the deviation of the share;
saturated spots are counted apart (what lay above the maximum grey level is lost). Two channels
add the worst share the ratio column is off the ratio of the true volumes.

WORKDIR (default a temporary folder, removed at the end) keeps every scan and table.
"""

import argparse
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CLASSES = {
    "gauss, no noise": ["--noise", "0"],
    "flat discs, turned, no noise": ["--noise", "0", "--shape", "disc", "--radius", "4",
                                     "--rotation", "2"],
    "sizes +-30%, 16 bits, no noise": ["--noise", "0", "--sizespread", "0.3", "--spread", "0.5",
                                       "--rowperiod", "20", "--colperiod", "18", "--maxgrey",
                                       "65535", "--peak", "20000", "--background", "2000"],
    "noise 5": ["--noise", "5"],
    "noise 12, turned 1.5": ["--noise", "12", "--rotation", "1.5"],
    "16 bits, noise 200": ["--maxgrey", "65535", "--peak", "20000", "--background", "2000",
                           "--noise", "200"],
    "noise 5, 60 specks": ["--noise", "5", "--specks", "60"],
    "saturating peaks": ["--noise", "3", "--peak", "300", "--spread", "0.3"],
}
TWO = ("two channels, 16 bits, no noise",
       [["--peak", "20000", "--background", "2000"], ["--peak", "9000", "--background", "3500"]],
       ["--maxgrey", "65535", "--noise", "0", "--spread", "0.4"])


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("intensities.py: %s failed: %s" % (" ".join(args), done.stderr.strip()))


def table(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def nearest(truth, row, column):
    best = min(truth, key=lambda t: (float(t["row"]) - row) ** 2 + (float(t["column"]) - column) ** 2)
    if math.hypot(float(best["row"]) - row, float(best["column"]) - column) > 1:
        return None
    return best


def measure(bin, folder, options, seed):
    """The shares off of the used, unsaturated spots of one case, and the saturated count."""
    run([os.path.join(bin, "spotgen"), "--width", "512", "--height", "384", "--seed", str(seed),
         "--intensities", "truth.tsv"] + options + ["scan.pgm", "grid-truth.txt"], folder)
    run([os.path.join(bin, "spotmask"), "scan.pgm", "masked.pgm"], folder)
    run([os.path.join(bin, "gridfit"), "scan.pgm", "masked.pgm", "grid.txt", "spots.tsv",
         "lattice.txt"], folder)
    truth = table(os.path.join(folder, "truth.tsv"))
    offs, saturated = [], 0
    for r in table(os.path.join(folder, "spots.tsv")):
        if r["status"] != "used":
            continue
        if "saturated" in r["flags"].split(","):
            saturated += 1
            continue
        t = nearest(truth, float(r["row"]), float(r["column"]))
        if t is not None:
            offs.append(float(r["net"]) * int(r["fgpixels"]) / float(t["volume"]) - 1)
    return offs, saturated


def twochannels(bin, folder, seed):
    name, channels, common = TWO
    for k, options in enumerate(channels):
        run([os.path.join(bin, "spotgen"), "--width", "512", "--height", "384", "--seed",
             str(seed), "--intensities", "truth%d.tsv" % k] + common + options +
            ["ch%d.pgm" % k, "grid-truth.txt"], folder)
    run([os.path.join(bin, "spotmask"), "--threshold", "6000", "ch0.pgm", "masked.pgm"], folder)
    run([os.path.join(bin, "gridfit"), "--measure", "ch0.pgm", "--measure", "ch1.pgm",
         "ch0.pgm", "masked.pgm", "grid.txt", "spots.tsv", "lattice.txt"], folder)
    truths = [table(os.path.join(folder, "truth%d.tsv" % k)) for k in range(2)]
    offs, ratios = [], []
    for r in table(os.path.join(folder, "spots.tsv")):
        if r["status"] != "used":
            continue
        t = [nearest(truths[k], float(r["row"]), float(r["column"])) for k in range(2)]
        if None in t:
            continue
        for k, prefix in enumerate(("ch0.", "ch1.")):
            offs.append(float(r[prefix + "net"]) * int(r[prefix + "fgpixels"]) /
                        float(t[k]["volume"]) - 1)
        ratios.append(float(r["ratio"]) / (float(t[1]["volume"]) / float(t[0]["volume"])) - 1)
    return offs, ratios


def summary(name, offs, saturated="", ratio=""):
    n = len(offs)
    mean = sum(offs) / n
    sd = math.sqrt(sum((o - mean) ** 2 for o in offs) / (n - 1)) if n > 1 else 0
    worst = max(abs(o) for o in offs)
    print("| %s | %d | %s | %.3f%% | %+.3f%% | %.3f%% | %s |" %
          (name, n, saturated, 100 * worst, 100 * mean, 100 * sd, ratio))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-b", "--build", default=os.path.join(TOP, "build"))
    parser.add_argument("-w", "--workdir")
    parser.add_argument("-s", "--seeds", type=int, default=3)
    a = parser.parse_args()
    bin = os.path.join(os.path.abspath(a.build), "bin")
    work = a.workdir or tempfile.mkdtemp(prefix="intensities-")
    print("| class | spots | saturated | worst off | mean off (bias) | deviation | ratio worst off |")
    print("|---|---|---|---|---|---|---|")
    try:
        for c, (name, options) in enumerate(CLASSES.items()):
            offs, saturated = [], 0
            for seed in range(1, a.seeds + 1):
                folder = os.path.join(work, "c%d-s%d" % (c, seed))
                os.makedirs(folder, exist_ok=True)
                o, s = measure(bin, folder, options, seed)
                offs += o
                saturated += s
            summary(name, offs, str(saturated))
        offs, ratios = [], []
        for seed in range(1, a.seeds + 1):
            folder = os.path.join(work, "two-s%d" % seed)
            os.makedirs(folder, exist_ok=True)
            o, r = twochannels(bin, folder, seed)
            offs += o
            ratios += r
        summary(TWO[0], offs, "", "%.3f%%" % (100 * max(abs(r) for r in ratios)))
    finally:
        if not a.workdir:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
