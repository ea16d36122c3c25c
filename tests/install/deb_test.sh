#!/usr/bin/env bash
# The Debian packages, built the Debian way: dpkg-buildpackage on a copy of the tree in a temporary folder
# (it writes its packages into the parent of the tree it builds); lintian finds nothing; each file is in
# the package it belongs to; all packages together are the tree `cmake --install` makes under /usr, up to
# the differences Debian makes; apt would install them all. The packages are left in OUT for the
# autopkgtest run (deb_autopkgtest.sh).
#   Usage: deb_test.sh BUILD VERSION LIBDIR OUT
set -euo pipefail
build=$(realpath "$1")
version=$2
libdir=$3
out=$4
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}
# A step that fails without a message of its own still says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# ---- One version, one licence ------------------------------------------------------------------------------
changelog_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "debian/changelog is at version $changelog_version, kro/kro.h at $version"
# debian/copyright's licence paragraph is LICENSE's text after its copyright line, a line of "." for each
# blank one; its Copyright field is that line's.
awk 'last == "" && /^License: Expat$/ { on = 1; next } { last = $0 } on' "$source/debian/copyright" | sed 's/^ //; s/^\.$//' >"$tmp/copyright-text"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '1{/^$/d}' >"$tmp/licence-text"
diff "$tmp/licence-text" "$tmp/copyright-text" >&2 || fail "debian/copyright's licence text differs from LICENSE (< LICENSE, > debian/copyright)"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$source/debian/copyright" || fail "debian/copyright does not name \"$holder\" as LICENSE does"

# ---- The build, from a copy of the tree as git sees it (no build folders, nothing ignored) --------------------
mkdir "$tmp/src"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$tmp/src" -xf -
else
    tar -C "$source" --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . | tar -C "$tmp/src" -xf -
fi
(cd "$tmp/src" && dpkg-buildpackage -us -uc -j4) >"$tmp/build.log" 2>&1 || { tail -40 "$tmp/build.log" >&2; fail "dpkg-buildpackage"; }

# ---- The build's output: no warning from any tool, the library optimised as the project's own builds ------------
# The compiler's, CMake's and the packaging tools' (dpkg-shlibdeps warns of a library a program was linked
# with and does not call) all say "warning:" or "Warning".
if grep -E 'warning:|CMake [A-Za-z ]*Warning' "$tmp/build.log" >"$tmp/warnings"; then
    cat "$tmp/warnings" >&2
    fail "dpkg-buildpackage's output has the warnings above"
fi
# Each of the library's sources compiles with -O3 as its last optimisation flag, whatever dpkg-buildflags
# gives before it.
grep -E 'c\+\+ .* -c [^ ]*/kro/[a-z]+\.cpp$' "$tmp/build.log" >"$tmp/kro-compiles" || fail "the build log shows no compile of the library's sources"
while read -r line; do
    last=$(tr ' ' '\n' <<<"$line" | grep -E '^-O' | tail -1)
    [ "$last" = -O3 ] || fail "the library compiles with ${last:-no -O}, not -O3: $line"
done <"$tmp/kro-compiles"
[ "$(wc -l <"$tmp/kro-compiles")" -eq "$(ls "$source"/kro/*.cpp | wc -l)" ] || fail "the build log shows $(wc -l <"$tmp/kro-compiles") compiles of the library's $(ls "$source"/kro/*.cpp | wc -l) sources"

# ---- Build-Depends name all the build used -----------------------------------------------------------------------
# Every system header the compiler read and every library a link named comes from a package that
# `apt-get build-dep` installs: one of Build-Depends or build-essential, or what they depend on. A file no
# package holds (say, below /usr/local) fails too.
build_depends=$(awk 'on && /^[^ \t]/ { exit } /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") } on' \
    "$source/debian/control" | tr ',' '\n' | sed 's/[[(<|].*//; s/^ *debhelper-compat *$/debhelper/' | awk 'NF { print $1 }')
