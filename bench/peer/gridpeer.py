#!/usr/bin/python3
"""gridpeer.py [--invert] SCAN GRID: the grid of spots of a PGM scan, as a user would script it.

A numpy/scipy fit that the benchmarks hold gridfind against, in speed and in accuracy: a block
background, a threshold, connected components, intensity-weighted centroids, a robust lattice
fit (neighbour steps, integer indices, trimmed least squares), and the gap lines midway between
neighbouring spot rows and columns, written to GRID in the grid file format
("F X Y R POSITION", X * column + Y * row + R = 0). Reads plain (P2) and binary (P5) PGM.
Fails with status 1 and one line "gridpeer: reason".
"""

import sys

import numpy as np
from scipy import ndimage, spatial

BLOCK = 64  # side of the background blocks, in pixels: several periods of any usual grid
BACKGROUND_QUANTILE = 25  # the background of a block: most of its pixels lie between spots
NEIGHBOURS = 4  # steps taken from each spot to its nearest others
TRIM = 3.5  # residuals beyond TRIM times their robust deviation are left out of the fit


def fail(reason):
    sys.stderr.write("gridpeer: %s\n" % reason)
    sys.exit(1)


def readpgm(path):
    """The image as a float32 array of rows x columns."""
    with open(path, "rb") as f:
        data = f.read()
    words, at = [], 0
    while len(words) < 4:
        while at < len(data) and data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            while at < len(data) and data[at : at + 1] not in (b"\n", b"\r"):
                at += 1
            continue
        start = at
        while at < len(data) and not data[at : at + 1].isspace():
            at += 1
        if start == at:
            fail("%s: the header ends early" % path)
        words.append(data[start:at])
    magic, columns, rows, maxgrey = words[0], int(words[1]), int(words[2]), int(words[3])
    if magic == b"P2":
        pixels = np.fromstring(data[at:], dtype=np.int64, sep=" ")
    elif magic == b"P5":
        kind = np.uint8 if maxgrey < 256 else np.dtype(">u2")
        pixels = np.frombuffer(data[at + 1 :], dtype=kind)
    else:
        fail("%s is no PGM image" % path)
    if pixels.size < rows * columns:
        fail("%s holds fewer pixels than its header says" % path)
    return pixels[: rows * columns].reshape(rows, columns).astype(np.float32)


