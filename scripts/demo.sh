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
#   scripts/demo.sh --backup       a sample backup appliance in a kept root (build/demo/backup)
#                                  and a scripted sequence of backup web API requests, each shown
#                                  with its answer; scripts/webapi.sh goes on with it by hand
# Without a flag, the backup demo follows the upgrade.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

version=5.2 build=5010 mode=() upgrade=1 backup=0
case ${1:-} in
'') backup=1 ;;
--downgrade) version=5.0 build=4990 ;;
--rollback | --short-space | --old-release) mode=("$1") ;;
--backup) upgrade=0 backup=1 ;;
*) echo "usage: $0 [--downgrade | --rollback | --short-space | --old-release | --backup]" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DVEXO_WERROR=ON >/dev/null

if [ "$upgrade" = 1 ]; then
  cmake --build "$top/build" -j "$(nproc)" --target updater-demo >/dev/null
  sample="$top/build/demo/sample-upgrade"
  "$top/scripts/make-sample-upgrade.sh" --version "$version" --build "$build" "$sample"
  "$top/build/updater/updater-demo" "${mode[@]}" "$sample"
fi

if [ "$backup" = 1 ]; then
  cmake --build "$top/build" -j "$(nproc)" --target backupapi-demo >/dev/null
  echo
  echo "== The backup web API on a sample backup appliance"
  "$top/build/backup/webapi/backupapi-demo" "$top/build/demo/backup"
fi
