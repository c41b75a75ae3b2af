#!/usr/bin/python3
"""Probes gridfind under faults, many times each, and prints what happened as tables:

  kills         kill -9 at random moments, of the whole process group or of gridfind alone,
                over a complete earlier run; then a rerun
  disks         runs over a complete earlier run on tmpfs disks of many sizes (needs a mount
                namespace: root, or unprivileged user namespaces)
  replacements  the scan renamed over by another while gridfind reads it
  batches       rounds of two batches started together on one root with different scan lists

Usage: bench/faults/probes.py [BUILD] [--kills N] [--seed S] [--only NAME]...
The moments are drawn from a seeded generator: the same seed gives the same moments (the runs
themselves may take other times). Nothing here is a test: the tests hold the deterministic
cases; this measures how often the random ones hold.
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CORE = ["grid.txt", "grid.json", "spots.tsv", "lattice.txt", "grid-svm.txt", "gridfit-row.tsv",
        "grid.png"]


def digest(folder):
    """The bytes of the core results in `folder`, hashed, a missing file as None."""
    found = {}
    for name in CORE:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                found[name] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            found[name] = None
    return found


def leftovers(folder):
    """Work folders and temporary names a run left in `folder`."""
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if n.startswith(".gridfind.") or
                  n.startswith(".gridfind-work"))


def livingmembers(group, patience=5.0):
    """The processes of `group` still running (zombies waiting for their reaper aside) once they
    had `patience` seconds to end."""
    deadline = time.monotonic() + patience
    while True:
        living = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            if int(fields[2]) == group and fields[0] != "Z":
                living.append(int(entry))
        if not living or time.monotonic() > deadline:
            return living
        time.sleep(0.05)


def resultsets(folder):
    if not os.path.isdir(folder):
        return 0
    return sum(1 for n in os.listdir(folder) if n.startswith(".gridfind-results-"))


class probe:
    def __init__(self, build, work):
        self.bin = os.path.join(build, "bin")
        self.work = work
        self.gridfind = os.path.join(self.bin, "gridfind")

    def run(self, args, cwd, **kw):
        return subprocess.run([self.gridfind] + args, cwd=cwd, capture_output=True, text=True,
                              **kw)

    def spotgen(self, args, cwd):
        subprocess.run([os.path.join(self.bin, "spotgen")] + args, cwd=cwd, check=True,
                       capture_output=True)

    def scans(self):
        """scan.pgm (600 x 600), other.pgm, and complete runs of both in earlier/ and new/."""
        d = self.work
        self.spotgen(["--width", "600", "--height", "600", "--rotation", "0.7", "--noise", "6",
                      "scan.pgm", "t.txt"], d)
        self.spotgen(["--width", "560", "--height", "520", "--rowperiod", "15", "--colperiod",
                      "17", "other.pgm", "t.txt"], d)
        for scan, out in (("other.pgm", "earlier"), ("scan.pgm", "new")):
            started = time.monotonic()
            if self.run(["-q", scan, out], d).returncode != 0:
                sys.exit("probes: gridfind failed on " + scan)
            if scan == "scan.pgm":
                self.whole = time.monotonic() - started
        self.earlier = digest(os.path.join(d, "earlier"))
        self.fresh = digest(os.path.join(d, "new"))

    def fresh_folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        shutil.copytree(os.path.join(self.work, "earlier"), path, symlinks=True)
        return path

    def kills(self, count, rng, group):
        rows = {"runs": 0, "stopped by the kill": 0, "earlier set whole": 0, "new set whole": 0,
                "mixed": 0, "program outlived gridfind": 0, "rerun refused (stale lock)": 0,
                "rerun not the new set": 0, "folders left after the rerun": 0}
        for k in range(count):
            out = self.fresh_folder("kill")
            moment = rng.uniform(0, self.whole)
            p = subprocess.Popen([self.gridfind, "-q", "scan.pgm", "kill"], cwd=self.work,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
            time.sleep(moment)
            try:
                if group:
                    os.killpg(p.pid, signal.SIGKILL)
                else:
                    os.kill(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            status = p.wait()
            rows["runs"] += 1
            rows["stopped by the kill"] += status == -signal.SIGKILL
            if livingmembers(p.pid):
                rows["program outlived gridfind"] += 1
                os.killpg(p.pid, signal.SIGKILL)
            left = digest(out)
            rows["earlier set whole"] += left == self.earlier
            rows["new set whole"] += left == self.fresh
            rows["mixed"] += left not in (self.earlier, self.fresh)
            again = self.run(["-q", "scan.pgm", "kill"], self.work)
            rows["rerun refused (stale lock)"] += "another gridfind" in again.stderr
            rows["rerun not the new set"] += again.returncode != 0 or digest(out) != self.fresh
            rows["folders left after the rerun"] += bool(leftovers(out)) or resultsets(out) != 1
        return rows

    def disks(self, sizes):
        """One line per size: status, the set left, leftovers, the last line said."""
        lines = []
        script = ("mkdir -p disk && mount -t tmpfs -o size=\"$1\"k none disk && "
                  "cp -a earlier disk/out && cp scan.pgm disk/ && cd disk && "
                  "{ \"$0\" -q scan.pgm out 2>../err; echo $? >../status; } && "
                  "rm -rf ../after && cp -a out ../after")
        for kb in sizes:
            for words in (["unshare", "--mount"],
                          ["unshare", "--user", "--map-root-user", "--mount"]):
                done = subprocess.run(words + ["sh", "-c", script, self.gridfind, str(kb)],
                                      cwd=self.work, capture_output=True, text=True)
                if done.returncode == 0:
                    break
            else:
                lines.append((kb, "no mount namespace: " + done.stderr.strip(), "", "", ""))
                continue
            status = open(os.path.join(self.work, "status")).read().strip()
            err = open(os.path.join(self.work, "err")).read().strip().splitlines()
            after = os.path.join(self.work, "after")
            left = digest(after)
            held = ("new" if left == self.fresh else "earlier" if left == self.earlier else
                    "MIXED")
            lines.append((kb, status, held, " ".join(leftovers(after)) or "none",
                          err[-1] if err else ""))
        return lines

    def replacements(self, count, rng):
        rows = {"runs": 0, "ended 0 with the scan's own set": 0,
                "refused: changed while gridfind read it": 0, "earlier set whole on failure": 0,
                "mixed": 0, "other outcome": 0}
        for k in range(count):
            out = self.fresh_folder("replaced")
            shutil.copy(os.path.join(self.work, "scan.pgm"), os.path.join(self.work, "input.pgm"))
            p = subprocess.Popen([self.gridfind, "-q", "input.pgm", "replaced"], cwd=self.work,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            time.sleep(rng.uniform(0.05, 0.8) * self.whole)
            shutil.copy(os.path.join(self.work, "other.pgm"), os.path.join(self.work, "next.pgm"))
            os.rename(os.path.join(self.work, "next.pgm"), os.path.join(self.work, "input.pgm"))
            _, err = p.communicate()
            rows["runs"] += 1
            left = digest(out)
            if p.returncode == 0 and left == self.fresh:
                rows["ended 0 with the scan's own set"] += 1
            elif p.returncode == 1 and "changed while gridfind read it" in err:
                rows["refused: changed while gridfind read it"] += 1
                rows["earlier set whole on failure"] += left == self.earlier
            else:
                rows["other outcome"] += 1
            rows["mixed"] += left not in (self.earlier, self.fresh)
        return rows

    def batches(self, rounds):
        """Two batches on one root per round, with different lists over 20 scans."""
        scans = os.path.join(self.work, "bscans")
        os.makedirs(scans, exist_ok=True)
        for i in range(1, 21):
            p = str(12 + i % 5)
            self.spotgen(["--width", "120", "--height", "120", "--rowperiod", p, "--colperiod", p,
                          "--seed", str(i), "s%02d.pgm" % i, "t.txt"], scans)
        evens = [os.path.join(scans, "s%02d.pgm" % i) for i in range(2, 21, 2)]
        rows = {"rounds": 0, "batches not ending 0": 0, "\"another gridfind is writing\"": 0,
                "\"cannot write summary.tsv\"": 0, "summary rows wrong": 0, "rows not run": 0}
        for r in range(rounds):
            root = os.path.join(self.work, "root")
            shutil.rmtree(root, ignore_errors=True)
            a = subprocess.Popen([self.gridfind, "-j", "4", "--batch", root, scans],
                                 stderr=subprocess.PIPE, text=True)
            b = subprocess.Popen([self.gridfind, "-j", "3", "--batch", root] + evens,
                                 stderr=subprocess.PIPE, text=True)
            ends = [(a.wait(), a.stderr.read()), (b.wait(), b.stderr.read())]
            rows["rounds"] += 1
            for status, err in ends:
                rows["batches not ending 0"] += status != 0
                rows["\"another gridfind is writing\""] += err.count("another gridfind is writing")
                rows["\"cannot write summary.tsv\""] += "cannot write" in err
            table = open(os.path.join(root, "summary.tsv")).read().splitlines()[1:]
            expected = [open(os.path.join(root, "s%02d" % i, "row.tsv")).read().rstrip("\n")
                        for i in range(1, 21)]
            rows["summary rows wrong"] += sum(1 for x, y in zip(table, expected) if x != y) + \
                abs(len(table) - len(expected))
            rows["rows not run"] += sum(1 for x in table if "\tnot run\t" in x)
        return rows


def table(title, rows):
    print("\n### " + title + "\n")
    print("| what | count |\n|---|---|")
    for what, count in rows.items():
        print("| %s | %d |" % (what, count))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--kills", type=int, default=25)
    parser.add_argument("--disks", type=int, default=20)
    parser.add_argument("--replacements", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=23)
    parser.add_argument("--only", action="append", default=[])
    a = parser.parse_args()
    wanted = lambda name: not a.only or name in a.only
    rng = random.Random(a.seed)
    with tempfile.TemporaryDirectory() as work:
        p = probe(os.path.abspath(a.build), work)
        p.scans()
        print("a whole run of the 600 x 600 scan: %.2f s" % p.whole)
        if wanted("kills"):
            table("%d kill -9 of the process group at random moments" % a.kills,
                  p.kills(a.kills, rng, True))
            table("%d kill -9 of gridfind's own process at random moments" % a.kills,
                  p.kills(a.kills, rng, False))
        if wanted("disks"):
            sizes = [1800 + 200 * k for k in range(a.disks)]
            print("\n### %d disk sizes (tmpfs holding the earlier run and the scan)\n" % a.disks)
            print("| KB | status | set left | leftovers | last line |\n|---|---|---|---|---|")
            for line in p.disks(sizes):
                print("| %s | %s | %s | %s | %s |" % line)
        if wanted("replacements"):
            table("%d replacements of the scan while gridfind reads it" % a.replacements,
                  p.replacements(a.replacements, rng))
        if wanted("batches"):
            table("%d rounds of two batches on one root (20 scans and their 10 even ones)" %
                  a.rounds, p.batches(a.rounds))


if __name__ == "__main__":
    main()