def background(image):
    """A smooth background: a low quantile of every block, spread back over the pixels."""
    rows, columns = image.shape
    br, bc = -(-rows // BLOCK), -(-columns // BLOCK)
    padded = np.pad(image, ((0, br * BLOCK - rows), (0, bc * BLOCK - columns)), mode="edge")
    blocks = padded.reshape(br, BLOCK, bc, BLOCK).transpose(0, 2, 1, 3).reshape(br, bc, -1)
    levels = np.percentile(blocks, BACKGROUND_QUANTILE, axis=2).astype(np.float32)
    spread = ndimage.zoom(levels, (rows / br, columns / bc), order=1, mode="nearest")
    return spread[:rows, :columns]


def otsu(values):
    """The threshold that best splits the values into two classes."""
    counts, edges = np.histogram(values, bins=256)
    middles = (edges[:-1] + edges[1:]) / 2
    below = np.cumsum(counts)
    sums = np.cumsum(counts * middles)
    above = below[-1] - below
    with np.errstate(divide="ignore", invalid="ignore"):
        between = (sums / below - (sums[-1] - sums) / above) ** 2 * below * above
    return middles[np.nanargmax(between)]


def centroids(signal):
    """The intensity-weighted centres (column, row) of the spots of typical size."""
    labels, count = ndimage.label(signal > otsu(signal))
    if count < 9:
        fail("too few spots (%d) for a grid" % count)
    flat = labels.ravel()
    weights = signal.ravel().astype(np.float64)
    rows, columns = np.indices(signal.shape)
    area = np.bincount(flat, minlength=count + 1)[1:]
    mass = np.bincount(flat, weights, count + 1)[1:]
    row = np.bincount(flat, weights * rows.ravel(), count + 1)[1:] / mass
    column = np.bincount(flat, weights * columns.ravel(), count + 1)[1:] / mass
    typical = np.median(area)
    keep = (area >= 0.3 * typical) & (area <= 3 * typical) & (mass > 0)
    return np.column_stack([column[keep], row[keep]])


def steps(centres):
    """The column step and the row step of the lattice, from the spots' nearest neighbours."""
    tree = spatial.cKDTree(centres)
    _, near = tree.query(centres, k=NEIGHBOURS + 1)
    vectors = (centres[near[:, 1:]] - centres[:, None, :]).reshape(-1, 2)
    angles = np.arctan2(vectors[:, 1], vectors[:, 0])
    turn = np.median((angles + np.pi / 4) % (np.pi / 2) - np.pi / 4)
    c, s = np.cos(-turn), np.sin(-turn)
    upright = vectors @ np.array([[c, s], [-s, c]])
    across = np.abs(upright[:, 0]) > np.abs(upright[:, 1])
    found = []
    for family, axis in ((across, 0), (~across, 1)):
        v = vectors[family] * np.sign(upright[family, axis])[:, None]
        length = np.hypot(v[:, 0], v[:, 1])
        shortest = np.median(length[length < 1.5 * np.percentile(length, 10)])
        found.append(np.median(v[np.abs(length - shortest) < 0.2 * shortest], axis=0))
    return found[0], found[1]


def fitlattice(centres, column, row):
    """Origin, column step, row step and the integer (column, row) of every spot on the lattice."""
    middle = np.median(centres, axis=0)
    origin = centres[np.argmin(np.hypot(*(centres - middle).T))]
    spread = np.hypot(*(centres - origin).T)
    reach = 20 * max(np.hypot(*column), np.hypot(*row))
    while True:
        basis = np.column_stack([column, row])
        index = np.rint(np.linalg.solve(basis, (centres - origin).T).T)
        near = spread <= reach
        keep = near.copy()
        for _ in range(3):
            design = np.column_stack([np.ones(keep.sum()), index[keep]])
            fit, *_ = np.linalg.lstsq(design, centres[keep], rcond=None)
            residual = np.hypot(*(np.column_stack([np.ones(len(index)), index]) @ fit - centres).T)
            deviation = 1.4826 * np.median(residual[keep]) + 1e-9
            keep = near & (residual <= TRIM * deviation)
        origin, column, row = fit[0], fit[1], fit[2]
        if reach >= spread.max():
            # Spots cut by the border are off their place but still name their row and column.
            fitted = np.column_stack([np.ones(len(index)), index]) @ fit
            placed = np.hypot(*(fitted - centres).T) < 0.25 * min(np.hypot(*column), np.hypot(*row))
            return origin, column, row, index[placed]
        reach *= 3


def gaplines(origin, column, row, index, shape):
    """The h lines between neighbouring spot rows, then the v lines between spot columns."""
    rows, columns = shape
    middlerow, middlecolumn = (rows - 1) / 2, (columns - 1) / 2
    lines = []
    hx = -column[1] / column[0]
    for i in range(int(index[:, 1].min()), int(index[:, 1].max())):
        point = origin + (i + 0.5) * row
        r = -(hx * point[0] + point[1])
        lines.append(("h", hx, 1.0, r, -(hx * middlecolumn + r)))
    vy = -row[0] / row[1]
    for j in range(int(index[:, 0].min()), int(index[:, 0].max())):
        point = origin + (j + 0.5) * column
        r = -(point[0] + vy * point[1])
        lines.append(("v", 1.0, vy, r, -(vy * middlerow + r)))
    return lines


def main(argv):
    invert = "--invert" in argv
    words = [w for w in argv if w != "--invert"]
    if len(words) != 2:
        fail("usage: gridpeer.py [--invert] SCAN GRID")
    image = readpgm(words[0])
    if invert:
        image = image.max() - image
    signal = np.maximum(image - background(image), 0)
    centres = centroids(signal)
    column, row = steps(centres)
    origin, column, row, index = fitlattice(centres, column, row)
    lines = gaplines(origin, column, row, index, image.shape)
    if not lines:
        fail("no gap lines: the spots make a single row or column")
    text = "".join("%s %f %f %f %f\n" % line for line in lines)
    with open(words[1], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
