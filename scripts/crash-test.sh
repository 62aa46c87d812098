#!/usr/bin/env bash
# The crash test at length: a program working the stores is killed with SIGKILL at random moments
# and the file is checked after each kill.
#
#   scripts/crash-test.sh [kills, default 200] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build build --target tst_crash_recovery crash_worker >/dev/null
export CAXORA_CRASH_KILLS="${1:-200}"
# Qt Test stops a test function after five minutes; a long round needs longer.
export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-7200000}"
if [ -n "${2:-}" ]; then export CAXORA_CRASH_SEED="$2"; fi
QT_QPA_PLATFORM=offscreen ./build/tests/tst_crash_recovery -maxwarnings 0
