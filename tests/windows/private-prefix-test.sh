#!/bin/bash
# wine-private-prefix.sh gives each run a prefix of its own that nothing it does can leak out of:
# what a run writes to the registry (which Wine saves in place) and to the profile stays out of the
# template and of the next run's copy, the copy and its server are gone afterwards, and the
# command's exit code is the script's.
# Usage: private-prefix-test.sh <wine-private-prefix.sh>, with OSA_WINE_TEMPLATE, OSA_WINE_IDLE and
# OSA_WINE_PREFIXES set as for a Wine test.
set -uo pipefail
runner=$1
: "${OSA_WINE_TEMPLATE:?}" "${OSA_WINE_IDLE:?}" "${OSA_WINE_PREFIXES:?}"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

template_state() { (cd "$OSA_WINE_TEMPLATE" && find . -type f ! -name wineserver -print0 | sort -z | xargs -0 sha256sum); }
before=$(template_state)

# Each case: name, expected exit code, the command run inside the private prefix.
cases=(
  "writes the registry and the profile|0|[ \"\$WINEPREFIX\" != \"$OSA_WINE_TEMPLATE\" ] && [ -f \"\$WINEPREFIX/system.reg\" ] \
    && wine reg add 'HKLM\\Software\\OsaPrivatePrefix' /v Marker /d machine /f >/dev/null 2>&1 \
    && wine reg add 'HKCU\\Software\\OsaPrivatePrefix' /v Marker /d user /f >/dev/null 2>&1 \
    && wine cmd /c 'echo marker> %APPDATA%\\osa-private-prefix.txt' && ls \"\$WINEPREFIX\"/drive_c/users/*/AppData/Roaming/osa-private-prefix.txt >/dev/null"
  "starts from the template, not from an earlier run|0|! wine reg query 'HKCU\\Software\\OsaPrivatePrefix' >/dev/null 2>&1 \
    && ! ls \"\$WINEPREFIX\"/drive_c/users/*/AppData/Roaming/osa-private-prefix.txt >/dev/null 2>&1"
  "passes on the command's exit code|7|exit 7"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected command <<<"$entry"
  "$runner" bash -c "$command"
  rc=$?
  [ "$rc" = "$expected" ] || fail "$name: exit code $rc, expected $expected"
  leftovers=$(find "$OSA_WINE_PREFIXES" -mindepth 1 -maxdepth 1 -type d | wc -l)
  [ "$leftovers" = 0 ] || fail "$name: $leftovers prefix(es) left in $OSA_WINE_PREFIXES"
done

# An idle process that ends at once every time: three fresh copies, then a failure, and no copy left.
out=$(OSA_WINE_IDLE=/nonexistent/osa_wine_idle.exe "$runner" true 2>&1)
rc=$?
[ "$rc" = 1 ] || fail "idle process that never starts: exit code $rc, expected 1"
[ "$(grep -c 'ended early' <<<"$out")" = 3 ] || fail "idle process that never starts: not three copies tried: $out"
leftovers=$(find "$OSA_WINE_PREFIXES" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$leftovers" = 0 ] || fail "idle process that never starts: $leftovers prefix(es) left in $OSA_WINE_PREFIXES"

after=$(template_state)
[ "$before" = "$after" ] || fail "the template changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -5)"
grep -qi OsaPrivatePrefix "$OSA_WINE_TEMPLATE"/*.reg && fail "the template's registry holds a run's key"

if [ "$failures" = 0 ]; then echo "private prefix: all cases passed"; fi
exit $((failures > 0))
