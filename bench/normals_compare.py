#!/usr/bin/env python3
"""Vertex normals per triangle on each kind of generated mesh, one core and all cores, each run a whole
fresh process (build/bench/normals_run), so that no run inherits another's caches, pages or heap.

    bench/normals_compare.py [--run NAME=build/bench/normals_run ...] [--floor] [--core N] [-n 5]
                             [--reps 5] [--meshes DIR] [KIND ...]

Each --run names a build of normals_run (default: build/bench/normals_run as "kro"), so that a change
can be measured against the library before it in the same rounds. A round runs every build on every kind
and thread setting once, in turn, so that a drift of the machine's speed falls on all of them alike. One
core is the process pinned to --core on one thread; all cores is the process on every core. Each run
prints the median of its --reps timed calls; the table gives the median over the rounds, the spread
(least to most) and the ratio to the grid (plain) at the same setting. Every build must print the same
hash of the normals for a kind: the script stops when two differ. --floor adds the first build's floor
(normals_run ... floor: the memory the buckets' layout moves, pass for pass, with the arithmetic taken
out) as one more row per kind, and each build's ratio to it; on the kinds that take lists (plain among
them) the floor is of a layout the call does not take there.
"""
import argparse, os, statistics, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
KINDS = ['plain', 'exporter', 'scan', 'messy', 'shuffled', 'groups', 'wild']


def run(exe, path, threads, reps, core, floor=False):
    cmd = [exe, path, str(threads), str(reps)] + (['floor'] if floor else [])
    if threads == 1:
        cmd = ['taskset', '-c', str(core)] + cmd
    p = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if p.returncode:
        sys.exit('normals_compare: %s failed (status %d):\n%s' % (' '.join(cmd), p.returncode, p.stderr[-2000:]))
    fields = p.stdout.split()
    return float(fields[1]), fields[3]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--run', action='append', default=[], help='NAME=PATH of a normals_run build')
    ap.add_argument('--floor', action='store_true', help="add the first build's floor")
    ap.add_argument('--core', type=int, default=0, help='the core of the one-core runs')
    ap.add_argument('-n', type=int, default=5, help='rounds')
    ap.add_argument('--reps', type=int, default=5, help='timed calls per run')
    ap.add_argument('--meshes', default=os.environ.get('KRO_BENCH_MESHES', '/tmp'))
    ap.add_argument('kinds', nargs='*', default=KINDS)
    a = ap.parse_args()
    runs = [r.split('=', 1) for r in a.run] or [['kro', os.path.join(SOURCE, 'build', 'bench', 'normals_run')]]
    kinds = a.kinds if 'plain' in a.kinds else ['plain'] + a.kinds
    for k in kinds:
        if k not in KINDS:
            sys.exit('normals_compare: no kind %s (kinds: %s)' % (k, ' '.join(KINDS)))
    paths = {k: os.path.join(a.meshes, 'kro_bench_%s.obj' % k) for k in kinds}
    for p in paths.values():
        if not os.path.isfile(p):
            sys.exit('normals_compare: no %s: generate it with build/bench/genmesh' % p)
    ns = {}
    hashes = {}
    for r in range(a.n):
        for k in kinds:
            for threads in (1, 0):
                if a.floor:
                    t, _ = run(runs[0][1], paths[k], threads, a.reps, a.core, True)
                    ns.setdefault(('floor', k, threads), []).append(t)
                for name, exe in runs:
                    t, h = run(exe, paths[k], threads, a.reps, a.core)
                    ns.setdefault((name, k, threads), []).append(t)
                    if hashes.setdefault(k, h) != h:
                        sys.exit('normals_compare: %s gives other normals on %s (%s, not %s)' % (name, k, h, hashes[k]))
        print('round %d of %d done' % (r + 1, a.n), file=sys.stderr)
    print('ns per triangle, median of %d fresh processes (spread least-most), ratio to plain' % a.n)
    print('%-10s %-10s %28s %28s' % ('build', 'kind', 'one core', 'all cores'))
    for name, _ in runs + ([['floor', None]] if a.floor else []):
        for k in kinds:
            cells = []
            for threads in (1, 0):
                v = ns[(name, k, threads)]
                m = statistics.median(v)
                grid = statistics.median(ns[(name, 'plain', threads)])
                cells.append('%6.2f (%5.2f-%5.2f) %5.2fx' % (m, min(v), max(v), m / grid))
            print('%-10s %-10s %28s %28s' % (name, k, cells[0], cells[1]))
    if a.floor:
        print('ratio to the floor (median over medians), one core / all cores')
        for name, _ in runs:
            for k in kinds:
                r = [statistics.median(ns[(name, k, th)]) / statistics.median(ns[('floor', k, th)]) for th in (1, 0)]
                print('%-10s %-10s %6.2fx %6.2fx' % (name, k, r[0], r[1]))


if __name__ == '__main__':
    main()
