#!/usr/bin/env bash
# Load on the sync service, on loopback only: mixed valid and invalid requests from many
# connections at once against the real service over a fresh database; checks every answer, that
# each product's stock is its initial stock plus the accepted restocks, and that the service
# still answers.
#
#   scripts/sync-load-test.sh [requests, default 10000] [concurrency, default 50] [time limit in s, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build build --target sync_load >/dev/null
QT_QPA_PLATFORM=offscreen ./build/tests/sync_load "${1:-10000}" "${2:-50}" "${3:-300}"