# shellcheck disable=SC2086 # one name a word
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    build-essential $build_depends | awk '/^[^ ]/ { gsub(/[<>]/, ""); print }' | sort -u >"$tmp/installable"
{
    find "$tmp"/src/obj-* -name '*.o.d' -exec cat {} + | tr ' \\' '\n\n' | grep '^/'
    find "$tmp"/src/obj-* -name link.txt -exec cat {} + | tr ' ' '\n' | grep -E '^/.*\.(so|a)$'
} | grep -v "^$tmp/" | sort -u | xargs realpath -m -s | sort -u >"$tmp/used"
[ -s "$tmp/used" ] || fail "the build left no record of the headers and libraries it used"
xargs dpkg -S <"$tmp/used" >"$tmp/owners" 2>"$tmp/unowned" || { cat "$tmp/unowned" >&2; fail "the build used files that no package holds"; }
sed 's/: .*//' "$tmp/owners" | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u >"$tmp/owner-packages"
comm -23 "$tmp/owner-packages" "$tmp/installable" >"$tmp/missing"
[ ! -s "$tmp/missing" ] || fail "the build used files of packages that Build-Depends does not bring: $(cat "$tmp/missing")"

# ---- lintian: no error, no warning, no info tag (hardening ones included) on any package or the build --------
# lintian warns when it runs as root, which CI does.
lintian --allow-root --fail-on none -I -E --pedantic "$tmp/kro_${version}_$arch.changes" >"$tmp/lintian" 2>&1 ||
    { cat "$tmp/lintian" >&2; fail "lintian did not run"; }
cat "$tmp/lintian"
! grep -qE '^[EWI]: ' "$tmp/lintian" || fail "lintian reports the errors, warnings or info tags above"

# ---- The packages, and each file in the one it belongs to -------------------------------------------------------
models=(soccerball fedorix f-16 dolphins flowers porsche rose+vase)
packages=(sheenwork beamplot kro-data kro libkro-dev)
declare -A files
for p in sheenwork beamplot; do
    files[$p]="usr/bin/$p usr/libexec/kro/$p usr/share/applications/$p.desktop usr/share/man/man1/$p.1.gz usr/share/lintian/overrides/$p"
    for s in 48 64 128; do
        files[$p]+=" usr/share/icons/hicolor/${s}x$s/apps/$p.png"
    done
done
files[kro-data]=
for m in "${models[@]}"; do
    files[kro-data]+=" usr/share/kro/data/$m.obj usr/share/kro/data/$m.mtl"
done
files[kro]="usr/bin/kro usr/share/lintian/overrides/kro usr/share/man/man1/kro.1.gz usr/share/doc/kro/README.md.gz usr/share/thumbnailers/kro.thumbnailer"
cmakedir=usr/lib/$multiarch/cmake/kro
# Debian builds with the build type None, which names the per-configuration part of the CMake package.
files[libkro-dev]="usr/include/kro/kro.h usr/lib/$multiarch/libkro.a usr/lib/$multiarch/pkgconfig/kro.pc
    $cmakedir/kroConfig.cmake $cmakedir/kroConfigVersion.cmake $cmakedir/kroTargets.cmake $cmakedir/kroTargets-none.cmake"

