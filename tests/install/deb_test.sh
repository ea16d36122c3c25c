#!/usr/bin/env bash
# The Debian package: cpack makes it from the build folder's configuration; it holds exactly the tree that
# `cmake --install` makes, under /usr; its desktop entries name /usr; its Depends covers every shared
# library the programs link (each named package is installed here, where the programs run); apt would
# install it. It is not installed on this machine.
#   Usage: deb_test.sh BUILD VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}
# A step that fails without a message of its own still says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$tmp/out/kro_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$tmp/out")"

# ---- Control fields -----------------------------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = kro ] || fail "the package is not named kro"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# The package names in Depends, one a line, without versions.
tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }' >"$tmp/depends"
for wanted in libglut3.12 libglu1-mesa libgl1; do
    grep -qxF "$wanted" "$tmp/depends" || fail "Depends lacks $wanted: $depends"
done
# Every dependency can be met: one of its alternatives is installed here.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    met=no
    IFS='|' read -ra alternatives <<<"$clause"
    for a in "${alternatives[@]}"; do
        name=$(awk '{ print $1 }' <<<"$a")
        if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
            met=yes
        fi
    done
    [ $met = yes ] || fail "no package of \"$clause\" is installed: is it a Debian 12 name?"
done

# apt takes it as it is: a simulated install, which changes nothing here.
apt-get install --simulate "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get would not install the package"; }
grep -q "^Inst kro (${version} " "$tmp/apt.log" || fail "apt-get would not install kro $version: $(cat "$tmp/apt.log")"

# ---- Contents: the installed tree under /usr ---------------------------------------------------------------
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$tmp/deb-files"
DESTDIR="$tmp/staged" cmake --install "$build" --prefix /usr >/dev/null
(cd "$tmp/staged/usr" && find . -type f | sed 's|^\./||' | sort) >"$tmp/tree-files"
diff "$tmp/tree-files" "$tmp/deb-files" || fail "the package's files differ from the installed tree (< missing, > extra)"

dpkg-deb -x "$deb" "$tmp/root"
for p in sheenwork beamplot; do
    entry=$tmp/root/usr/share/applications/$p.desktop
    grep -qx "Exec=/usr/bin/$p" "$entry" || fail "the packaged $p.desktop does not start /usr/bin/$p"
    grep -qx "Path=/usr/share/kro" "$entry" || fail "the packaged $p.desktop does not work in /usr/share/kro"
done

# The package that holds a library file. With /lib merged into /usr/lib the database may know the file
# under either name, and the loader's name may be a link.
owner_of()
{
    local real
    real=$(readlink -f "$1")
    for name in "$1" "$real" "${real#/usr}"; do
        if dpkg -S "$name" >"$tmp/owner" 2>/dev/null; then
            head -1 "$tmp/owner" | cut -d: -f1
            return 0
        fi
    done
    fail "no installed package holds $1"
}

# Each shared library a packaged program links directly comes from a package that Depends names.
ldconfig -p >"$tmp/libraries"
for program in sheenwork beamplot kro; do
    for library in $(readelf -d "$tmp/root/usr/bin/$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        path=$(awk -v l="$library" '$1 == l { print $NF; exit }' "$tmp/libraries")
        [ -n "$path" ] || fail "$program links $library, which is not on this machine"
        owner=$(owner_of "$path")
        grep -qxF "$owner" "$tmp/depends" || fail "$program links $library from $owner, which Depends lacks: $depends"
    done
done

echo "Debian package: all checks passed"
