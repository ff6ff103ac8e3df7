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
