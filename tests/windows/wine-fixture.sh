#!/bin/bash
# ctest fixture: "setup" prepares the build directory's Wine prefix and starts one idle Windows
# process in the background for the run; "cleanup" asks that process to end and waits for it.
# For a run whose tests each get a prefix of their own (wine-private-prefix.sh), "template" makes
# the prefix they copy and ends its server, and "sweep" ends and removes the copies that a test
# killed at its time-out left in the state folder.
set -euo pipefail
mode=$1 wine=$2 idle=$3 state=$4
: "${WINEPREFIX:?}"
mkdir -p "$state"
stop="$state/idle.stop" ready="$state/idle.ready" pidfile="$state/idle.pid"

create_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating Wine prefix $WINEPREFIX"
    # Wine finds a prefix's server by the folder's device and inode; a server left from an earlier
    # prefix whose inode this new folder reuses would otherwise serve it.
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true
    # Mono and Gecko are not needed; leaving them out keeps wineboot from asking for them.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$state/wineboot.log" 2>&1
    wineserver -w || true
  fi
}

sweep() {
  local prefix
  for prefix in "$state"/*/; do
    [ -f "$prefix/system.reg" ] || continue
    WINEPREFIX=${prefix%/} wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=${prefix%/} wineserver -w >/dev/null 2>&1 || true
    rm -rf -- "$prefix"
  done
}

case "$mode" in
template)
  create_prefix
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  sweep
  ;;
sweep)
  sweep
  ;;
setup)
  create_prefix
  rm -f "$stop" "$ready"
  setsid "$wine" "$idle" "Z:$stop" "Z:$ready" </dev/null >/dev/null 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 600); do
    [ -f "$ready" ] && { echo "idle Windows process $(cat "$pidfile") running"; exit 0; }
    kill -0 "$(cat "$pidfile")" 2>/dev/null || { echo "idle Windows process ended early" >&2; exit 1; }
    sleep 0.1
  done
  echo "idle Windows process did not start" >&2
  exit 1
  ;;
cleanup)
  touch "$stop"
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$pidfile"
  fi
  rm -f "$ready"
  ;;
*)
  echo "usage: $0 setup|cleanup|template|sweep <wine> <idle.exe> <state dir>" >&2
  exit 2
  ;;
esac
