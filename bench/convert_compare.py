#!/usr/bin/env python3
"""kro convert with no operations against kro info, on the benchmark meshes or on any OBJ files given.

    bench/convert_compare.py --kro build/modeltool/kro [--base OTHER/kro] [--parts build/bench/readfull_run]
                             [-n 7] [--out DIR] [--kinds plain,...] [--cores all,one] [--core N] [FILE.obj...]

Three commands per file, each a fresh process timed from start to exit as the user waits for it:
"info" (kro info IN, report to the null device), "new" (kro convert IN OUT with OUT absent) and
"replaced" (kro convert IN OUT over the output of the run before). The runs alternate info, new,
replaced, ... and each ratio is the median of the round-by-round ratios, which keeps it steady while
the machine's speed drifts; the times shown are medians, with the ratios' lowest and highest. --base
adds a second kro (an older build) whose convert runs in the same rounds, so that a change is measured
against its base on the same machine at the same time; "kro/base" is then the median of the
round-by-round ratios of the two converts' times. The output folder (--out, default a temporary
folder) holds one output at a time, removed outside the timed runs; nothing is left in it.

--parts adds what info is made of, each a process of its own in the same rounds: "obj" the tutors'
reading alone (kroReadOBJ), "full" the full reading alone (kroReadOBJFull), which is all the reading a
convert does; info does both, the second in a child process of the first.

"one" pins every run to one core (--core, the last by default), "all" pins nothing. The outputs of
every convert are compared with the first one's: a faster convert that writes other bytes proves
nothing.
"""
import argparse, filecmp, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KINDS = ['plain', 'exporter', 'scan', 'messy', 'shuffled', 'groups', 'wild']


def run(cmd, pin):
    # The writes to the device of the converts before end first, outside the time: their completions
    # would otherwise fall on the next run, on its core when it is pinned.
    os.sync()
    if pin is not None:
        cmd = ['taskset', '-c', str(pin)] + cmd
    t = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    wall = time.perf_counter() - t
    if p.returncode:
        sys.exit('convert_compare: %s failed (%d):\n%s' % (' '.join(cmd), p.returncode, p.stderr.decode()[-2000:]))
    return wall


def remove(path):
    # An output's own material library goes with it, or the next convert would refuse to replace it.
    for p in (path, path[:-4] + '.mtl'):
        if os.path.exists(p):
            os.unlink(p)


def measure(src, kros, out, rounds, pin, parts):
    """Median seconds of info and, per kro, of convert new and replaced; per kro the ratios' lists."""
    times = {'info': [], 'obj': [], 'full': []}
    ratios = {}
    reference = os.path.join(out, 'reference.obj')
    target = os.path.join(out, 'out.obj')
    for name, _ in kros:
        times[name + ' new'] = []
        times[name + ' replaced'] = []
        ratios[name] = {'new': [], 'replaced': []}
    for r in range(rounds):
        info = run([kros[0][1], 'info', src], pin)
        times['info'].append(info)
        if parts:
            times['obj'].append(run([parts, 'obj', src], pin))
            times['full'].append(run([parts, 'full', src], pin))
        for name, kro in kros:
            remove(target)
            new = run([kro, 'convert', src, target], pin)
            # The output of the run before is what the next replaces.
            replaced = run([kro, 'convert', src, target], pin)
            if not os.path.exists(reference):
                os.rename(target, reference)
            elif not filecmp.cmp(reference, target, shallow=False):
                sys.exit('convert_compare: %s wrote other bytes for %s' % (kro, src))
            remove(target)
            times[name + ' new'].append(new)
            times[name + ' replaced'].append(replaced)
            ratios[name]['new'].append(new / info)
            ratios[name]['replaced'].append(replaced / info)
    remove(reference)
    if len(kros) > 1:
        for kind in ('new', 'replaced'):
            ratios['kro/base'] = ratios.get('kro/base', {})
            ratios['kro/base'][kind] = [a / b for a, b in zip(times['kro ' + kind], times['base ' + kind])]
    return {k: statistics.median(v) if v else 0 for k, v in times.items()}, ratios


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--kro', default=os.path.join(ROOT, 'build', 'modeltool', 'kro'))
    ap.add_argument('--base', help='another kro, run in the same rounds')
    ap.add_argument('--parts', help='readfull_run, to time the two readings alone')
    ap.add_argument('-n', type=int, default=7, help='rounds')
    ap.add_argument('--out', help='folder for the outputs (default: a temporary folder)')
    ap.add_argument('--kinds', default=','.join(KINDS))
    ap.add_argument('--cores', default='all,one')
    ap.add_argument('--core', type=int, default=os.cpu_count() - 1)
    ap.add_argument('files', nargs='*')
    a = ap.parse_args()
    kros = [('kro', os.path.abspath(a.kro))]
    if a.base:
        kros.append(('base', os.path.abspath(a.base)))
    meshes = os.environ.get('KRO_BENCH_MESHES', '/tmp')
    files = a.files or [os.path.join(meshes, 'kro_bench_%s.obj' % k) for k in a.kinds.split(',')]
    for f in files:
        if not os.path.isfile(f):
            sys.exit('convert_compare: no %s' % f)
    out = a.out or tempfile.mkdtemp(prefix='convert_compare.')
    os.makedirs(out, exist_ok=True)
    try:
        for cores in a.cores.split(','):
            pin = a.core if cores == 'one' else None
            print('%s cores, %d rounds: medians in ms; ratios to info as median [lowest-highest]' % (cores, a.n))
            head = '%-10s %7s' % ('file', 'info')
            if a.parts:
                head += ' %5s %5s' % ('obj', 'full')
            for name, _ in kros:
                head += ' %7s %8s %-22s %-22s' % (name + ' new', 'replaced', 'new/info', 'replaced/info')
            if len(kros) > 1:
                head += ' %-22s %-22s' % ('kro/base new', 'kro/base replaced')
            print(head)
            for f in files:
                t, ratios = measure(f, kros, out, a.n, pin, a.parts and os.path.abspath(a.parts))
                row = '%-10s %7.0f' % (os.path.basename(f).replace('kro_bench_', '').replace('.obj', ''), t['info'] * 1e3)
                if a.parts:
                    row += ' %5.0f %5.0f' % (t['obj'] * 1e3, t['full'] * 1e3)
                for name, _ in kros:
                    rn, rr = ratios[name]['new'], ratios[name]['replaced']
                    row += ' %7.0f %8.0f %-22s %-22s' % (
                        t[name + ' new'] * 1e3, t[name + ' replaced'] * 1e3,
                        '%.2f [%.2f-%.2f]' % (statistics.median(rn), min(rn), max(rn)),
                        '%.2f [%.2f-%.2f]' % (statistics.median(rr), min(rr), max(rr)))
                if len(kros) > 1:
                    for kind in ('new', 'replaced'):
                        r = ratios['kro/base'][kind]
                        row += ' %-22s' % ('%.2f [%.2f-%.2f]' % (statistics.median(r), min(r), max(r)))
                print(row, flush=True)
    finally:
        if not a.out:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == '__main__':
    main()
