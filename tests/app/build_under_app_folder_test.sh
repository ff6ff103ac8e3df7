#!/usr/bin/env bash
# Builds the stand-in server from a copy of the checkout that lives under a folder named "app": the build
# must not depend on the folders around the checkout (a source filter that matched "/app/" anywhere in the
# path once built a server without its sources). Only the layers the server needs are configured.
# Usage: build_under_app_folder_test.sh SOURCE_DIR CMAKE GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER [LAUNCHER]
set -euo pipefail
source_dir="$1" cmake="$2" generator="$3" make_program="$4" cc="$5" cxx="$6" launcher="${7:-}"

work="$(mktemp -d "${TMPDIR:-/tmp}/build-under-app.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "build under app/: $*" >&2; exit 1; }

checkout="$work/app/sondrix"
mkdir -p "$checkout"
# The working tree's files (tracked and new, not the ignored build folders); a plain copy outside git.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done | tar --null -T - -cf -) |
    tar -xf - -C "$checkout"
else
  (cd "$source_dir" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$checkout"
fi
[ -f "$checkout/tools/devserver/CMakeLists.txt" ] || fail "the copy has no stand-in server"

args=(-S "$checkout" -B "$work/app/build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program"
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release
  -DSONDRIX_COMPONENTS="core;devserver" -DSONDRIX_BUILD_TESTS=OFF -DSONDRIX_BUILD_BENCH=OFF)
if [ -n "$launcher" ]; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  # Paths relative to the copy, so that later runs of this test find the objects of earlier ones.
  export CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1
fi
"$cmake" "${args[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
# Two jobs: this runs beside the other tests.
"$cmake" --build "$work/app/build" --target devserver -j 2 >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "building the stand-in server failed"; }
server="$work/app/build/tools/devserver/devserver"
[ -x "$server" ] || fail "no server program at $server"
echo "build under app/: the stand-in server built from $checkout"
