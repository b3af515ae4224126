#!/usr/bin/env bash
# The main job: the updater upgrades a sample appliance inside the sandbox, with a live progress
# bar; then the stage, the exit code, the user-facing message, the update log, what each flash
# partition holds and what the run left on the volume are shown.
#
#   scripts/demo.sh                a whole upgrade from KYR 5.1 build 5004 to 5.2 build 5010
#   scripts/demo.sh --downgrade    the same appliance offered 5.0 build 4990, which is refused
#   scripts/demo.sh --rollback     the flash patch fails half-way and every partition is
#                                  written back as it was
#   scripts/demo.sh --short-space  the volume has too little room for the decompressed archive:
#                                  it is moved there compressed, and the upgrade completes
#   scripts/demo.sh --old-release  the appliance runs KYR 5.0 build 4310, its settings in that
#                                  release's forms: every migration from its build runs, and the
#                                  rows that ran and what they changed, file by file, are shown
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

version=5.2 build=5010 mode=()
case ${1:-} in
'') ;;
--downgrade) version=5.0 build=4990 ;;
--rollback | --short-space | --old-release) mode=("$1") ;;
*) echo "usage: $0 [--downgrade | --rollback | --short-space | --old-release]" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DVEXO_WERROR=ON >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target updater-demo >/dev/null

sample="$top/build/demo/sample-upgrade"
"$top/scripts/make-sample-upgrade.sh" --version "$version" --build "$build" "$sample"
"$top/build/updater/updater-demo" "${mode[@]}" "$sample"
