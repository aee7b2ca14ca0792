#!/usr/bin/env bash
# Checks that the folders depend one way (scripts/check_layers.sh), then
# builds KQ twice (optimised, and with AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check_layers.sh
bash scripts/deps.sh
jobs=$(nproc)
for variant in build build-sanitize; do
  flags=""
  [ "$variant" = build-sanitize ] && flags="-DKQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
  cmake -S . -B "$variant" $flags >/dev/null
  cmake --build "$variant" -j "$jobs"
  echo "== tests in $variant"
  (cd "$variant" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")
done
