#!/usr/bin/env bash
# Cross-builds the whole tree for the appliance's 32-bit ARM target and runs the unit tests under
# qemu-user: there long, off_t, time_t and pointers are four bytes, so width and alignment faults
# that the x86-64 trees cannot show come out here. The sandboxed tests stay on the x86-64 trees:
# they start programs by path inside the appliance root, which a qemu-user process cannot do
# without the host kernel's binfmt_misc registration.
#
#   scripts/arm-test.sh [build dir, default build-arm] [extra ctest arguments...]
#
# VEXO_SETUP_DONE=1 skips the package check of scripts/setup.sh (scripts/test.sh has run it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build-arm
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  dir=$1
  shift
fi
[ -n "${VEXO_SETUP_DONE:-}" ] || "$top/scripts/setup.sh"

jobs=$(nproc)
. "$top/scripts/compiler_cache.sh"
cmake -S "$top" -B "$dir" -G Ninja -DVEXO_WERROR=ON "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake" >/dev/null
cmake --build "$dir" -j "$jobs"
(cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 -L unit -LE sandbox "$@")
