#!/usr/bin/env python3
"""The time per byte of a file of many groups against a plain one, for kroReadOBJ or the full reading.

    bench/groups_compare.py --build build [-n 21] [--reading obj|full] [--core N] [GROUPS.obj PLAIN.obj]

Without files, the benchmark meshes kro_bench_groups.obj and kro_bench_plain.obj are taken from
$KRO_BENCH_MESHES (or /tmp). Each figure is a whole process of build/bench/readfull_run, on all cores
unless --core pins both to one; the runs alternate groups, plain, groups, ... and the ratio is the median
of the pairwise ratios of time per byte, which keeps it steady while the machine's speed drifts.
"""
import argparse, os, statistics, subprocess, time


def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--build', required=True)
    ap.add_argument('-n', type=int, default=21)
    ap.add_argument('--reading', default='obj', choices=['obj', 'full'])
    ap.add_argument('--core', type=int)
    ap.add_argument('files', nargs='*')
    a = ap.parse_args()
    folder = os.environ.get('KRO_BENCH_MESHES') or '/tmp'
    groups, plain = a.files or [os.path.join(folder, 'kro_bench_%s.obj' % k) for k in ('groups', 'plain')]
    exe = [os.path.join(a.build, 'bench', 'readfull_run'), a.reading]
    pin = ['taskset', '-c', str(a.core)] if a.core is not None else []
    size = {f: os.path.getsize(f) for f in (groups, plain)}
    for f in (groups, plain):
        run(pin + exe + [f])  # warm the page cache
    tg, tp, ratios = [], [], []
    for _ in range(a.n):
        g = run(pin + exe + [groups])
        p = run(pin + exe + [plain])
        tg.append(g)
        tp.append(p)
        ratios.append((g / size[groups]) / (p / size[plain]))
    ratios.sort()
    print('%s, %s: groups %.1f ms, plain %.1f ms (medians); groups/plain per byte %.3f (median of %d pairs, '
          'quartiles %.3f-%.3f)' % (a.reading, 'core %d' % a.core if a.core is not None else 'all cores',
                                    1000 * statistics.median(tg), 1000 * statistics.median(tp),
                                    statistics.median(ratios), a.n, ratios[len(ratios) // 4],
                                    ratios[3 * len(ratios) // 4]))


if __name__ == '__main__':
    main()
