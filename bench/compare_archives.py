#!/usr/bin/env python3
"""The reader of one libkro.a against another's: the same small program, built once against each archive,
reads each OBJ file in a whole fresh process, start to exit, as a user's program pays it.

    bench/compare_archives.py [-n 11] BASE.a OTHER.a [OTHER.a...] FILE.obj...

BASE is the archive the others are measured against, say the Release build's build-release/kro/libkro.a;
an OTHER may be the one a Debian package holds (dpkg-deb -x libkro-dev_*.deb DIR, then
DIR/usr/lib/<multiarch>/libkro.a). The program is compiled once with the same flags and linked with each
archive, so only the archive differs. Runs alternate base, other, base, other ... and each ratio is the
median of the pairwise ratios, which keeps it steady when the machine's speed drifts. "one core" pins both
to the last core (the reader then runs on one thread); "all cores" pins nothing. A ratio above 1 means the
other archive is slower. Run it by hand; it is no test.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

PROGRAM = r'''
#include "kro/kro.h"
#include <stdio.h>
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    _KROmodel* model = kroReadOBJ(argv[1]);
    printf("%u %u %u %u\n", model->vertexcount, model->normalcount, model->texcoordcount, model->trianglecount);
    kroDelete(model);
    return 0;
}
'''


def build(tmp, archives):
    main = os.path.join(tmp, 'read.cpp')
    with open(main, 'w') as f:
        f.write(PROGRAM)
    obj = os.path.join(tmp, 'read.o')
    subprocess.run(['g++', '-O2', '-std=c++17', '-I', SOURCE, '-c', main, '-o', obj], check=True)
    programs = []
    for i, archive in enumerate(archives):
        exe = os.path.join(tmp, 'read%d' % i)
        r = subprocess.run(['g++', obj, archive, '-lOpenGL', '-lm', '-pthread', '-o', exe], capture_output=True,
                           text=True)
        if r.returncode:
            sys.exit('compare_archives: cannot link against %s:\n%s' % (archive, r.stderr[-2000:]))
        programs.append(exe)
    return programs


def run(cmd, pin):
    """One whole-process run: (wall seconds, standard output)."""
    if pin is not None:
        cmd = ['taskset', '-c', str(pin)] + cmd
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if p.returncode:
        sys.exit('compare_archives: %s failed (%d): %s' % (' '.join(cmd), p.returncode, p.stderr.decode()[-500:]))
    return wall, p.stdout.decode().strip()


def pair(a, b, n, pin):
    ratios, ta = [], []
    run(a, pin)
    run(b, pin)  # the page cache and the programs warm
    for _ in range(n):
        wa = run(a, pin)[0]
        wb = run(b, pin)[0]
        ta.append(wa)
        ratios.append(wb / wa)
    return statistics.median(ta), statistics.median(ratios)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('-n', type=int, default=11, help='pairs of runs for each figure (default 11)')
    ap.add_argument('args', nargs='+', metavar='ARCHIVE.a... FILE.obj...')
    options = ap.parse_args()
    archives = [a for a in options.args if a.endswith('.a')]
    files = [a for a in options.args if not a.endswith('.a')]
    if len(archives) < 2 or not files:
        ap.error('give the base archive, at least one other, and the OBJ files')
    if shutil.which('taskset') is None:
        sys.exit('compare_archives: taskset is missing (util-linux)')
    core = os.cpu_count() - 1
    tmp = tempfile.mkdtemp(prefix='kro-archives-')
    try:
        programs = build(tmp, archives)
        print('base: %s' % archives[0])
        for i, a in enumerate(archives[1:], 1):
            print('  %d: %s' % (i, a))
        print('%-26s %5s %12s %9s %12s %9s' % ('file', 'other', 'one core ms', 'ratio', 'all cores ms', 'ratio'))
        for f in files:
            counts = {run([p, f], None)[1] for p in programs}
            if len(counts) != 1:
                print('%-26s the archives read different counts: %s' % (os.path.basename(f)[:26], counts))
                continue
            for i, p in enumerate(programs[1:], 1):
                t1, r1 = pair([programs[0], f], [p, f], options.n, core)
                ta, ra = pair([programs[0], f], [p, f], options.n, None)
                print('%-26s %5d %12.0f %9.3f %12.0f %9.3f' % (os.path.basename(f)[:26], i, t1 * 1000, r1, ta * 1000,
                                                             ra))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
