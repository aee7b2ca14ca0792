#!/usr/bin/env bash
# Checks that the folders depend one way (scripts/check_layers.sh), then
# builds KQ twice (optimised, and with AddressSanitizer + UndefinedBehavior-
# Sanitizer), with warnings as errors, and runs every test in both builds;
# the sanitizer run reports leaks (in the tests and in every kq they start)
# as failures.  The tests are asked for whatever an earlier configuration
# (scripts/run.sh builds without them) left in the cache, and a run that
# finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check_layers.sh
bash scripts/check_owners.sh
bash scripts/deps.sh
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8   # a shared machine: eight jobs at most
for variant in build build-sanitize; do
  flags="-DKQ_WERROR=ON -DKQ_TESTS=ON"
  [ "$variant" = build-sanitize ] && flags="$flags -DKQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
  cmake -S . -B "$variant" $flags >/dev/null
  cmake --build "$variant" -j "$jobs"
  echo "== tests in $variant"
  (cd "$variant" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --no-tests=error -j "$jobs")
done
