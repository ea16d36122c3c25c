#!/usr/bin/env bash
# The packages' autopkgtests (debian/tests), run as autopkgtest runs them but against the packages
# unpacked into a temporary tree instead of installed: each test's script from the source tree's root, a
# temporary folder of its own, its Depends installed here (the built packages aside), and its standard
# error empty unless the test allows it.
#   Usage: deb_autopkgtest.sh PACKAGES
set -euo pipefail
packages=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/autopkgtest.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

built=()
for deb in "$packages"/*.deb; do
    built+=("$(dpkg-deb -f "$deb" Package)")
    dpkg-deb -x "$deb" "$tmp/root"
done
[ ${#built[@]} -gt 0 ] || fail "no packages in $packages"

# One line per test: its name, its restrictions (or -), its Depends; a paragraph may name several tests,
# and a field may go on over indented lines.
awk 'BEGIN { RS = ""; FS = "\n" }
{
    for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/) continue
        if (line ~ /^[ \t]/) { sub(/^[ \t]+/, " ", line); value[field] = value[field] line; continue }
        field = line; sub(/:.*/, "", field); sub(/^[^:]*:[ \t]*/, "", line); value[field] = line
    }
    n = split(value["Tests"], names, /[ ,]+/)
    for (i = 1; i <= n; i++)
        if (names[i] != "") print names[i] "\t" (value["Restrictions"] == "" ? "-" : value["Restrictions"]) "\t" value["Depends"]
    delete value
}' "$source/debian/tests/control" >"$tmp/tests"
[ -s "$tmp/tests" ] || fail "debian/tests/control names no test"

ran=0
while IFS=$'\t' read -r name restrictions depends; do
    script=$source/debian/tests/$name
    [ -x "$script" ] || fail "debian/tests/$name is not an executable script"
    for d in $(tr ',' '\n' <<<"$depends" | sed 's/[[(<|].*//' | awk 'NF { print $1 }'); do
        [[ " ${built[*]} " == *" $d "* ]] && continue
        dpkg-query -W -f='${Status}' "$d" 2>/dev/null | grep -q 'install ok installed' ||
            fail "test $name depends on $d, which is not installed here (scripts/deps installs the tests' packages)"
    done
    mkdir "$tmp/$name"
    status=0
    (cd "$source" && KRO_ROOT=$tmp/root AUTOPKGTEST_TMP=$tmp/$name "$script") >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null || status=$?
    cat "$tmp/$name.out"
    [ $status -eq 0 ] || { cat "$tmp/$name.err" >&2; fail "test $name ended with status $status"; }
    if [[ " $restrictions " != *" allow-stderr "* ]] && [ -s "$tmp/$name.err" ]; then
        cat "$tmp/$name.err" >&2
        fail "test $name wrote to standard error, which it does not allow"
    fi
    ran=$((ran + 1))
done <"$tmp/tests"
echo "autopkgtests on the packages unpacked, not installed: $ran passed, 0 failed"
