#!/usr/bin/env bash
# Builds KQ and opens it on the files given.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DKQ_TESTS=OFF >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target kq >/dev/null
exec "$here/build/kq" "$@"
