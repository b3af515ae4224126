#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs every test; then does
# the same in a second tree under AddressSanitizer and UndefinedBehaviorSanitizer, runs the
# kernel module's user-space tests once more under ThreadSanitizer, and last cross-builds for the
# 32-bit ARM target, whose unit tests run under qemu-user.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

jobs=$(nproc)
# run_tree <dir> [cmake options...]; ctest_args are extra ctest arguments for that tree.
ctest_args=()
run_tree() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DVEXO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 "${ctest_args[@]}")
}

echo "== build and test: $top/build"
run_tree "$top/build"
echo "== the boot patch cases with their appliance roots staged under /tmp"
# The roots bind the source, build and scratch trees at their own paths; when those lie under
# /tmp (a checkout there), the mount points must leave nothing of this machine among the
# appliance's files. The scratch tree, where the roots are staged, is moved under /tmp here: the
# same mount points as a checkout under /tmp, without building a second tree.
scratch=$(mktemp -d /tmp/vexo-scratch.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
VEXO_SCRATCH=$scratch "$top/build/updater/tests/updater_boot_patch_tests" --gtest_filter='Kinds/BootPatch.*'
rm -rf "$scratch"
echo "== build and test under ASan and UBSan: $top/build-asan"
# What the sanitizers add nothing to runs in the first tree only: the slow sweep (whole upgrades
# rerun after a kill at every step) and the header compile check. (The kernel module's Kbuild
# and qemu boot are not defined in a sanitizer tree.)
ctest_args=(-E '/(BootPatchKill|FisPatchKill)\.|^public_headers_compile_alone$')
run_tree "$top/build-asan" -DVEXO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== kernel module's user-space tests under ThreadSanitizer: $top/build-tsan"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DVEXO_WERROR=ON -DVEXO_TSAN=ON >/dev/null
cmake --build "$top/build-tsan" -j "$jobs" --target iscsi_tokenlink_tests iscsi_tokenlink_port_tests
(cd "$top/build-tsan" && ctest -j "$jobs" --output-on-failure --timeout 300 --no-tests=error -R '^Tokenlink')
echo "== cross build for 32-bit ARM, unit tests under qemu-arm: $top/build-arm"
VEXO_SETUP_DONE=1 "$top/scripts/arm-test.sh" "$top/build-arm"
