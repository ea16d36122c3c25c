#!/usr/bin/env bash
# The figures of a multi-gigabyte read: the plain kind's 6.4 GB file read warm on all cores, in fresh
# processes, beside the floors it stands on (bench/bigread.cpp says what each measures). The runs take
# turns (read, floor, touch, read, ...) so that a change in the machine's load reaches all three alike;
# each figure is the median of its runs.
#
#     bench/bigread.sh BUILD [FILE [RUNS]]     (BUILD the CMake build folder; FILE made there when missing,
#                                              by genmesh FILE plain 5600; RUNS 5)
#     KRO_BIGREAD_KEEP=1 keeps a file the script made, which it deletes otherwise.
set -euo pipefail

build=${1:?usage: bench/bigread.sh BUILD [FILE [RUNS]]}
file=${2:-$build/bigread_plain.obj}
runs=${3:-5}
bigread=$build/bench/bigread
[ -x "$bigread" ] || { echo "bigread.sh: no $bigread: build the bigread target first" >&2; exit 1; }

made=0
if [ ! -f "$file" ]; then
    echo "bigread.sh: making $file (genmesh plain 5600)" >&2
    "$build/bench/genmesh" "$file.part" plain 5600
    mv "$file.part" "$file"
    made=1
fi
cleanup() { if [ "$made" = 1 ] && [ -z "${KRO_BIGREAD_KEEP:-}" ]; then rm -f "$file"; fi; }
trap cleanup EXIT

# Warm: the whole file in the page cache before the first run.
cat "$file" >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A lines
for ((i = 0; i < runs; i++)); do
    for mode in read floor touch; do
        case $mode in
        read) out=$("$bigread" "$file") ;;
        *) out=$("$bigread" --$mode "$file") ;;
        esac
        lines[$mode]+="$out"$'\n'
    done
done

bytes=$(stat -c %s "$file")
echo "file $file: $bytes bytes; $runs fresh processes of each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in read floor touch; do
    seconds=$(printf '%s' "${lines[$mode]}" | awk '{ print $2 }' | median)
    peak=$(printf '%s' "${lines[$mode]}" | sed -n 's/.*peak \([0-9.]*\) MiB.*/\1/p' | median)
    arrays=$(printf '%s' "${lines[$mode]}" | sed -n 's/.*arrays \([0-9.]*\) MiB.*/\1/p' | head -n 1)
    awk -v m="$mode" -v s="$seconds" -v b="$bytes" -v p="$peak" -v a="$arrays" \
        'BEGIN { printf "%-6s median %.3f s  %5.2f GB/s  peak %.1f MiB = arrays %.1f MiB + %.1f MiB\n", m, s, b / s / 1e9, p, a, p - a }'
done
