#!/bin/bash
# Runs one Windows test program under Wine for ctest: wine-run.sh <wine> <program.exe> [args...].
# WINEDEBUG=-all keeps the logs readable but also mutes Wine's own loader errors, so a program that
# Wine could not start at all fails in a few milliseconds with nothing printed. Such a start (no
# output, non-zero exit, under two seconds) is run again, at most twice, with Wine's errors shown,
# so the log says why; the last run's result stands. A program that printed anything is never rerun.
set -uo pipefail
wine=$1; shift

# With a template prefix named (scripts/test-windows does), each test runs in a prefix of its own.
if [ -n "${OSA_WINE_TEMPLATE:-}" ] && [ -z "${OSA_WINE_PRIVATE_PREFIX:-}" ]; then
  OSA_WINE=$wine exec "$(dirname -- "$0")/wine-private-prefix.sh" "$0" "$wine" "$@"
fi

# A test that asks for OSA_SYSTEM_OPENGL=none runs on an X display without GLX, where Wine's own
# opengl32 cannot make a context. The display must be the whole Wine process's: a DISPLAY that a
# Windows parent puts into its child's environment does not move the child's X connection.
if [ "${OSA_SYSTEM_OPENGL:-}" = none ]; then
  if [ -z "${OSA_DISPLAY_WITHOUT_GLX:-}" ]; then
    echo "wine-run: $(basename -- "$1") needs an X display without GLX in OSA_DISPLAY_WITHOUT_GLX (scripts/test-windows starts one)" >&2
    exit 1
  fi
  export DISPLAY=$OSA_DISPLAY_WITHOUT_GLX
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Prints the program's output as it comes and leaves its exit code in rc and its length in ms.
run_once() {
  local started
  started=$(date +%s%N)
  "$wine" "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
}
not_started() { [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ "$elapsed_ms" -lt 2000 ]; }

run_once "$@"
for attempt in 2 3; do
  not_started || break
  printf 'wine-run: %s ended with exit code %d (0x%08x) after %d ms and printed nothing; run %d of 3, with Wine'"'"'s errors shown\n' \
    "$(basename -- "$1")" "$rc" "$rc" "$elapsed_ms" "$attempt"
  if [ "$attempt" = 3 ]; then
    echo "wine-run: Wine processes now:"; pgrep -a -f 'wine|\.exe' | cut -c1-160 || true
  fi
  sleep 1
  WINEDEBUG=err+all,fixme-all run_once "$@"
done
exit "$rc"
