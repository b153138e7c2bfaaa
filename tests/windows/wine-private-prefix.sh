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
prefix=
idle_pid=

# Ends the prefix's idle process and server and removes the copy.
remove_prefix() {
  [ -n "$prefix" ] || return 0
  if [ -n "$idle_pid" ]; then
    touch "$prefix/idle.stop"
    for _ in $(seq 1 50); do kill -0 "$idle_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # The server must be gone before the folder is: a new prefix on the same inode would meet it.
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
  rm -rf -- "$prefix"
  prefix= idle_pid=
}
trap remove_prefix EXIT
trap 'exit 143' TERM INT HUP

# Copies the template and starts the idle process in the copy; returns 2 if that process ended
# before it was ready, 1 on any other failure.
make_prefix() {
  prefix=$(mktemp -d "$prefixes/XXXXXXXX") || return 1
  cp -al -- "$OSA_WINE_TEMPLATE/." "$prefix/" || return 1
  while IFS= read -r -d '' file; do
    cp -p -- "$file" "$file.copy" && mv -f -- "$file.copy" "$file" || return 1
  done < <(find "$prefix" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
    -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.ds' \
    -o -iname '*.msstyles' -o -iname '*.icm' \) -print0)
  # One idle Windows process holds the prefix's server and services while the command runs, started
  # with no tie to ctest's output: a service that the command's first Wine process started would keep
  # the test's output pipe open for seconds after the test.
  WINEPREFIX=$prefix setsid "$wine" "$OSA_WINE_IDLE" "Z:$prefix/idle.stop" "Z:$prefix/idle.ready" </dev/null >/dev/null 2>&1 &
  idle_pid=$!
  for _ in $(seq 1 600); do
    [ -f "$prefix/idle.ready" ] && return 0
    kill -0 "$idle_pid" 2>/dev/null || return 2
    sleep 0.05
  done
  echo "wine-private-prefix: the idle Windows process did not start" >&2
  return 1
}

# Now and then, with many prefixes made and removed side by side, the idle process's Wine ends at
# once; a fresh copy then starts. At most three copies are tried.
for attempt in 1 2 3; do
  make_prefix
  rc=$?
  [ "$rc" = 0 ] && break
  [ "$rc" = 2 ] || exit 1
  idle_pid=
  echo "wine-private-prefix: the idle Windows process ended early (copy $attempt of 3)" >&2
  remove_prefix
  [ "$attempt" = 3 ] && exit 1
done
export WINEPREFIX=$prefix OSA_WINE_PRIVATE_PREFIX=$prefix

"$@"
exit $?
