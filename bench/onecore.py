#!/usr/bin/env python3
"""One-core reading, side by side: builds of the kro library against each other and against fast_obj,
each run a whole fresh process pinned to one core, as compare.py runs them.

    bench/onecore.py [--lib NAME=build/kro/libkro.a ...] [--core N] [-n 9] [--instructions] FILE.obj...

Each --lib names a build of the library (default: build/kro/libkro.a as "kro"), so that a change can be
measured against the library before it in the same runs. A round runs every reader once, in turn, so
that a drift of the machine's speed falls on all of them alike; the figures are medians over the rounds:
wall and user milliseconds, and each build's ratio to fast_obj taken round by round. --instructions adds
each reader's instruction count (callgrind, one run each): steadier than seconds on a shared machine.
The peers' harnesses are compare.py's, from the folder beside it (--peers).
"""
import argparse, os, re, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def build(tmp, libs, peers):
    exe = {}
    cmds = []
    for name, lib in libs:
        if not os.path.isfile(lib):
            sys.exit('onecore: no %s: build the library first' % lib)
        exe[name] = os.path.join(tmp, 'kro-' + name)
        cmds.append(['g++', '-O2', '-std=c++17', '-pthread', '-I', SOURCE, os.path.join(peers, 'read_kro_mem.cpp'),
                     lib, '-lGLU', '-lGL', '-o', exe[name]])
    exe['fast_obj'] = os.path.join(tmp, 'fast_obj')
    cmds.append(['gcc', '-O2', '-I', os.path.join(peers, 'peers'), os.path.join(peers, 'read_fast.c'),
                 os.path.join(peers, 'peers', 'fast_obj.c'), '-lm', '-o', exe['fast_obj']])
    for c in cmds:
        r = subprocess.run(c, capture_output=True, text=True)
        if r.returncode:
            sys.exit('onecore: cannot build %s:\n%s' % (os.path.basename(c[-1]), r.stderr[-2000:]))
    return exe


def run(cmd, core):
    """One pinned whole-process run: (wall ms, user ms, stdout)."""
    t = time.perf_counter()
    p = subprocess.Popen(['taskset', '-c', str(core)] + cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status:
        sys.exit('onecore: %s failed (status %d)' % (' '.join(cmd), status))
    return wall * 1000, usage.ru_utime * 1000, out.decode().strip()


def instructions(cmd, core):
    r = subprocess.run(['taskset', '-c', str(core), 'valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null'] +
                       cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    m = re.search(r'Collected : (\d+)', r.stderr)
    return int(m.group(1)) if m else float('nan')


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--lib', action='append', default=[], help='NAME=PATH of a libkro.a (repeatable)')
    ap.add_argument('--core', type=int, default=os.cpu_count() - 1, help='the core to pin to (default the last)')
    ap.add_argument('-n', type=int, default=9, help='rounds (default 9)')
    ap.add_argument('--instructions', action='store_true', help='add callgrind instruction counts')
    ap.add_argument('--peers', help="compare.py's folder, with its harnesses and peers/ (default: shared/perf "
                    "beside the checkout or beside its parent)")
    ap.add_argument('files', nargs='+')
    args = ap.parse_args()
    peers = args.peers
    for up in ('..', os.path.join('..', '..')):
        if not peers and os.path.isfile(os.path.join(SOURCE, up, 'shared', 'perf', 'compare.py')):
            peers = os.path.normpath(os.path.join(SOURCE, up, 'shared', 'perf'))
    if not peers:
        sys.exit('onecore: no shared/perf folder found: name it with --peers')
    libs = [tuple(l.split('=', 1)) for l in args.lib] or [('kro', os.path.join(SOURCE, 'build', 'kro', 'libkro.a'))]
    tmp = tempfile.mkdtemp(prefix='kro-onecore-')
    try:
        exe = build(tmp, libs, peers)
        names = [n for n, _ in libs] + ['fast_obj']
        print('%-14s %-10s %8s %8s %9s %14s' % ('file', 'reader', 'wall ms', 'user ms', 'vs fast1', 'instructions'))
        for f in args.files:
            counts = {n: run([exe[n], f], args.core)[2] for n in names}
            if len(set(counts.values())) != 1:
                print('%-14s counts differ: %s' % (os.path.basename(f), counts))
                continue
            walls = {n: [] for n in names}
            users = {n: [] for n in names}
            ratios = {n: [] for n in names}
            for _ in range(args.n):
                for n in names:
                    w, u, _ = run([exe[n], f], args.core)
                    walls[n].append(w)
                    users[n].append(u)
                for n in names:
                    ratios[n].append(walls[n][-1] / walls['fast_obj'][-1])
            for n in names:
                ins = '%14d' % instructions([exe[n], f], args.core) if args.instructions else ''
                print('%-14s %-10s %8.1f %8.1f %9.3f %s' % (os.path.basename(f)[:14], n, statistics.median(walls[n]),
                                                           statistics.median(users[n]), statistics.median(ratios[n]),
                                                           ins))
            sys.stdout.flush()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
