#!/bin/bash
# Runs one command in a Wine prefix of its own: wine-private-prefix.sh <command> [args...].
# Windows takes a user's folders (AppData, the temporary folder) from the profile, which all runs
# under one prefix share; a prefix per test lets ctest run the Wine tests side by side, each with
# its own wineserver. The prefix is a copy of the template that `wine-fixture.sh template` made
# once: the system binaries are hard links (the copy takes no disk and a few milliseconds), and
# every other file is a real copy, because Wine rewrites its registry files in place and a test
# may write the .ini files, which must not reach the template or another test's prefix.
# Needs OSA_WINE_TEMPLATE (the template prefix) and OSA_WINE_IDLE (osa_wine_idle.exe); the copies
# go under OSA_WINE_PREFIXES (default: "wine-prefixes" beside the template) and are removed after.
set -uo pipefail
: "${OSA_WINE_TEMPLATE:?}" "${OSA_WINE_IDLE:?}"
wine=${OSA_WINE:-wine}
prefixes=${OSA_WINE_PREFIXES:-$(dirname -- "$OSA_WINE_TEMPLATE")/wine-prefixes}
[ -f "$OSA_WINE_TEMPLATE/system.reg" ] || { echo "wine-private-prefix: no template prefix at $OSA_WINE_TEMPLATE" >&2; exit 1; }
mkdir -p "$prefixes"
prefix=$(mktemp -d "$prefixes/XXXXXXXX") || exit 1
idle_pid=

finish() {
  if [ -n "$idle_pid" ]; then
    touch "$prefix/idle.stop"
    for _ in $(seq 1 50); do kill -0 "$idle_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # The server must be gone before the folder is: a new prefix on the same inode would meet it.
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
  rm -rf -- "$prefix"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

cp -al -- "$OSA_WINE_TEMPLATE/." "$prefix/" || exit 1
while IFS= read -r -d '' file; do
  cp -p -- "$file" "$file.copy" && mv -f -- "$file.copy" "$file" || exit 1
done < <(find "$prefix" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
  -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.ds' \
  -o -iname '*.msstyles' -o -iname '*.icm' \) -print0)

export WINEPREFIX=$prefix OSA_WINE_PRIVATE_PREFIX=$prefix
# One idle Windows process holds the prefix's server and services while the command runs, started
# with no tie to ctest's output: a service that the command's first Wine process started would keep
# the test's output pipe open for seconds after the test.
setsid "$wine" "$OSA_WINE_IDLE" "Z:$prefix/idle.stop" "Z:$prefix/idle.ready" </dev/null >/dev/null 2>&1 &
idle_pid=$!
for _ in $(seq 1 600); do
  [ -f "$prefix/idle.ready" ] && break
  kill -0 "$idle_pid" 2>/dev/null || { echo "wine-private-prefix: the idle Windows process ended early" >&2; exit 1; }
  sleep 0.05
done
[ -f "$prefix/idle.ready" ] || { echo "wine-private-prefix: the idle Windows process did not start" >&2; exit 1; }

"$@"
exit $?
