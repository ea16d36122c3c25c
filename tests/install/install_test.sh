#!/usr/bin/env bash
# The installed tree as a user gets it: `cmake --install` into a temporary prefix holds every file and no
# other; the programs, models, manual pages and desktop entries there work; a program of someone else's
# builds against the library with CMake's find_package and with pkg-config, and reads a model.
#   Usage: install_test.sh BUILD VERSION LIBDIR DEFAULT_PREFIX
set -euo pipefail
build=$(realpath "$1")
version=$2
libdir=$3
default_prefix=$4
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}
# A step that fails without a message of its own still says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install"; }

# ---- Every file, and no other ------------------------------------------------------------------------------
models=(soccerball fedorix f-16 dolphins flowers porsche rose+vase)
expected=(bin/sheenwork bin/beamplot bin/kro libexec/kro/sheenwork libexec/kro/beamplot
    "$libdir/libkro.a" include/kro/kro.h
    "$libdir/cmake/kro/kroConfig.cmake" "$libdir/cmake/kro/kroConfigVersion.cmake" "$libdir/cmake/kro/kroTargets.cmake"
    "$libdir/pkgconfig/kro.pc"
    share/man/man1/sheenwork.1 share/man/man1/beamplot.1 share/man/man1/kro.1
    share/doc/kro/README.md share/doc/kro/LICENSE
    share/applications/sheenwork.desktop share/applications/beamplot.desktop
    share/thumbnailers/kro.thumbnailer)
for m in "${models[@]}"; do
    expected+=("share/kro/data/$m.obj" "share/kro/data/$m.mtl")
done
for p in sheenwork beamplot; do
    for s in 48 64 128; do
        expected+=("share/icons/hicolor/${s}x$s/apps/$p.png")
    done
done
# The per-configuration part of the CMake package is named after the build type.
(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v "^$libdir/cmake/kro/kroTargets-.*\.cmake$" | sort) >"$tmp/got"
printf '%s\n' "${expected[@]}" | sort >"$tmp/want"
diff "$tmp/want" "$tmp/got" || fail "the installed files differ from the list (< missing, > unexpected)"
ls "$prefix/$libdir/cmake/kro/"kroTargets-*.cmake >/dev/null || fail "no per-configuration targets file"

for p in sheenwork beamplot kro; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done
# A tutor's command is its launcher, which names no folder of the prefix: the tree works wherever it lies.
for p in sheenwork beamplot; do
    [ -x "$prefix/libexec/kro/$p" ] || fail "libexec/kro/$p is not executable"
    ! grep -qF -e "$prefix" -e "$default_prefix" "$prefix/bin/$p" || fail "bin/$p names a prefix: $(cat "$prefix/bin/$p")"
done
# Each program depends on exactly the shared libraries it calls.
for p in libexec/kro/sheenwork libexec/kro/beamplot bin/kro; do
    ldd -u -r "$prefix/$p" >"$tmp/unused" 2>&1 || fail "$p is linked with libraries it never calls: $(cat "$tmp/unused")"
done
for m in "${models[@]}"; do
    cmp -s "$source/data/$m.obj" "$prefix/share/kro/data/$m.obj" || fail "share/kro/data/$m.obj differs from data/"
    cmp -s "$source/data/$m.mtl" "$prefix/share/kro/data/$m.mtl" || fail "share/kro/data/$m.mtl differs from data/"
done
cmp -s "$source/kro/kro.h" "$prefix/include/kro/kro.h" || fail "include/kro/kro.h differs from kro/kro.h"
cmp -s "$source/LICENSE" "$prefix/share/doc/kro/LICENSE" || fail "the licence differs"

