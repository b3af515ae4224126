#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs every test; then does
# the same in a second tree under AddressSanitizer and UndefinedBehaviorSanitizer, runs the
# kernel module's user-space tests once more under ThreadSanitizer, and last cross-builds for the
# 32-bit ARM target, whose unit tests run under qemu-user.
#
#   scripts/test.sh          every test program and every behaviour; each exhaustive sweep (a
#                            power cut at every step of a flash or boot patch, a failed allocation
#                            at every allocation of an exported function) in a fixed sample
#   scripts/test.sh --full   the same with every sweep whole
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") ;;
  --full) export VEXO_TEST_FULL=1 ;;
  *) echo "usage: scripts/test.sh [--full]" >&2; exit 2 ;;
esac
"$top/scripts/setup.sh"

jobs=$(nproc)
. "$top/scripts/compiler_cache.sh"
started=$SECONDS
stage_start=$SECONDS
stage() { # stage <what>: closes the stage before with its time, then names the next
  [ -z "${stage_name:-}" ] || printf '== %s: %d s\n' "$stage_name" $((SECONDS - stage_start))
  stage_name=$1
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}
# build_tree <dir> [cmake options...]; build_targets, when set, are the only targets built.
build_targets=()
build_tree() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DVEXO_WERROR=ON "${launcher[@]}" "$@" >/dev/null
  if [ ${#build_targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${build_targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}
# test_tree <dir> [extra ctest arguments...]
test_tree() {
  local dir=$1; shift
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 --no-tests=error "$@")
}

stage "build: $top/build"
build_tree "$top/build"
stage "test: $top/build${VEXO_TEST_FULL:+ (every sweep whole)}"
test_tree "$top/build"
stage "the boot patch cases with their appliance roots staged under /tmp"
# The roots bind the source, build and scratch trees at their own paths; when those lie under
# /tmp (a checkout there), the mount points must leave nothing of this machine among the
# appliance's files. The scratch tree, where the roots are staged, is moved under /tmp here: the
# same mount points as a checkout under /tmp, without building a second tree.
scratch=$(mktemp -d /tmp/vexo-scratch.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
VEXO_SCRATCH=$scratch "$top/build/updater/tests/updater_boot_patch_tests" --gtest_filter='Kinds/BootPatch.*'
rm -rf "$scratch"

stage "build under ASan and UBSan: $top/build-asan"
# What the sanitizers add nothing to runs in the first tree only: the slow sweeps (whole upgrades
# rerun after a kill at every step), the header compile check and the migrations' growth ratio
# (the same runs at two sizes, whose code the other old-release cases run here). (The kernel
# module's Kbuild and qemu boot are not defined in a sanitizer tree.)
build_tree "$top/build-asan" -DVEXO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
stage "test under ASan and UBSan: $top/build-asan"
test_tree "$top/build-asan" -E '/(BootPatchKill|FisPatchKill)\.|^public_headers_compile_alone$|^OldReleaseUpgrade\.AllFromAnOldBuildGrowsLinearly'

stage "kernel module's user-space tests under ThreadSanitizer: $top/build-tsan"
build_targets=(iscsi_tokenlink_tests iscsi_tokenlink_port_tests)
build_tree "$top/build-tsan" -DVEXO_TSAN=ON
build_targets=()
test_tree "$top/build-tsan" -R '^Tokenlink'

stage "cross build for 32-bit ARM, unit tests under qemu-arm: $top/build-arm"
VEXO_SETUP_DONE=1 "$top/scripts/arm-test.sh" "$top/build-arm"
stage ""
printf '== all trees built and tested in %d s\n' $((SECONDS - started))
