#!/usr/bin/env bash
# One request of the backup web API in the kept root of the backup demo (scripts/demo.sh
# --backup lays it in build/demo/backup), answered as one JSON line:
#
#   scripts/webapi.sh API VERSION METHOD [JSON]
#   scripts/webapi.sh VEXO.Backup.Task 1 list '{"additional":["progress"]}'
#
# Options of the request come first and pass through: --user NAME, --uid N, --demo,
# --upload NAME=FILE (a file inside the root). Each request runs in its own process namespace:
# work a request leaves to a forked child (a configuration backup or restore) ends with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root="$top/build/demo/backup"

if [ $# -lt 3 ]; then
  echo "usage: $0 [--user NAME] [--uid N] [--demo] [--upload NAME=FILE] API VERSION METHOD [JSON]" >&2
  exit 2
fi
if [ ! -d "$root/.testkit" ]; then
  echo "$0: no demo appliance in $root: run scripts/demo.sh --backup first" >&2
  exit 2
fi
cmake --build "$top/build" -j "$(nproc)" --target vexo-sandbox webapi-run backupapi >/dev/null
exec "$top/build/testkit/vexo-sandbox" --root "$root" -- \
  "$top/build/platform/webapi/webapi-run" --plugin "$top/build/backup/webapi/libbackupapi.so" "$@"
