#!/usr/bin/python3
"""Probes gridfind under faults, many times each, and prints what happened as tables:

  signals       INT, TERM and HUP to gridfind's own process, at random moments and while it
                publishes: it stops, clears up after itself and leaves one set whole
  kills         kill -9 of the whole process group or of gridfind alone over a complete
                earlier run, at random moments over the run's measured time, and as many
                again while it publishes its results; then a rerun
  disks         runs over a complete earlier run on tmpfs disks of many sizes (needs a mount
                namespace: root, or unprivileged user namespaces)
  replacements  the scan renamed over by another while gridfind reads it
  batches       rounds of two batches started together on one root with different scan lists

Usage: bench/faults/probes.py [BUILD] [--kills N] [--seed S] [--only NAME]... [--messages DIR]
The moments are drawn from a seeded generator: the same seed gives the same moments (the runs
themselves may take other times). A kill's window is the time the last unkilled runs took, so
that on a loaded machine it still reaches the run's end; the kills while publishing wait for
the new result set to appear, then up to twice the time those runs took from there to the swap
of the current set (so about half land before the swap and half while the earlier set and the
work folder are cleared).
Every run's messages are kept in DIR (default: probes-messages in the current folder), one file
a run, and the tables name the runs that did not hold, with their last lines. Nothing here is a
test: the tests hold the deterministic cases; this measures how often the random ones hold.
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


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def lastline(path):
    try:
        lines = open(path, errors="replace").read().strip().splitlines()
    except OSError:
        return ""
    return lines[-1] if lines else ""


# How often a watched run looks at OUTDIR for its new result set, in seconds.
LOOK = 0.0005


def current(folder):
    """The result set `folder` holds now, by its link."""
    try:
        return os.readlink(os.path.join(folder, ".gridfind-results"))
    except OSError:
        return None


class watched:
    """A gridfind run in a process group of its own, its messages into the file `log`, watched
    for the moment its new result set appears in `out` (the start of publishing) and the moment
    it becomes the current set (the swap)."""

    def __init__(self, command, cwd, out, log):
        self.out = out
        self.before = set(os.listdir(out)) if os.path.isdir(out) else set()
        self.earlier = current(out)
        self.log = open(log, "w")
        self.started = time.monotonic()
        self.p = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=self.log,
                                  start_new_session=True)
        self.publishing = None  # seconds from the start to the new set's appearance
        self.swapped = None     # and to the swap
        self.took = None

    def newset(self):
        try:
            return any(n.startswith(".gridfind-results-") and n not in self.before
                       for n in os.listdir(self.out))
        except OSError:
            return False

    def going(self):
        """Whether the run goes on; notes the moments its new set appears and is swapped in."""
        alive = self.p.poll() is None
        if self.publishing is None and self.newset():
            self.publishing = time.monotonic() - self.started
        if self.publishing is not None and self.swapped is None and \
                current(self.out) != self.earlier:
            self.swapped = time.monotonic() - self.started
        return alive

    def waituntil(self, moment):
        """Watches the run until `moment` (of time.monotonic) or its end."""
        while self.going() and time.monotonic() < moment:
            time.sleep(LOOK)

    def wait(self):
        while self.going():
            time.sleep(LOOK)
        self.took = time.monotonic() - self.started
        self.log.close()
        return self.p.returncode


class probe:
    def __init__(self, build, work, messages):
        self.bin = os.path.join(build, "bin")
        self.work = work
        self.messages = messages
        self.gridfind = os.path.join(self.bin, "gridfind")
        self.times = []       # the last whole runs' times over an earlier set, in seconds
        self.publishes = []   # the time from their new set's appearance to their end
        self.swaps = []       # and to the swap

    def run(self, args, cwd, **kw):
        return subprocess.run([self.gridfind] + args, cwd=cwd, capture_output=True, text=True,
                              **kw)

    def message(self, name):
        return os.path.join(self.messages, name + ".err")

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
            if self.run(["-q", scan, out], d).returncode != 0:
                sys.exit("probes: gridfind failed on " + scan)
        self.earlier = digest(os.path.join(d, "earlier"))
        self.fresh = digest(os.path.join(d, "new"))
        # The first measure of a whole run over the earlier set, as every rerun is.
        run = watched([self.gridfind, "-q", "scan.pgm", "kill"], d, self.fresh_folder("kill"),
                      self.message("first"))
        if run.wait() != 0:
            sys.exit("probes: gridfind failed on scan.pgm over the earlier set")
        self.measured(run)

    def measured(self, run):
        if run.publishing is not None and run.swapped is not None:
            self.times = (self.times + [run.took])[-5:]
            self.publishes = (self.publishes + [run.took - run.publishing])[-5:]
            self.swaps = (self.swaps + [run.swapped - run.publishing])[-5:]

    def fresh_folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        shutil.copytree(os.path.join(self.work, "earlier"), path, symlinks=True)
        return path

    def differing(self, folder, expected):
        left = digest(folder)
        return [n for n in CORE if left[n] != expected[n]]

    def waitforamoment(self, run, rng, publishing):
        """Waits until a random moment of the run: within its measured time, or, publishing,
        within twice the measured time to the swap once the new set has appeared."""
        if publishing:
            while run.going() and run.publishing is None:
                time.sleep(LOOK)
            run.waituntil(time.monotonic() + rng.uniform(0, 2 * median(self.swaps)))
        else:
            run.waituntil(run.started + rng.uniform(0, 1.05 * median(self.times)))

    def aftermath(self, run, out, rows):
        """Counts into rows what a stopped run left: programs outliving gridfind (ended now)
        and which result set out holds; returns (outlived, mixed)."""
        outlived = livingmembers(run.p.pid)
        if outlived:
            rows["program outlived gridfind"] += 1
            os.killpg(run.p.pid, signal.SIGKILL)
        left = digest(out)
        rows["earlier set whole"] += left == self.earlier
        rows["new set whole"] += left == self.fresh
        mixed = left not in (self.earlier, self.fresh)
        rows["mixed"] += mixed
        return outlived, mixed

    def kills(self, count, rng, group, publishing):
        """`count` kills at random moments of the measured run time, or while publishing;
        the rows, and a line for each run that did not hold."""
        rows = {"runs": 0, "killed before publishing": 0,
                "killed while publishing, before the swap": 0,
                "killed while publishing, after the swap": 0, "ended before the kill": 0, "stopped by the kill": 0, "earlier set whole": 0,
                "new set whole": 0, "mixed": 0, "program outlived gridfind": 0,
                "rerun refused (stale lock)": 0, "rerun not the new set": 0,
                "folders left after the rerun": 0}
        faults = []
        kind = ("group" if group else "alone") + ("-publishing" if publishing else "")
        command = [self.gridfind, "-q", "scan.pgm", "kill"]
        for k in range(count):
            name = "kill-%s-%02d" % (kind, k)
            out = self.fresh_folder("kill")
            run = watched(command, self.work, out, self.message(name))
            self.waitforamoment(run, rng, publishing)
            alive = run.going()
            moment = time.monotonic() - run.started
            try:
                if group:
                    os.killpg(run.p.pid, signal.SIGKILL)
                else:
                    os.kill(run.p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            status = run.wait()
            phase = ("ended before the kill" if not alive else
                     "killed before publishing" if run.publishing is None else
                     "killed while publishing, before the swap" if run.swapped is None else
                     "killed while publishing, after the swap")
            rows["runs"] += 1
            rows[phase] += 1
            rows["stopped by the kill"] += status == -signal.SIGKILL
            outlived, mixed = self.aftermath(run, out, rows)
            again = watched(command, self.work, out, self.message(name + "-rerun"))
            rerun = again.wait()
            if rerun == 0:
                self.measured(again)
            stale = "another gridfind" in open(self.message(name + "-rerun")).read()
            wrong = self.differing(out, self.fresh)
            left_over = leftovers(out) + ([] if resultsets(out) == 1 else
                                          ["%d result sets" % resultsets(out)])
            rows["rerun refused (stale lock)"] += stale
            rows["rerun not the new set"] += rerun != 0 or bool(wrong)
            rows["folders left after the rerun"] += bool(left_over)
            if mixed or outlived or stale or rerun != 0 or wrong or left_over:
                when = "%.3f s" % moment
                if run.publishing is not None and alive:
                    when += ", %.1f ms after the new set appeared" % (
                        1000 * (moment - run.publishing))
                faults.append("%s (%s, %s, status %s): %s%s; rerun status %d, %s; last line: %s"
                              % (name, phase, when, status,
                                 "mixed, " if mixed else "",
                                 "a program outlived gridfind" if outlived else "none outlived",
                                 rerun, ("files not the new set: " + " ".join(wrong)) if wrong
                                 else "the new set" + (", left " + " ".join(left_over)
                                                       if left_over else ""),
                                 lastline(self.message(name + "-rerun")) or "(none)"))
        return rows, faults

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
            shutil.copy(os.path.join(self.work, "err"), self.message("disk-%d" % kb))
            err = open(os.path.join(self.work, "err")).read().strip().splitlines()
            after = os.path.join(self.work, "after")
            left = digest(after)
            held = ("new" if left == self.fresh else "earlier" if left == self.earlier else
                    "MIXED")
            lines.append((kb, status, held, " ".join(leftovers(after)) or "none",
                          err[-1] if err else ""))
        return lines

    def signals(self, count, rng, publishing):
        """`count` runs each sent INT, TERM or HUP (in turn) at a random moment of the measured
        run time, or while publishing, as kills are; the rows, and a line for each run that did
        not hold. A run stopped so must clear up by itself: no rerun."""
        rows = {"runs": 0, "signalled before publishing": 0,
                "signalled while publishing, before the swap": 0,
                "signalled while publishing, after the swap": 0, "ended before the signal": 0,
                "ended by the signal": 0, "ended 0": 0, "other status": 0, "earlier set whole": 0,
                "new set whole": 0, "mixed": 0, "program outlived gridfind": 0,
                "folders left": 0}
        faults = []
        slowest = 0.0
        kind = "publishing" if publishing else "anytime"
        for k in range(count):
            sig = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)[k % 3]
            name = "signal-%s-%02d-%s" % (kind, k, sig.name)
            out = self.fresh_folder("signalled")
            run = watched([self.gridfind, "-q", "scan.pgm", "signalled"], self.work, out,
                          self.message(name))
            self.waitforamoment(run, rng, publishing)
            alive = run.going()
            sent = time.monotonic()
            try:
                os.kill(run.p.pid, sig)
            except ProcessLookupError:
                pass
            status = run.wait()
            if alive:
                slowest = max(slowest, time.monotonic() - sent)
            phase = ("ended before the signal" if not alive else
                     "signalled before publishing" if run.publishing is None else
                     "signalled while publishing, before the swap" if run.swapped is None else
                     "signalled while publishing, after the swap")
            rows["runs"] += 1
            rows[phase] += 1
            ended = ("ended by the signal" if status in (128 + sig, -sig) else
                     "ended 0" if status == 0 else "other status")
            rows[ended] += 1
            outlived, mixed = self.aftermath(run, out, rows)
            left_over = leftovers(out) + ([] if resultsets(out) == 1 else
                                          ["%d result sets" % resultsets(out)])
            rows["folders left"] += bool(left_over)
            if mixed or outlived or left_over or ended == "other status":
                faults.append("%s (%s, status %s): %s%s%s; last line: %s" %
                              (name, phase, status, "mixed, " if mixed else "",
                               "a program outlived gridfind" if outlived else "none outlived",
                               ", left " + " ".join(left_over) if left_over else "",
                               lastline(self.message(name)) or "(none)"))
        rows["slowest end after the signal, ms"] = round(1000 * slowest)
        return rows, faults

    def replacements(self, count, rng):
        """The rows, and a line for each run that did not hold."""
        faults = []
        rows = {"runs": 0, "ended 0 with the scan's own set": 0,
                "refused: changed while gridfind read it": 0, "earlier set whole on failure": 0,
                "mixed": 0, "other outcome": 0}
        for k in range(count):
            out = self.fresh_folder("replaced")
            shutil.copy(os.path.join(self.work, "scan.pgm"), os.path.join(self.work, "input.pgm"))
            name = "replacement-%02d" % k
            run = watched([self.gridfind, "-q", "input.pgm", "replaced"], self.work, out,
                          self.message(name))
            run.waituntil(run.started + rng.uniform(0.05, 0.8) * median(self.times))
            shutil.copy(os.path.join(self.work, "other.pgm"), os.path.join(self.work, "next.pgm"))
            os.rename(os.path.join(self.work, "next.pgm"), os.path.join(self.work, "input.pgm"))
            status = run.wait()
            err = open(self.message(name)).read()
            rows["runs"] += 1
            left = digest(out)
            if status == 0 and left == self.fresh:
                rows["ended 0 with the scan's own set"] += 1
            elif status == 1 and "changed while gridfind read it" in err:
                rows["refused: changed while gridfind read it"] += 1
                rows["earlier set whole on failure"] += left == self.earlier
            else:
                rows["other outcome"] += 1
                faults.append("%s: status %d; last line: %s" %
                              (name, status, lastline(self.message(name)) or "(none)"))
            rows["mixed"] += left not in (self.earlier, self.fresh)
        return rows, faults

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
            logs = [open(self.message("batches-%d-%s" % (r, which)), "w") for which in "ab"]
            a = subprocess.Popen([self.gridfind, "-j", "4", "--batch", root, scans],
                                 stderr=logs[0])
            b = subprocess.Popen([self.gridfind, "-j", "3", "--batch", root] + evens,
                                 stderr=logs[1])
            ends = [a.wait(), b.wait()]
            for log in logs:
                log.close()
            rows["rounds"] += 1
            for status, log in zip(ends, logs):
                err = open(log.name).read()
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


def table(title, found):
    """The table of `found`, rows or rows and the lines of the runs that did not hold."""
    rows, faults = found if isinstance(found, tuple) else (found, [])
    print("\n### " + title + "\n")
    print("| what | count |\n|---|---|")
    for what, count in rows.items():
        print("| %s | %d |" % (what, count))
    if faults:
        print("\nRuns that did not hold (their messages in the messages folder):\n")
        for line in faults:
            print("- " + line)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--kills", type=int, default=25)
    parser.add_argument("--signals", type=int, default=18)
    parser.add_argument("--disks", type=int, default=20)
    parser.add_argument("--replacements", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=23)
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--messages", default="probes-messages")
    a = parser.parse_args()
    wanted = lambda name: not a.only or name in a.only
    rng = random.Random(a.seed)
    messages = os.path.abspath(a.messages)
    os.makedirs(messages, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        p = probe(os.path.abspath(a.build), work, messages)
        p.scans()
        print("a whole run of the 600 x 600 scan over an earlier set: %.2f s, of which %.1f ms "
              "from the new set's appearance to the end, %.1f ms to the swap; every run's "
              "messages in %s" % (p.times[0], 1000 * p.publishes[0], 1000 * p.swaps[0], messages))
        if wanted("kills"):
            for group in (True, False):
                whom = "the process group" if group else "gridfind's own process"
                table("%d kill -9 of %s at random moments of the run" % (a.kills, whom),
                      p.kills(a.kills, rng, group, False))
                table("%d kill -9 of %s while it publishes" % (a.kills, whom),
                      p.kills(a.kills, rng, group, True))
        if wanted("signals"):
            for publishing in (False, True):
                table("%d of INT, TERM and HUP in turn to gridfind's own process %s" %
                      (a.signals, "while it publishes" if publishing else
                       "at random moments of the run"), p.signals(a.signals, rng, publishing))
        if wanted("kills") or wanted("signals"):
            print("\nThe last runs took %s s, publishing %s ms, to the swap %s ms" %
                  (" ".join("%.2f" % t for t in p.times),
                   " ".join("%.1f" % (1000 * t) for t in p.publishes),
                   " ".join("%.1f" % (1000 * t) for t in p.swaps)))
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
