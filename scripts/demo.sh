#!/usr/bin/env bash
# The main job: the updater upgrades a sample appliance inside the sandbox, with a live progress
# bar; then the stage, the exit code, the user-facing message and the update log are shown.
#
#   scripts/demo.sh              a sample upgrade from KYR 5.1 build 5004 to 5.2 build 5010
#   scripts/demo.sh --downgrade  the same appliance offered 5.0 build 4990, which is refused
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

version=5.2 build=5010
case ${1:-} in
'') ;;
--downgrade) version=5.0 build=4990 ;;
*) echo "usage: $0 [--downgrade]" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DVEXO_WERROR=ON >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target updater-demo >/dev/null

sample="$top/build/demo/sample-upgrade"
"$top/scripts/make-sample-upgrade.sh" --version "$version" --build "$build" "$sample"
"$top/build/updater/updater-demo" "$sample"