# ---- The tool: its version, and every installed model reads ---------------------------------------------------
[ "$("$prefix/bin/kro" --version)" = "kro $version" ] || fail "kro --version does not say kro $version"
(cd "$prefix/share/kro" && "$prefix/bin/kro" check data/*.obj) >"$tmp/check" || { cat "$tmp/check" >&2; fail "kro check on the installed models"; }
[ "$(grep -c ': ok$' "$tmp/check")" -eq 7 ] || fail "kro check did not pass all seven models: $(cat "$tmp/check")"

# ---- Manual pages render without warnings ----------------------------------------------------------------------
for page in sheenwork beamplot kro; do
    MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" >"$tmp/page" 2>"$tmp/warnings" || fail "man -l $page.1"
    [ ! -s "$tmp/warnings" ] || fail "$page.1 renders with warnings: $(cat "$tmp/warnings")"
    for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
        grep -q "^$heading" "$tmp/page" || fail "$page.1 has no $heading section"
    done
    grep -q "kro $version" "$tmp/page" || fail "$page.1 does not carry version $version"
done
for page in sheenwork beamplot; do
    MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" >"$tmp/page" 2>/dev/null
    for heading in WINDOWS KEYS MENUS FILES "YOUR OWN MODEL"; do
        grep -q "^$heading" "$tmp/page" || fail "$page.1 has no $heading section"
    done
    grep -q "data/soccerball.obj" "$tmp/page" || fail "$page.1 does not say where models come from"
done

# ---- Desktop entries and their icons ----------------------------------------------------------------------------
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size()
{
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
for p in sheenwork beamplot; do
    entry=$prefix/share/applications/$p.desktop
    desktop-file-validate "$entry" >"$tmp/validate" 2>&1 || fail "$p.desktop does not validate: $(cat "$tmp/validate")"
    [ ! -s "$tmp/validate" ] || fail "$p.desktop validates with remarks: $(cat "$tmp/validate")"
    grep -qx "Exec=$prefix/bin/$p" "$entry" || fail "$p.desktop does not start $prefix/bin/$p"
    grep -qx "Path=$prefix/share/kro" "$entry" || fail "$p.desktop does not work in $prefix/share/kro"
    grep -qx "Icon=$p" "$entry" || fail "$p.desktop names no icon $p"
    for s in 48 64 128; do
        [ "$(png_size "$prefix/share/icons/hicolor/${s}x$s/apps/$p.png")" = "${s}x$s" ] || fail "the $s-pixel icon of $p is not ${s}x$s"
    done
done

# The thumbnailer entry runs the installed tool, which writes a thumbnail of the size asked for with no
# display at all.
entry=$prefix/share/thumbnailers/kro.thumbnailer
grep -qx "TryExec=$prefix/bin/kro" "$entry" || fail "kro.thumbnailer does not try $prefix/bin/kro"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$prefix/bin/kro render --thumbnail %s %i %o" ] || fail "kro.thumbnailer runs \"$exec_line\""
read -r -a command <<<"$exec_line"
for i in "${!command[@]}"; do
    case "${command[$i]}" in
        %s) command[i]=128 ;;
        %i) command[i]=$prefix/share/kro/data/fedorix.obj ;;
        %o) command[i]=$tmp/thumbnail.png ;;
    esac
done
env -u DISPLAY -u WAYLAND_DISPLAY "${command[@]}" >"$tmp/thumbnail.out" 2>&1 </dev/null || fail "the thumbnailer's command: $(cat "$tmp/thumbnail.out")"
[ ! -s "$tmp/thumbnail.out" ] || fail "the thumbnailer's command printed: $(cat "$tmp/thumbnail.out")"
[ "$(png_size "$tmp/thumbnail.png")" = 128x128 ] || fail "the thumbnail is not 128x128"

# Without --prefix the tree goes to the configured prefix (staged here below DESTDIR), and the desktop
# entries name that prefix.
DESTDIR="$tmp/staged" cmake --install "$build" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install to the default prefix"; }
for p in sheenwork beamplot; do
    entry=$tmp/staged$default_prefix/share/applications/$p.desktop
    grep -qx "Exec=$default_prefix/bin/$p" "$entry" || fail "with the default prefix, $p.desktop does not start $default_prefix/bin/$p"
    grep -qx "Path=$default_prefix/share/kro" "$entry" || fail "with the default prefix, $p.desktop does not work in $default_prefix/share/kro"
done
[ -f "$tmp/staged$default_prefix/share/kro/data/soccerball.obj" ] || fail "no models below the default prefix"
grep -qx "TryExec=$default_prefix/bin/kro" "$tmp/staged$default_prefix/share/thumbnailers/kro.thumbnailer" ||
    fail "with the default prefix, kro.thumbnailer does not try $default_prefix/bin/kro"

# ---- A program of someone else's, with CMake and with pkg-config --------------------------------------------------
model=$prefix/share/kro/data/soccerball.obj
vertices=$("$prefix/bin/kro" info "$model" | awk '/^  vertices:/ { print $2 }')
triangles=$("$prefix/bin/kro" info "$model" | awk '/^  triangles:/ { print $2 }')
want="kro $version: $vertices vertices, $triangles triangles"

# Nothing of the build tree may help: only the prefix is named.
cmake -S "$here/consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DKRO_WANTED_VERSION="$version" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; fail "the consumer does not configure with find_package(kro CONFIG)"; }
cmake --build "$tmp/cmake" >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; fail "the CMake consumer does not build"; }
[ "$("$tmp/cmake/consumer" "$model")" = "$want" ] || fail "the CMake consumer did not read the model: $("$tmp/cmake/consumer" "$model")"
# The version file refuses a major version the package is not.
major=${version%%.*}
if cmake -S "$here/consumer" -B "$tmp/cmake-next" -DCMAKE_PREFIX_PATH="$prefix" -DKRO_WANTED_VERSION="$((major + 1)).0" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$tmp/cmake.log" 2>&1; then
    fail "find_package(kro $((major + 1)).0) accepted version $version"
fi

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion kro)" = "$version" ] || fail "pkg-config says version $(pkg-config --modversion kro)"
# shellcheck disable=SC2046 # the flags are words
c++ "$here/consumer/main.cpp" $(pkg-config --cflags --libs kro) -o "$tmp/pc-consumer" 2>"$tmp/cc.log" || { cat "$tmp/cc.log" >&2; fail "the pkg-config consumer does not build"; }
[ "$("$tmp/pc-consumer" "$model")" = "$want" ] || fail "the pkg-config consumer did not read the model"

echo "installed tree: all checks passed"
