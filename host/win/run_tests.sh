#!/usr/bin/env bash
# Cross-compiles the Windows layer of the host program with mingw-w64 and runs its tests under
# wine. Usage: run_tests.sh <build folder>
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$src/../.." && pwd)"
out="${1:?build folder}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
WINE=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then WINE="$candidate"; break; fi
done
[ -n "$WINE" ] || { echo "missing wine64 (scripts/install-deps.sh installs it)"; exit 1; }

cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$out/build" >/dev/null
exe="$out/build/win_host_tests.exe"

# A windowed program, as tendexa.exe is built.
headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers" \
  || { echo "FAIL: $exe is not a windowed (GUI subsystem) program"; exit 1; }
echo "subsystem: Windows GUI"

# A private wine prefix, made once; no Mono or Gecko prompts. Wine's first start is the slow
# part, so it is bounded.
# Wine turns the command line into UTF-16 through the locale's character set: under C or POSIX
# "ñandú" would not arrive as typed, whatever the caller's locale is.
export LC_ALL=C.UTF-8
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 240 "$WINE" wineboot --init >/dev/null 2>&1 || true
fi
set +e
timeout 120 "$WINE" "$exe" "ñandú" "dos palabras" '"citado"' 2>&1 | tr -d '\r' > "$out/output.txt"
code=${PIPESTATUS[0]}
set -e
cat "$out/output.txt"
grep -q '^console: ' "$out/output.txt" || { echo "FAIL: output lost after the console set-up"; exit 1; }
grep -q '^[0-9]* passed, 0 failed$' "$out/output.txt" || { echo "wine run failed (exit $code)"; exit 1; }
exit "$code"
