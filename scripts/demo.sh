#!/usr/bin/env bash
set -euo pipefail
echo "The updater is not built yet: there is no upgrade to show."
