#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree: exactly the expected files, a
# program that runs from there with no display and no path into the build tree, PNG icons of their sizes,
# and a desktop entry and AppStream data that their validators accept.
# Usage: install_tree_test.sh BUILD_DIR EXPECTED_LIST LIBDIR VERSION_LINE
# SONDRIX_REQUIRE_VALIDATORS=1 makes a missing validator a failure instead of a skipped check.
set -euo pipefail
build="$1" expected="$2" libdir="$3" version_line="$4"

work="$(mktemp -d "${TMPDIR:-/tmp}/install-tree.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "install tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

# The list of files.
(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$work/installed"
grep -v '^#' "$expected" | sed "s|@LIBDIR@|$libdir|" | LC_ALL=C sort >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from $expected (- expected, + installed)"

# The program runs from anywhere, without a display, and names no build folder.
program="$prefix/bin/sondrix"
runpath="$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
[ "$runpath" = "\$ORIGIN/../$libdir/sondrix" ] || fail "run path '$runpath', expected '\$ORIGIN/../$libdir/sondrix'"
build_real="$(cd "$build" && pwd -P)"
plugin="$prefix/$libdir/sondrix/libsondrix_webviewers_plugin.so"
for f in "$program" "$prefix/$libdir/sondrix/libvexa_c_libs.so" "$plugin"; do
  if grep -qaF "$build_real" "$f"; then fail "$f names the build folder $build_real"; fi
done
out="$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$program" --version)" ||
  fail "sondrix --version failed"
[ "$out" = "$version_line" ] || fail "sondrix --version printed '$out', expected '$version_line'"

# The web-viewer plugin opens in the installed program: it has no run path of its own, and every symbol it
# needs is defined by the libraries it names or exported by the stripped program (which resolves them when the
# first HTML or PDF file is shown).
[ -z "$(readelf -d "$plugin" | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')" ] || fail "$plugin has a run path"
defined() { nm -D --defined-only "$@" 2>/dev/null | awk '{print $NF}'; }
{
  defined "$program"
  ldd "$plugin" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p' | while read -r lib; do defined "$lib"; done
} | sed 's/@.*//' | LC_ALL=C sort -u >"$work/defined"
nm -D --undefined-only "$plugin" | awk '$1 == "U" {print $2}' | sed 's/@.*//' | LC_ALL=C sort -u >"$work/needed"
missing="$(LC_ALL=C comm -23 "$work/needed" "$work/defined")"
[ -z "$missing" ] || fail "the installed program cannot open $plugin, undefined: $(echo "$missing" | head -5 | c++filt | tr '\n' ' ')"

# Each fixed-size icon is a PNG of its folder's size.
hex() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
for png in "$prefix"/share/icons/hicolor/*x*/apps/com.tamsel.sondrix.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  [ "$(hex "$png" 0 8)" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  [ "$((16#$(hex "$png" 16 4)))x$((16#$(hex "$png" 20 4)))" = "$size" ] || fail "$png is not ${size} pixels"
done

# The validators.
validate() {
  local tool="$1"
  shift
  if ! command -v "$tool" >/dev/null; then
    [ "${SONDRIX_REQUIRE_VALIDATORS:-}" = "1" ] && fail "$tool is not installed (scripts/setup installs it)"
    echo "install tree: $tool is not installed, its check is skipped"
    return 0
  fi
  "$@" || fail "$tool refuses the installed file"
}
validate desktop-file-validate desktop-file-validate "$prefix/share/applications/com.tamsel.sondrix.desktop"
validate appstreamcli appstreamcli validate --no-net --explain "$prefix/share/metainfo/com.tamsel.sondrix.metainfo.xml"
echo "install tree: $(wc -l <"$work/installed") files, $out"