# Debug symbols come in a -dbgsym package per program (its documents are a link to the program's), unless
# the build was told to make none.
(cd "$tmp" && ls ./*.deb | sed 's|^\./||' | grep -v -- '-dbgsym_' | sort) >"$tmp/debs"
for p in "${packages[@]}"; do
    a=$arch
    [ "$p" = kro-data ] && a=all
    echo "${p}_${version}_$a.deb"
done | sort >"$tmp/debs-wanted"
diff "$tmp/debs-wanted" "$tmp/debs" >&2 || fail "the packages built differ from the list (< missing, > unexpected)"

mkdir "$tmp/pkg"
for p in "${packages[@]}"; do
    deb=$(ls "$tmp/${p}_${version}_"*.deb)
    dpkg-deb -x "$deb" "$tmp/pkg/$p"
    (cd "$tmp/pkg/$p" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/got"
    printf '%s\n' ${files[$p]} "usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.gz" | sort >"$tmp/want"
    diff "$tmp/want" "$tmp/got" >&2 || fail "package $p holds other files than its list (< missing, > unexpected)"
done
for deb in "$tmp"/*-dbgsym_*.deb; do
    [ -e "$deb" ] || continue
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | grep -v -e '^\./usr/lib/debug/\.build-id/' -e '^\./usr/share/doc/[^/]*-dbgsym$' >"$tmp/other" || true
    [ ! -s "$tmp/other" ] || fail "$(basename "$deb") holds more than debug symbols: $(cat "$tmp/other")"
done

# ---- Relations: the tutors need the models of their own version; the library's users need GL's headers --------
field()
{
    dpkg-deb -f "$tmp/pkg-$1.deb" "$2"
}
for p in "${packages[@]}"; do
    ln -s "$(ls "$tmp/${p}_${version}_"*.deb)" "$tmp/pkg-$p.deb"
done
relations=(
    "sheenwork Depends kro-data (= $version)"
    "beamplot Depends kro-data (= $version)"
    "libkro-dev Depends libgl-dev"
    "libkro-dev Depends libopengl-dev"
    # What kro render needs at run time to draw with no display, which shlibs cannot see: Mesa's EGL
    # and its drivers.
    "kro Depends libegl1"
    "kro Depends libegl-mesa0"
    "kro Depends libgl1-mesa-dri"
    "kro-data Architecture all"
    "libkro-dev Multi-Arch same"
    "kro-data Multi-Arch foreign")
for r in "${relations[@]}"; do
    read -r p name value <<<"$r"
    tr ',' '\n' <<<"$(field "$p" "$name")" | sed 's/^ *//' | grep -qxF "$value" || fail "$p's $name lacks \"$value\": $(field "$p" "$name")"
done

# ---- All packages together: the tree `cmake --install` makes under /usr ------------------------------------------
# The differences Debian makes, each undone on the packages' side (or dropped on the tree's):
#   - the library, its CMake package and its pkg-config file are in the multiarch folder below lib/;
#   - manual pages, and documents over a few kilobytes, are compressed;
#   - each package has its copyright file and its changelog, and the licence is in those copyright files;
#   - the per-configuration part of the CMake package is named after each build's build type;
#   - lintian's overrides are the packages' own, which an installed tree has no use for.
undo()
{
    sed -e "s|^usr/lib/$multiarch/|usr/$libdir/|" -e 's#^\(usr/share/\(man\|doc\)/.*\)\.gz$#\1#' \
        -e 's|/kroTargets-[a-z]*\.cmake$|/kroTargets-CONFIG.cmake|'
}
for p in "${packages[@]}"; do
    (cd "$tmp/pkg/$p" && find . -type f | sed 's|^\./||' | grep -v -e "^usr/share/doc/$p/\(copyright\|changelog\.gz\)$" -e "^usr/share/lintian/overrides/$p$" |
        while read -r f; do printf '%s %s\n' "$(undo <<<"$f")" "$p/$f"; done)
done | sort >"$tmp/packaged"
DESTDIR="$tmp/staged" cmake --install "$build" --prefix /usr >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install"; }
(cd "$tmp/staged" && find . -type f | sed 's|^\./||' | grep -v '^usr/share/doc/kro/LICENSE$' | undo | sort) >"$tmp/tree"
awk '{ print $1 }' "$tmp/packaged" | diff "$tmp/tree" - >&2 || fail "the packages' files differ from the installed tree's (< only in the tree, > only in the packages)"
# Files that no build option changes are the same bytes: all but the programs, the archive and the CMake
# and pkg-config files, which each build writes for its own flags and folders. The tutors' launchers are
# among the same bytes.
while read -r installed packaged; do
    case "$installed" in
        usr/bin/kro | usr/libexec/kro/* | "usr/$libdir/"*) continue ;;
    esac
    if [[ "$packaged" == *.gz ]]; then
        zcat "$tmp/pkg/$packaged" | cmp -s - "$tmp/staged/$installed" || fail "$packaged differs from the installed $installed"
    else
        cmp -s "$tmp/pkg/$packaged" "$tmp/staged/$installed" || fail "$packaged differs from the installed $installed"
    fi
done <"$tmp/packaged"

# ---- apt takes them all: a simulated install, which changes nothing here -----------------------------------------
# Packages of this version installed here already (say, by README's install route) would only be
# "already the newest version", their relations unchecked: the simulation reinstalls them.
apt-get install --simulate --reinstall "$tmp"/*.deb >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get would not install the packages"; }
for p in "${packages[@]}"; do
    grep -qE "^Inst $p (\[[^]]*\] )?\(${version//./\\.} " "$tmp/apt.log" || fail "apt-get would not install $p $version: $(cat "$tmp/apt.log")"
done

rm -rf "$out"
mkdir -p "$out"
cp "$tmp"/*.deb "$out/"
echo "Debian packages: all checks passed"
