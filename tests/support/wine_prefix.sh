#!/bin/sh
# wine_prefix.sh - the Wine prefix of a test run.
#   wine_prefix.sh init  <prefix> [wine]   create it once (wineboot -i), safe in parallel
#   wine_prefix.sh start <prefix> [wine] [keeper]
#                                          init, then one persistent wineserver
#                                          for the run (and its desktop, kept by
#                                          the keeper program, when given)
#   wine_prefix.sh warm-up <prefix> [wine] start Wine's helpers without our stdio
#   wine_prefix.sh stop  <prefix> [wine]   stop that prefix's wineserver (and only it)
# [wine] is the Wine loader the build's programs run with (default wine; a
# 64-bit build gives the wine64 loader, so that its prefix is a 64-bit one).
set -eu
action=$1
WINEPREFIX=$2
wine=${3:-wine}
keeper=${4:-}
WINEDEBUG=-all
LC_ALL=zh_CN.UTF-8
export WINEPREFIX WINEDEBUG LC_ALL

init() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    # One creator at a time; the others wait and find it done.
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            wineserver -w
        fi
    ) 9>"$WINEPREFIX.lock"
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine prefix $WINEPREFIX could not be created" >&2; exit 1; }
}

# The first program of a server's life starts Wine's own helper processes
# (services, devices), which inherit its stdio and live as long as the server:
# a program of our own without stdio takes that part, so that no test's output
# pipe stays open after the test.
warm_up() {
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# The desktop process Wine starts for the first program that needs a window
# ends shortly after the last program on the desktop; one that a test starts
# takes the test's standard error and keeps ctest waiting for the test. The
# keeper, started here without stdio or ctest's descriptors, starts it and
# stays on it until the server stops, so that no test starts one.
keep_desktop() {
    [ -n "$keeper" ] || return 0
    ready=$WINEPREFIX/desktop-keeper.ready
    rm -f "$ready"
    (cd "$WINEPREFIX" && exec "$wine" "$keeper" </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-) &
    tries=0
    while [ ! -f "$ready" ] && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -f "$ready" ] || echo "the desktop keeper did not start: a test may start the desktop itself" >&2
}

case "$action" in
    warm-up) warm_up ;;
    init) init ;;
    start)
        init
        # A short-lived server left by test discovery goes first, so that the
        # one started here is the persistent one. A server still there after
        # that was left persistent by an interrupted run of this build: it is
        # used as it is rather than waited for forever.
        timeout 20 wineserver -w || true
        # Its own stdio, so that it holds no pipe of ctest's open. (It refuses
        # when the left-over server above is still running.)
        wineserver -p </dev/null >/dev/null 2>&1 || true
        warm_up
        keep_desktop
        ;;
    stop) wineserver -k || true ;;
    *) echo "usage: $0 init|start|warm-up|stop <prefix> [wine] [keeper]" >&2; exit 2 ;;
esac
