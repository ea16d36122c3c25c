#!/usr/bin/env bash
# The tool's tests, which run it as another user too, from a clone that only its owner may enter, as a
# clone in root's home folder (mode 0700) lies: the tree as git sees it copied into such a folder, the
# tool and its tests built there and run there, by the user that runs the suite and, when that is root,
# once more by an ordinary user who owns the clone.
#   Usage: private_clone_test.sh BUILD_TYPE
set -euo pipefail
build_type=$1
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/clone.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
nobody=65534

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}
# A step that fails without a message of its own still says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# ---- The clone, below a folder of mode 0700 ---------------------------------------------------------------------
home=$tmp/home
clone=$home/kro
mkdir -p "$clone"
# The folder above the home folder is open to all, as /home is; the home folder is its owner's alone.
chmod 0755 "$tmp"
chmod 0700 "$home"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$clone" -xf -
else
    tar -C "$source" --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . | tar -C "$clone" -xf -
fi
cmake -S "$clone" -B "$clone/build" -DCMAKE_BUILD_TYPE="$build_type" -DKRO_TESTS=ON >"$tmp/build.log" 2>&1 ||
    { cat "$tmp/build.log" >&2; fail "the clone does not configure"; }
cmake --build "$clone/build" -j4 --target kro_tool_test >"$tmp/build.log" 2>&1 || { tail -40 "$tmp/build.log" >&2; fail "the clone does not build"; }
tool_test=$clone/build/tests/kro_tool_test

# Runs the clone's tool tests; they pass, and none is skipped or filtered out but those that only root can
# run (a device node needs mknod, a small full file system a mount), for an ordinary user.
run_tests()
{
    local who=$1 allowed=$2
    shift 2
    "$@" "$tool_test" >"$tmp/tests.log" 2>&1 || { tail -60 "$tmp/tests.log" >&2; fail "the clone's tool tests fail run by $who"; }
    grep -q '^\[  PASSED  \] [1-9][0-9]* tests\?\.$' "$tmp/tests.log" &&
        ! grep '^\[  SKIPPED \] [A-Za-z]' "$tmp/tests.log" | grep -v -e "^\[  SKIPPED \] $allowed\( (.*)\)\?\$" | grep -q . ||
        { tail -20 "$tmp/tests.log" >&2; fail "the clone's tool tests did not all run by $who"; }
    echo "the tool's tests from a clone below a folder of mode 0700, run by $who: $(grep '^\[  PASSED  \]' "$tmp/tests.log")"
}

root_only='\(KroTool.ConvertWritesThroughADeviceNodeAndNeverReplacesIt\|KroTool.AConvertOntoAFullFileSystemFailsAndLeavesTheFolderAsItWas\)'
if [ "$(id -u)" -eq 0 ]; then
    # The clone is out of the other user's reach, as it was when the tests that run the tool as that
    # user could not start it.
    if setpriv --reuid=$nobody --regid=$nobody --clear-groups test -x "$clone/build/modeltool/kro"; then
        fail "user $nobody can reach the clone's tool: the folder does not shut others out"
    fi
    run_tests root "-"
    # An ordinary user's own clone in that user's own private home folder.
    chown -R $nobody:$nobody "$home"
    run_tests "user $nobody" "$root_only" setpriv --reuid=$nobody --regid=$nobody --clear-groups env HOME="$home"
else
    run_tests "user $(id -un)" "$root_only"
fi
echo "private clone: all checks passed"
