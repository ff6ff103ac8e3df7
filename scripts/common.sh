# Shared by scripts/test, scripts/run and scripts/bench.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${SONDRIX_BUILD_DIR:-$ROOT/build}"
JOBS="${SONDRIX_JOBS:-$(nproc)}"

sondrix_configure_and_build() {
  "$ROOT/scripts/setup"
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  # shellcheck disable=SC2086
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SONDRIX_CMAKE_ARGS:-} \
    -DSONDRIX_WERROR="$werror" "$@"
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# The files a test run must leave alone: the real container and whatever of the user's XDG config, data,
# state and cache folders carries one of our names (other programs may write there during a run).
sondrix_user_files_snapshot() {
  local home="${HOME:-/nonexistent}"
  local places=("$home/Library/Containers/com.tamsel.sondrix")
  local xdg
  for xdg in "${XDG_CONFIG_HOME:-$home/.config}" "${XDG_DATA_HOME:-$home/.local/share}" \
    "${XDG_STATE_HOME:-$home/.local/state}" "${XDG_CACHE_HOME:-$home/.cache}"; do
    [ -d "$xdg" ] || continue
    while IFS= read -r -d '' found; do places+=("$found"); done < <(find "$xdg" -maxdepth 2 \
      \( -iname '*sondrix*' -o -iname '*tamsel*' -o -iname '*corvane*' -o -iname '*_tests' -o -iname 'devserver' \
      \) -print0 2>/dev/null)
  done
  local p
  for p in "${places[@]}"; do
    echo "place $p"
    [ -e "$p" ] && find "$p" -printf '%p %s %T@ %m\n' 2>/dev/null | sort
  done
  # Names of ours in the shared temporary folder.
  find "${TMPDIR:-/tmp}" /tmp -maxdepth 1 \( -iname 'sondrix*' -o -iname '*.h5' \) -printf 'tmp %p\n' 2>/dev/null \
    | sort -u
}

# Fails when the user's files changed since `before` (a snapshot) or the run's own TMPDIR is not empty.
sondrix_check_untouched() {
  local before="$1" run_tmp="$2"
  local after
  after="$(sondrix_user_files_snapshot)"
  local failed=0
  if [ "$before" != "$after" ]; then
    echo "test: the run changed the user's files:" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    failed=1
  fi
  if [ -n "$(ls -A "$run_tmp")" ]; then
    echo "test: the run left files in the temporary folder $run_tmp:" >&2
    ls -A "$run_tmp" >&2
    failed=1
  fi
  return "$failed"
}

# The format of every tracked C and C++ file, as .clang-format says (clang-format 14).
# To format the tree: git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format -i
sondrix_check_format() {
  cd "$ROOT"
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
}

# The checks of .clang-tidy over src/, tools/ and tests/, in parallel (scripts/tidy; native/ keeps the C naming
# of its interface and is not checked).
sondrix_check_tidy() {
  local build="$1"
  cd "$ROOT"
  "$ROOT/scripts/tidy" -p "$build" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
    echo "test: clang-tidy found problems (all of it in $build/clang-tidy.log; scripts/tidy --fix mends the braces)" >&2
    return 1
  }
}
