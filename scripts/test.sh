#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs every test; then does
# the same in a second tree under AddressSanitizer and UndefinedBehaviorSanitizer; last, a cross
# build for the 32-bit ARM target whose unit tests run under qemu-user.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

jobs=$(nproc)
run_tree() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DVEXO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300)
}

echo "== build and test: $top/build"
run_tree "$top/build"
echo "== build and test under ASan and UBSan: $top/build-asan"
run_tree "$top/build-asan" -DVEXO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== cross build for 32-bit ARM, unit tests under qemu-arm: $top/build-arm"
VEXO_SETUP_DONE=1 "$top/scripts/arm-test.sh" "$top/build-arm"
