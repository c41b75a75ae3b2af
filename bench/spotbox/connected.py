"""Times OpenCV's connectedComponentsWithStats (8-connectivity, one thread) on a PGM image.

    python3 connected.py IMAGE [REPEATS]

Prints the best time of REPEATS runs (default 5) in milliseconds and the number of groups.
"""
import sys
import time

import cv2
import numpy as np


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cv2.setNumThreads(1)
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if image is None:
        sys.exit(f"connected.py: cannot read {path}")
    image = np.ascontiguousarray(image)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        count, _, _, _ = cv2.connectedComponentsWithStats(image, connectivity=8, ltype=cv2.CV_32S)
        best = min(best, time.perf_counter() - start)
    print(f"{best * 1000:.1f} ms {count - 1} groups")


main()
