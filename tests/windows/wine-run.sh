#!/bin/bash
# Runs one Windows test program under Wine for ctest: wine-run.sh <wine> <program.exe> [args...].
# WINEDEBUG=-all keeps the logs readable but also mutes Wine's own loader errors, so a program that
# Wine could not start at all fails in a few milliseconds with nothing printed. Such a start (no
# output, non-zero exit, under two seconds) is run once more with Wine's errors shown, so the log
# says why, and that second run's result stands. A program that printed anything is never rerun.
set -uo pipefail
wine=$1; shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT

started=$(date +%s%N)
"$wine" "$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))

if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ "$elapsed_ms" -lt 2000 ]; then
  printf 'wine-run: %s ended with exit code %d (0x%08x) after %d ms and printed nothing; running it again with Wine'"'"'s errors shown\n' \
    "$(basename "$1")" "$rc" "$rc" "$elapsed_ms"
  WINEDEBUG=err+all,fixme-all "$wine" "$@" 2>&1
  rc=$?
  echo "wine-run: second run ended with exit code $rc"
fi
exit "$rc"
