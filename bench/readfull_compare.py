#!/usr/bin/env python3
"""The full reading against kroReadOBJ, fast_obj (one core) and rapidobj (all cores), on the benchmark
meshes or on any OBJ files given.

    bench/readfull_compare.py --build build [-n 7] [--peers DIR] [--kinds plain,exporter,...] [FILE.obj...]

--build names the project's CMake build folder, built RelWithDebInfo or Release with the benchmarks
(it must hold bench/readfull_run and bench/genmesh). The peers' sources and their harnesses are read
from --peers (the shared perf folder, ../shared/perf beside the repository by default) and built once
into a temporary folder, as ../shared/perf/compare.py builds them; nothing of theirs is kept. Without
files, the meshes of each kind are taken from $KRO_BENCH_MESHES (or /tmp) as kro_bench_<kind>.obj and
generated there when missing.

Each figure is a whole process, start to exit, as a user's program pays it. The runs alternate full,
other, full, other ... and each ratio is the median of the pairwise ratios, which keeps it steady when
the machine's speed drifts; the times shown are medians. "one core" pins both to one core (the last
by default); "all cores" pins nothing. Peak memory is each process's own maximum resident size;
"arrays" is what the full reading's model and record hold, the floor of any reader that keeps as much,
and "over" the peak above it. A ratio below 1 means the full reading is faster.

Counts that differ between readers are reported and the file is skipped: a fast reader that reads a
different model proves nothing.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KINDS = ['plain', 'exporter', 'scan', 'messy', 'shuffled', 'groups', 'wild']


def default_peers():
    for p in (os.path.join(ROOT, '..', 'shared', 'perf'), os.path.join(ROOT, '..', '..', 'shared', 'perf')):
        if os.path.isfile(os.path.join(p, 'peers', 'fast_obj.c')):
            return os.path.abspath(p)
    return os.path.abspath(os.path.join(ROOT, '..', 'shared', 'perf'))


def build_peers(tmp, perf):
    peers = os.path.join(perf, 'peers')
    exe = {'fast_obj': os.path.join(tmp, 'fast_obj'), 'rapidobj': os.path.join(tmp, 'rapidobj')}
    cmds = [
        ['gcc', '-O2', '-I', peers, os.path.join(perf, 'read_fast.c'), os.path.join(peers, 'fast_obj.c'), '-lm', '-o',
         exe['fast_obj']],
        ['g++', '-O2', '-std=c++17', '-I', peers, os.path.join(perf, 'read_rapid.cpp'), '-pthread', '-o', exe['rapidobj']],
    ]
    for c in cmds:
        r = subprocess.run(c, capture_output=True, text=True)
        if r.returncode:
            sys.exit('readfull_compare: cannot build %s:\n%s' % (os.path.basename(c[-1]), r.stderr[-2000:]))
    return exe


def run(cmd, pin):
    """One whole-process run: (wall seconds, stdout, stderr)."""
    if pin is not None:
        cmd = ['taskset', '-c', str(pin)] + cmd
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    out, err = p.communicate()
    wall = time.perf_counter() - t
    if p.returncode:
        sys.exit('readfull_compare: %s failed (%d): %s' % (' '.join(cmd), p.returncode, err.decode()[-500:]))
    return wall, out.decode().strip(), err.decode()


def peak_mib(cmd):
    """Peak resident size of one run, read from the kernel's accounting of the finished child."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_RDWR)
        os.dup2(fd, 0); os.dup2(fd, 1); os.dup2(fd, 2)
        os.execvp(cmd[0], cmd)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss / 1024.0


def pair(a, b, n, pin):
    """Medians of a's and b's times and of their pairwise ratios, the runs alternating."""
    ratios, ta, tb = [], [], []
    run(a, pin); run(b, pin)  # warm the page cache and the binaries
    for _ in range(n):
        wa = run(a, pin)[0]; wb = run(b, pin)[0]
        ta.append(wa); tb.append(wb); ratios.append(wa / wb)
    return statistics.median(ta), statistics.median(tb), statistics.median(ratios)


def mesh(build, kind):
    folder = os.environ.get('KRO_BENCH_MESHES') or '/tmp'
    path = os.path.join(folder, 'kro_bench_%s.obj' % kind)
    if not os.path.isfile(path):
        print('readfull_compare: generating %s' % path, file=sys.stderr)
        part = path + '.part'
        subprocess.run([os.path.join(build, 'bench', 'genmesh'), part, kind, '150'], check=True)
        os.rename(part, path)
    return path


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--build', required=True, help='the project build folder')
    ap.add_argument('--peers', default=default_peers(), help='the shared perf folder (peers/ and their harnesses)')
    ap.add_argument('-n', type=int, default=7, help='pairs of runs for each figure (default 7)')
    ap.add_argument('--core', type=int, default=os.cpu_count() - 1, help='the core of the one-core runs')
    ap.add_argument('--kinds', default=','.join(KINDS), help='mesh kinds, when no files are given')
    ap.add_argument('files', nargs='*')
    args = ap.parse_args()
    if shutil.which('taskset') is None:
        sys.exit('readfull_compare: taskset is missing (util-linux)')
    runner = os.path.join(args.build, 'bench', 'readfull_run')
    if not os.path.isfile(runner):
        sys.exit('readfull_compare: no %s: build the benchmarks first' % runner)
    files = args.files or [mesh(args.build, k) for k in args.kinds.split(',')]
    tmp = tempfile.mkdtemp(prefix='kro-readfull-')
    try:
        exe = build_peers(tmp, args.peers)
        print('%-22s | %-36s | %-36s | %s' % ('', 'one core: ms, and full per other', 'all cores: ms, and full per other',
                                              'peak MiB'))
        print('%-22s | %6s %6s %6s %7s %7s | %6s %6s %6s %7s %7s | %6s %6s %6s %6s' % (
            'file', 'full', 'obj', 'fast', 'f/obj', 'f/fast', 'full', 'obj', 'rapid', 'f/obj', 'f/rapid', 'full', 'obj',
            'arrays', 'over'))
        for f in files:
            full, obj = [runner, 'full', f], [runner, 'obj', f]
            counts = {'full': run(full, None)[1], 'obj': run(obj, None)[1], 'fast_obj': run([exe['fast_obj'], f], None)[1],
                      'rapidobj': run([exe['rapidobj'], f], None)[1]}
            if len(set(counts.values())) != 1:
                print('%-22s counts differ: %s' % (os.path.basename(f), counts))
                continue
            arrays = float(run(full, None)[2].split()[-1]) / 1048576
            f1, o1, r1 = pair(full, obj, args.n, args.core)
            f2, p1, r2 = pair(full, [exe['fast_obj'], f], args.n, args.core)
            fa, oa, ra = pair(full, obj, args.n, None)
            fb, pa, rb = pair(full, [exe['rapidobj'], f], args.n, None)
            peak, objpeak = peak_mib(full), peak_mib(obj)
            print('%-22s | %6.0f %6.0f %6.0f %7.3f %7.3f | %6.0f %6.0f %6.0f %7.3f %7.3f | %6.1f %6.1f %6.1f %6.1f' % (
                os.path.basename(f)[:22], statistics.median([f1, f2]) * 1000, o1 * 1000, p1 * 1000, r1, r2,
                statistics.median([fa, fb]) * 1000, oa * 1000, pa * 1000, ra, rb, peak, objpeak, arrays, peak - arrays),
                flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
